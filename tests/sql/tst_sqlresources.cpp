/*
 * Checks the SQL text resources and the GO splitter that cuts a script into batches. The Resources
 * table pairs each resource name with the marker its first line must carry. Data-driven slots run
 * once per pair, and everyResourceIsListed compares the sorted names with SqlResource::names.
 * markerFindsItsResource looks each resource up by its marker. The install script must split into
 * batches that carry unique, ordered markers. A missing name or an unknown marker must throw.
 */
#include "settings/tolvaneerror.h"
#include "sql/gosplitter.h"
#include "sql/sqlresource.h"

#include <QDir>
#include <QTest>

class TestSqlResources final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void splitsAtGoLines_data();
    void splitsAtGoLines();
    void resourceStartsWithItsMarker_data();
    void resourceStartsWithItsMarker();
    void everyResourceIsListed();
    void connectionQueriesHaveTheirTexts_data();
    void connectionQueriesHaveTheirTexts();
    void installBatchesCarryDistinctMarkers();
    void markerFindsItsResource();
    void serverQueryByMajorVersion_data();
    void serverQueryByMajorVersion();
    void missingResourceThrows();
};

namespace {

// Each resource's name and the marker its first line carries, which the server side
// (and the simulated server) knows it by.
const QList<std::pair<QString, QString>> Resources{
    {QStringLiteral("server_version"), QStringLiteral("MSQuery1")},
    {QStringLiteral("install_session_objects"), QStringLiteral("MSScript1")},
    {QStringLiteral("view_server_state_permission"), QStringLiteral("PermissionQry")},
    {QStringLiteral("server_clock"), QStringLiteral("ServerDateQry")},
    {QStringLiteral("database_list"), QStringLiteral("dbQry")},
    {QStringLiteral("snapshot"), QStringLiteral("zyn_sqlperfmonQry")},
    // the database-analysis pages
    {QStringLiteral("tables"), QStringLiteral("TableQry")},
    {QStringLiteral("index_usage"), QStringLiteral("IndexUsageQry")},
    {QStringLiteral("missing_indexes"), QStringLiteral("IndexMissingQry")},
    {QStringLiteral("index_fragmentation"), QStringLiteral("IndexFragmentationQry")},
    {QStringLiteral("index_internals"), QStringLiteral("IndexActionQry")},
    // the session, blocking and server pages
    {QStringLiteral("active_requests"), QStringLiteral("ActiveQuery")},
    {QStringLiteral("active_requests_with_plans"), QStringLiteral("ActiveQueryPlan")},
    {QStringLiteral("all_sessions"), QStringLiteral("SessionAllQry")},
    {QStringLiteral("blocking"), QStringLiteral("BlockingQry")},
    {QStringLiteral("server_properties"), QStringLiteral("ServerQry")},
    {QStringLiteral("server_properties_2005"), QStringLiteral("ServerQry2005")},
    {QStringLiteral("kill_candidates"), QStringLiteral("KillCandidateQry")},
    // the session detail pane and the deadlock history
    {QStringLiteral("session_detail"), QStringLiteral("SessionDetailQry")},
    {QStringLiteral("session_input_buffer"), QStringLiteral("SessionInputBufferQry")},
    {QStringLiteral("session_input_buffer_dbcc"), QStringLiteral("SessionInputBufferDbccQry")},
    {QStringLiteral("deadlock_history"), QStringLiteral("DeadlockHistoryQry")},
};

// Takes the text up to the first newline, or all of it when there is none. Trimming removes a CR
// left by CRLF endings as well as blanks.
QString firstLine(const QString& text)
{
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace

// A line separates batches only when it holds GO in any case, with nothing around it but blanks
// and tabs. That line is dropped, while the newline ending the previous line stays with its batch.
// GO followed by other text, inside a word, or inside a quoted string does not split. Batches
// holding only whitespace are dropped.
void TestSqlResources::splitsAtGoLines_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("batches");

    QTest::newRow("no GO") << "SELECT 1;\nSELECT 2;\n" << QStringList{"SELECT 1;\nSELECT 2;\n"};
    QTest::newRow("upper case") << "SELECT 1;\nGO\nSELECT 2;\n" << QStringList{"SELECT 1;\n", "SELECT 2;\n"};
    QTest::newRow("lower case") << "a\ngo\nb" << QStringList{"a\n", "b"};
    QTest::newRow("mixed case") << "a\nGo\nb\ngO\nc" << QStringList{"a\n", "b\n", "c"};
    QTest::newRow("blanks around") << "a\n  \tGO \t\nb" << QStringList{"a\n", "b"};
    QTest::newRow("CRLF lines") << "a\r\nGO\r\nb\r\n" << QStringList{"a\r\n", "b\r\n"};
    QTest::newRow("GO on the last line") << "a\nGO" << QStringList{"a\n"};
    // The second PRINT opens a quote that runs past the newline, so the GO line sits inside a
    // string literal and is not a separator.
    QTest::newRow("GO in a string") << "PRINT 'GO';\nPRINT 'x\nGO'"
                                    << QStringList{"PRINT 'GO';\nPRINT 'x\nGO'"};
    QTest::newRow("GO inside a line") << "SELECT 1 GO\nGOTO done\nGO;\nGO 2\n-- GO\n"
                                      << QStringList{"SELECT 1 GO\nGOTO done\nGO;\nGO 2\n-- GO\n"};
    QTest::newRow("word containing GO") << "a\nGOGO\nb" << QStringList{"a\nGOGO\nb"};
    // The pieces between the GO lines are "", "", " \n\t\n", "a\n", "\n" and "". Only "a\n" holds
    // more than whitespace.
    QTest::newRow("empty batches dropped") << "GO\nGO\n \n\t\nGO\na\nGO\n\nGO\n" << QStringList{"a\n"};
    QTest::newRow("blank script") << " \n" << QStringList{};
    QTest::newRow("empty script") << "" << QStringList{};
}

void TestSqlResources::splitsAtGoLines()
{
    QFETCH(QString, script);
    QFETCH(QStringList, batches);
    QCOMPARE(splitGoBatches(script), batches);
}

void TestSqlResources::resourceStartsWithItsMarker_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("marker");
    for (const auto& [name, marker] : Resources)
        QTest::newRow(qPrintable(name)) << name << marker;
}

void TestSqlResources::resourceStartsWithItsMarker()
{
    QFETCH(QString, name);
    QFETCH(QString, marker);
    const QString text = SqlResource::text(name);
    const QString line = firstLine(text);
    // A script sent in several batches names each batch: "-- tolvane:<marker>/<step>".
    QVERIFY2(line == "-- tolvane:" + marker || line.startsWith("-- tolvane:" + marker + "/"),
             qPrintable(line));
    // Beyond the marker line and its newline, at least ten more characters must follow, so the
    // resource has a body and is not just a header.
    QVERIFY(text.size() > line.size() + 10);
}

void TestSqlResources::everyResourceIsListed()
{
    QStringList expected;
    for (const auto& resource : Resources)
        expected.append(resource.first);
    expected.sort();
    QCOMPARE(SqlResource::names(), expected);
}

void TestSqlResources::connectionQueriesHaveTheirTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("body");
    QTest::newRow("server version") << "server_version"
                                    << "SELECT @@VERSION as [Server]";
    QTest::newRow("database list")
        << "database_list"
        << "SET NOCOUNT ON\nSELECT [name] AS dbname FROM sys.databases ORDER BY [name]";
}

void TestSqlResources::connectionQueriesHaveTheirTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, body);
    const QString text = SqlResource::text(name);
    // section from 1 drops the marker line, and trimming ignores surrounding blank lines. The body
    // must then match exactly.
    QCOMPARE(text.section(QLatin1Char('\n'), 1).trimmed(), body);
}

void TestSqlResources::installBatchesCarryDistinctMarkers()
{
    // Kept as one file per object, sent as one script.
    const QStringList batches = splitGoBatches(SqlResource::text(QStringLiteral("install_session_objects")));
    // The install script has 20 batches. Each begins with its own marker line, which makes a
    // repeated marker detectable.
    QCOMPARE(batches.size(), 20);
    QStringList markers;
    for (const QString& batch : batches) {
        const QString marker = firstLine(batch);
        QVERIFY2(marker.startsWith(QLatin1String("-- tolvane:MSScript1/")), qPrintable(marker));
        QVERIFY2(!markers.contains(marker), qPrintable(marker));
        markers.append(marker);
    }
    QCOMPARE(markers.first(), QStringLiteral("-- tolvane:MSScript1/use_tempdb"));
    QCOMPARE(markers.last(), QStringLiteral("-- tolvane:MSScript1/zyn_get_querystats"));
}

void TestSqlResources::markerFindsItsResource()
{
    for (const auto& [name, marker] : Resources)
        QCOMPARE(SqlResource::textOfMarker(marker), SqlResource::text(name));
    // "MSScript" is a prefix of a real marker, so lookup must match markers exactly and throw for
    // anything else.
    QVERIFY_THROWS_EXCEPTION(TolvaneError, SqlResource::textOfMarker(QStringLiteral("MSScript")));
}

// Only the major version, before the first dot, matters: 9 selects the 2005 variant, while 10, 16
// and an unknown version get the general query.
void TestSqlResources::serverQueryByMajorVersion_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("query");
    QTest::newRow("2005") << "9.00.5000.00"
                          << "server_properties_2005";
    QTest::newRow("2022") << "16.0.1000.6"
                          << "server_properties";
    QTest::newRow("2008") << "10.50.6000.34"
                          << "server_properties";
    QTest::newRow("unknown") << ""
                             << "server_properties";
}

void TestSqlResources::serverQueryByMajorVersion()
{
    QFETCH(QString, version);
    QFETCH(QString, query);
    QCOMPARE(SqlResource::serverPropertiesQuery(version), query);
}

void TestSqlResources::missingResourceThrows()
{
    // A plain try/catch is used so the thrown error's message can be checked for the missing name.
    // QFAIL runs only when nothing is thrown.
    try {
        SqlResource::text(QStringLiteral("no_such_query"));
        QFAIL("no error for a missing resource");
    } catch (const TolvaneError& error) {
        QVERIFY2(error.message().contains(QLatin1String("no_such_query")), qPrintable(error.message()));
    }
}

QTEST_GUILESS_MAIN(TestSqlResources)
#include "tst_sqlresources.moc"
