/*
 * Checks useDatabaseSql, which wraps a database name in square brackets and doubles each closing
 * bracket inside it. It is checked first as plain text and then against the simulated server
 * backed by a WorkloadModel. The server test sends the statement through a ServerConnection and
 * reads the session's current database back from the model, so it shows the server took the whole
 * input as one name. Each server row starts its own server and connection, so no session state
 * carries from one row to the next.
 */
#include "connection/databasename.h"
#include "connection/serverconnection.h"
#include "settings/tolvaneerror.h"
#include "simmodel/workloadmodel.h"
#include "simserver/simserver.h"
#include "simsettings.h"
#include "sql/sqlresource.h"

#include <QTest>

// The statement that moves the analysis connection to the database the user typed:
// whatever the name holds, the server sees one bracketed name.
class TestDatabaseName final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void quotesTheName_data();
    void quotesTheName();
    void serverSeesOneName_data();
    void serverSeesOneName();
};

void TestDatabaseName::quotesTheName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sql");

    // Only a closing bracket is doubled: opening brackets, quotes, semicolons and comment markers
    // pass through unchanged, and leading and trailing blanks stay inside the brackets.
    QTest::newRow("plain") << "SalesDemo"
                           << "USE [SalesDemo]";
    QTest::newRow("closing bracket") << "a]b"
                                     << "USE [a]]b]";
    // Doubling works per character, so two closing brackets become four: a]]b gives USE [a]]]]b].
    QTest::newRow("doubled bracket") << "a]]b"
                                     << "USE [a]]]]b]";
    QTest::newRow("only a bracket") << "]"
                                    << "USE []]]";
    QTest::newRow("both brackets") << "Budget [2014] Plan"
                                   << "USE [Budget [2014]] Plan]";
    QTest::newRow("blanks kept") << " two  words "
                                 << "USE [ two  words ]";
    QTest::newRow("quote") << "it's"
                           << "USE [it's]";
    // The bracket after x is doubled, so the semicolon and everything after it stay inside the
    // name and do not end the statement.
    QTest::newRow("statements") << "x]; DROP DATABASE SalesDemo; --"
                                << "USE [x]]; DROP DATABASE SalesDemo; --]";
    QTest::newRow("comment") << "db -- note"
                             << "USE [db -- note]";
    // An empty name still gets its brackets, giving USE [] rather than a bare USE.
    QTest::newRow("empty") << ""
                           << "USE []";
}

void TestDatabaseName::quotesTheName()
{
    QFETCH(QString, name);
    QFETCH(QString, sql);
    QCOMPARE(useDatabaseSql(name), sql);
}

void TestDatabaseName::serverSeesOneName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error"); // empty: the session moves to the database

    // %1 receives the name exactly as typed, so a match shows the server looked up the full input
    // as one name.
    const QString missing =
        QStringLiteral("Database '%1' does not exist. Make sure that the name is entered correctly.");
    QTest::newRow("existing") << "SalesDemo" << QString();
    QTest::newRow("existing with brackets and blanks") << "Budget [2014] Plan" << QString();
    QTest::newRow("unknown") << "Nowhere" << missing.arg("Nowhere");
    QTest::newRow("statements after a bracket") << "SalesDemo]; DROP DATABASE SalesDemo; --"
                                                << missing.arg("SalesDemo]; DROP DATABASE SalesDemo; --");
    QTest::newRow("doubled bracket") << "a]]b" << missing.arg("a]]b");
    QTest::newRow("quote and semicolon") << "it's; SELECT 1" << missing.arg("it's; SELECT 1");
    QTest::newRow("offline") << "Archive2012"
                             << "Database 'Archive2012' cannot be opened because it is offline.";
}

void TestDatabaseName::serverSeesOneName()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
    SimServer server;
    auto model = std::make_shared<WorkloadModel>();
    server.setResponder(model);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    ServerConnection connection(QStringLiteral("MSConnection2"));
    connection.apply(simSettings(server));

    QString thrown;
    // The error is caught and kept rather than failing the test, because the failing rows expect
    // one.
    try {
        connection.execute(useDatabaseSql(name));
    } catch (const TolvaneError& e) {
        thrown = e.message();
    }
    // The last batch the server logged must be exactly the generated statement.
    const SimRequest sent = server.batches().last();
    QCOMPARE(sent.text, useDatabaseSql(name));
    if (error.isEmpty()) {
        QVERIFY2(thrown.isEmpty(), qPrintable(thrown));
        // The model tracks the database per session id, so a successful USE moves this session to
        // the typed name, brackets and blanks included.
        QCOMPARE(model->estate().currentDatabase(sent.sessionId), name);
    } else {
        QVERIFY2(thrown.contains(error), qPrintable(thrown));
        // After a refused USE the session stays in master, where it logged in.
        QCOMPARE(model->estate().currentDatabase(sent.sessionId), QStringLiteral("master"));
    }
    // The session stays usable either way.
    QVERIFY(connection.isOpen());
    // A further query on the same connection shows the refused USE left the session usable; the
    // database_list resource yields one result set.
    QCOMPARE(connection.execute(SqlResource::text(QStringLiteral("database_list"))).size(), 1);
}

QTEST_GUILESS_MAIN(TestDatabaseName)
#include "tst_databasename.moc"
