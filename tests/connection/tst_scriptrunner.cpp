/*
 * Tests runScript, which sends a script to a ServerConnection one batch at a time. It reports each
 * batch error through a callback and returns the number of batches that failed. Every case starts
 * with a fresh server and connection, and the log is cleared after login so only the script's
 * batches are counted.
 */
#include "connection/scriptrunner.h"
#include "connection/serverconnection.h"
#include "simserver/simserver.h"
#include "simsettings.h"

#include <QTest>

// The install mechanism: a script sent batch by batch, split at GO lines.
class TestScriptRunner final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void scriptSplitsAtGoLines();
    void failingBatchIsReportedAndNextRuns();
    void lostConnectionStopsTheScript();

private:
    std::unique_ptr<SimServer> m_server;
    std::unique_ptr<ServerConnection> m_connection;
};

void TestScriptRunner::init()
{
    m_server = std::make_unique<SimServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    m_connection = std::make_unique<ServerConnection>(QStringLiteral("MSConnection1"));
    m_connection->apply(simSettings(*m_server));
    m_server->clearLog();
}

void TestScriptRunner::cleanup()
{
    m_connection.reset();
    m_server.reset();
}

void TestScriptRunner::scriptSplitsAtGoLines()
{
    // GO splits in any case, with surrounding blanks and either line ending; GO inside a string,
    // in a longer word such as GOTO, or with other text on its line does not split.
    const QString script =
        QStringLiteral("use tempdb\r\nGO\r\nSELECT 'GO'\ngo\n  Go  \nPRINT 'go on'\nGOTO x\n");
    QStringList errors;
    QCOMPARE(runScript(*m_connection, script, [&errors](const QString& e) { errors << e; }), 0);
    QVERIFY(errors.isEmpty());
    QStringList texts;
    for (const SimRequest& r : m_server->batches())
        texts << r.text.trimmed();
    // Three batches arrive: the text after the last GO is sent even without a closing GO.
    QCOMPARE(texts, QStringList({"use tempdb", "SELECT 'GO'", "PRINT 'go on'\nGOTO x"}));
}

void TestScriptRunner::failingBatchIsReportedAndNextRuns()
{
    m_server->script().onMarker(QStringLiteral("second"),
                                SimResponse::failure(2714, QStringLiteral("Exists.")));
    QStringList errors;
    const int failed =
        runScript(*m_connection,
                  QStringLiteral("-- tolvane:first\nSELECT 1\nGO\n-- tolvane:second\nSELECT 2\nGO\n"
                                 "-- tolvane:third\nSELECT 3\n"),
                  [&errors](const QString& e) { errors << e; });
    // The failing second batch counts once, and the third still runs after it.
    QCOMPARE(failed, 1);
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors.first().contains(QStringLiteral("Exists.")));
    QStringList markers;
    for (const SimRequest& r : m_server->batches())
        markers << r.marker();
    QCOMPARE(markers, QStringList({"first", "second", "third"}));
}

void TestScriptRunner::lostConnectionStopsTheScript()
{
    m_server->script().onMarker(QStringLiteral("second"), SimResponse::drop());
    QStringList errors;
    runScript(*m_connection,
              QStringLiteral("-- tolvane:first\nGO\n-- tolvane:second\nGO\n-- tolvane:third\n"),
              [&errors](const QString& e) { errors << e; });
    // A dropped connection gives one error and stops the script: the third batch never reaches the
    // server, and the connection is closed.
    QCOMPARE(errors.size(), 1);
    QCOMPARE(m_server->batches().size(), 2);
    QVERIFY(!m_connection->isOpen());
}

QTEST_GUILESS_MAIN(TestScriptRunner)
#include "tst_scriptrunner.moc"
