/*
 * Drives the simulated estate model with the analysis batches and procedure calls the program
 * sends, then checks each answer's columns, rows and computed values against fixed expectations.
 * The helpers at the top build batch, ad hoc statement and RPC requests for one session, and they
 * flatten the first result set into maps keyed by column name, so each test can look rows up by a
 * column value. Most tests first send a USE so that later queries run against that session's
 * database, because the model keeps a current database per session and starts each session in
 * master. One test goes through the whole workload model instead, and one sets an environment
 * variable just before constructing a model.
 */
#include "simmodel/estatemodel.h"
#include "simmodel/workloadmodel.h"
#include "sql/sqlresource.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QXmlStreamReader>

#include <cmath>

// The database analysis answers of the demo's model: the estate's databases, the
// analysis queries by marker, the procedures with their parameters, and the session's
// database as USE moves it.
namespace {

// Default session id for the helpers; call() takes no session argument, so every RPC request in
// these tests runs on this session.
constexpr int Session = 51;

// Builds a batch whose text comes from the named resource marker, so the model sees exactly the
// analysis query text and not a hand-written copy.
SimRequest batch(const QString& marker, int session = Session)
{
    SimRequest r;
    r.kind = SimRequest::Kind::Batch;
    r.sessionId = session;
    r.text = SqlResource::textOfMarker(marker); // the text the program sends
    return r;
}

// Builds a batch from literal text; the tests use it for USE statements whose parsing they probe
// with odd casing, brackets and trailing semicolons.
SimRequest statement(const QString& text, int session = Session)
{
    SimRequest r;
    r.kind = SimRequest::Kind::Batch;
    r.sessionId = session;
    r.text = text;
    return r;
}

// Builds an RPC request with the procedure name passed as given, qualified or bare, and no
// parameters unless some are supplied.
SimRequest call(const QString& procedure, const QList<SimParameter>& parameters = {})
{
    SimRequest r;
    r.kind = SimRequest::Kind::Rpc;
    r.sessionId = Session;
    r.procedure = procedure;
    r.parameters = parameters;
    return r;
}

// Column names in result-set order, so comparing them with an expected list checks the order as
// well as the names.
QStringList columnNames(const SimResultSet& set)
{
    QStringList names;
    for (const SimColumn& c : set.columns)
        names.append(c.name);
    return names;
}

// The rows as maps from column name to value.
QList<QVariantMap> records(const SimResponse& response)
{
    // Only the first result set is read; a response with none gives an empty list, so callers see
    // no rows and no out-of-range access happens.
    QList<QVariantMap> result;
    if (response.resultSets.isEmpty())
        return result;
    const SimResultSet& set = response.resultSets.first();
    for (const QVariantList& row : set.rows) {
        QVariantMap map;
        for (qsizetype i = 0; i < set.columns.size(); ++i)
            map.insert(set.columns[i].name, row.value(i));
        result.append(map);
    }
    return result;
}

// Returns the first row whose column equals the value, or an empty map; reading a field from the
// empty map gives an invalid value, so a missing row makes the following comparison fail.
QVariantMap find(const QList<QVariantMap>& rows, const QString& column, const QVariant& value)
{
    for (const QVariantMap& row : rows) {
        if (row.value(column) == value)
            return row;
    }
    return {};
}

// "[N]d HH:MM:SS:mmm" back to milliseconds.
qint64 durationMs(const QString& text)
{
    // The day part is optional, and a match needs two-digit hours, minutes and seconds and
    // three-digit milliseconds. For example, 1d 02:03:04:005 gives 86400000 + 7200000 + 180000 +
    // 4000 + 5 = 93784005.
    static const QRegularExpression form(QStringLiteral(R"(^(?:(\d+)d )?(\d\d):(\d\d):(\d\d):(\d\d\d)$)"));
    const auto m = form.match(text);
    // Any other form gives -1, so a caller's check for a value of at least zero catches a
    // malformed duration.
    if (!m.hasMatch())
        return -1;
    // Without a day part, capture 1 is empty and toLongLong() turns it into 0, so 00:00:01:500
    // gives 1500.
    return m.captured(1).toLongLong() * 86400000 + m.captured(2).toLongLong() * 3600000 +
           m.captured(3).toLongLong() * 60000 + m.captured(4).toLongLong() * 1000 +
           m.captured(5).toLongLong();
}

// Expected IndexUsageQry columns in bound order; the column-list test compares the answer against
// this list exactly, names and order both.
const QStringList UsageColumns{"schema_id",
                               "schema_name",
                               "object_id",
                               "object_name",
                               "index_id",
                               "filegroup_name",
                               "stats_update_date",
                               "index_name",
                               "Rows",
                               "SizeMB",
                               "IndexDepth",
                               "type",
                               "type_desc",
                               "fill_factor",
                               "is_unique",
                               "is_primary_key",
                               "is_unique_constraint",
                               "ignore_dup_key",
                               "is_padded",
                               "is_disabled",
                               "is_hypothetical",
                               "allow_row_locks",
                               "allow_page_locks",
                               "has_filter",
                               "filter_definition",
                               "index_columns_key",
                               "index_columns_include",
                               "user_seeks",
                               "user_scans",
                               "user_lookups",
                               "user_updates",
                               "last_user_seek",
                               "last_user_scan",
                               "last_user_lookup",
                               "last_user_update",
                               "system_seeks",
                               "system_scans",
                               "system_lookups",
                               "system_updates",
                               "last_system_seek",
                               "last_system_scan",
                               "last_system_lookup",
                               "last_system_update",
                               "Score"};

} // namespace

// Each data-driven slot has a _data partner that QTest runs first to build one row per case; the
// slot then fetches that row's values by column name.
class TestEstateModel final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answersWithTheColumnsTheProgramBinds_data();
    void answersWithTheColumnsTheProgramBinds();
    void databaseListHoldsTheSpecialDatabases();
    void overviewOfOfflineAndNeverBackedUpDatabases();
    void useMovesTheSessionOrFailsAsTheServer_data();
    void useMovesTheSessionOrFailsAsTheServer();
    void sessionsKeepTheirOwnDatabase();
    void tablesListHeapAndSizes();
    void usageScoreFollowsTheIndexType();
    void missingIndexScore();
    void fragmentationInAllThreeBands();
    void partitionBoundaries();
    void indexInternalsOfAHeapNeverUsed();
    void expensiveObjectsOrderedAndLimited_data();
    void expensiveObjectsOrderedAndLimited();
    void expensiveObjectsRejectANegativeTop();
    void statementStatsCarryShowplanXml();
    void fragmentationCanBeSlow();
};

// One row per analysis query: a batch row names its resource marker and leaves the procedure
// empty, a procedure row does the reverse, and the test picks the request kind from which one is
// empty.
void TestEstateModel::answersWithTheColumnsTheProgramBinds_data()
{
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<QStringList>("columns");

    QTest::newRow("dbQry") << "dbQry" << QString() << QStringList{"dbname"};
    QTest::newRow("TableQry") << "TableQry" << QString()
                              << QStringList{"objectid",    "objectname",      "type_desc",   "row_count",
                                             "total_mb",    "index_mb",        "lob_data_mb", "data_mb",
                                             "index_count", "xml_index_count", "stats_count", "hypothetical"};
    QTest::newRow("IndexUsageQry") << "IndexUsageQry" << QString() << UsageColumns;
    QTest::newRow("IndexMissingQry") << "IndexMissingQry" << QString()
                                     << QStringList{"object_id",
                                                    "index_id",
                                                    "type_desc",
                                                    "object_name",
                                                    "type",
                                                    "Rows",
                                                    "SizeMB",
                                                    "equality_columns",
                                                    "inequality_columns",
                                                    "included_columns",
                                                    "unique_compiles",
                                                    "user_seeks",
                                                    "user_scans",
                                                    "avg_total_user_cost",
                                                    "avg_user_impact",
                                                    "last_user_seek",
                                                    "last_user_scan",
                                                    "system_seeks",
                                                    "system_scans",
                                                    "avg_total_system_cost",
                                                    "avg_system_impact",
                                                    "last_system_seek",
                                                    "last_system_scan",
                                                    "Score",
                                                    "schema_name"};
    QTest::newRow("IndexFragmentationQry") << "IndexFragmentationQry" << QString()
                                           << QStringList{"SchemaName",
                                                          "TableName",
                                                          "IndexName",
                                                          "IndexType",
                                                          "Avg_Fragmentation_In_Percent",
                                                          "ToDo",
                                                          "stats_update_date",
                                                          "Partitioned",
                                                          "FileGroupName",
                                                          "PartitionNumber",
                                                          "PartitionRows",
                                                          "Fragment_Count",
                                                          "Avg_Fragment_Size_In_Pages",
                                                          "Page_Count",
                                                          "PartitionLowerBoundaryValue",
                                                          "PartitionUpperBoundaryValue",
                                                          "PartitionRange",
                                                          "PartitionFunction",
                                                          "PartitionScheme"};
    QTest::newRow("IndexActionQry") << "IndexActionQry" << QString()
                                    << QStringList{"schema_id",
                                                   "schema_name",
                                                   "filegroup_name",
                                                   "object_id",
                                                   "table_name",
                                                   "index_id",
                                                   "index_name",
                                                   "is_unique",
                                                   "type_desc",
                                                   "partition_number",
                                                   "reserved_page_count",
                                                   "size_in_mb",
                                                   "buffered_page_count",
                                                   "buffer_mb",
                                                   "row_count",
                                                   "user_seeks",
                                                   "user_scans",
                                                   "user_lookups",
                                                   "row_lock_count",
                                                   "row_lock_wait_count",
                                                   "row_lock_wait_in_ms",
                                                   "row_block_pct",
                                                   "avg_row_lock_waits_ms",
                                                   "indexed_columns",
                                                   "included_columns",
                                                   "page_latch_wait_count",
                                                   "page_latch_wait_in_ms",
                                                   "Avg_page_latch_wait_in_ms",
                                                   "page_io_latch_wait_count",
                                                   "page_io_latch_wait_in_ms",
                                                   "avg_page_io_latch_wait_in_ms",
                                                   "page_lock_count",
                                                   "Page_lock_percent",
                                                   "page_lock_wait_in_ms",
                                                   "Avg_page_lock_wait_ms",
                                                   "index_lock_promotion_attempt_count",
                                                   "index_lock_promotion_count",
                                                   "leaf_allocation_count",
                                                   "nonleaf_allocation_count",
                                                   "page_compression_attempt_count",
                                                   "page_compression_success_count"};
    // The procedure rows name their procedures in different forms, database-qualified, bare and
    // bracketed schema-qualified, so the test also checks that each form is recognised.
    QTest::newRow("zyn_dboverview") << QString() << "tempdb.dbo.zyn_dboverview"
                                    << QStringList{"dbname",
                                                   "dbid",
                                                   "version",
                                                   "mode",
                                                   "dbcreationdate",
                                                   "filedrive",
                                                   "logicalname",
                                                   "recovery_model_desc",
                                                   "log_reuse_wait_desc",
                                                   "compatibility_level",
                                                   "isoreadcommitted",
                                                   "snapshot_isolation_state_desc",
                                                   "db_status",
                                                   "totaldatamb",
                                                   "useddatamb",
                                                   "freedatamb",
                                                   "percentdataused",
                                                   "totallogmb",
                                                   "usedlogmb",
                                                   "freelogmb",
                                                   "percentlogused",
                                                   "table_count",
                                                   "index_count",
                                                   "user_count",
                                                   "last_full_backup",
                                                   "last_diff_backup",
                                                   "last_tlog_backup",
                                                   "autoshrink",
                                                   "db_autogrow",
                                                   "log_autogrow",
                                                   "auto_create_stats",
                                                   "auto_update_stats"};
    QTest::newRow("zyn_expensiveqry") << QString() << "zyn_expensiveqry"
                                      << QStringList{"DBName",
                                                     "SchemaName",
                                                     "TSQL",
                                                     "execution_count",
                                                     "CallsPerSecond",
                                                     "total_IO",
                                                     "avg_total_IO",
                                                     "total_physical_reads",
                                                     "avg_physical_read",
                                                     "total_logical_reads",
                                                     "avg_logical_read",
                                                     "total_logical_writes",
                                                     "avg_logical_writes",
                                                     "total_cpu_time",
                                                     "avg_cpu_time",
                                                     "AvgWorkerTime",
                                                     "TotalWorkerTime",
                                                     "AvgElapsedTime",
                                                     "max_logical_reads",
                                                     "max_logical_writes",
                                                     "AgeinCache"};
    // These column names contain spaces, slashes and brackets and are compared character for
    // character.
    QTest::newRow("zyn_get_querystats") << QString() << "[dbo].[zyn_get_querystats]"
                                        << QStringList{"Query",
                                                       "statement_text",
                                                       "Executions/min",
                                                       "CPU (ms/sec)",
                                                       "Physical Reads/sec",
                                                       "Logical Writes/sec",
                                                       "Logical Reads/sec",
                                                       "Average Duration (ms)",
                                                       "Plan Count",
                                                       "Database Name",
                                                       "query_plan"};
}

void TestEstateModel::answersWithTheColumnsTheProgramBinds()
{
    QFETCH(QString, marker);
    QFETCH(QString, procedure);
    QFETCH(QStringList, columns);
    // Through the whole model, as the simulated server asks it.
    WorkloadModel model;
    // The session starts in master, which holds no user tables, so without this USE the table and
    // index queries would return no rows and the non-empty check below would fail.
    QVERIFY(model.respond(statement(QStringLiteral("USE [SalesDemo]")))->error == std::nullopt);
    // An empty marker means the row names a procedure, so an RPC call goes out instead of a batch.
    const auto answer = model.respond(marker.isEmpty() ? call(procedure) : batch(marker));
    QVERIFY(answer.has_value());
    QVERIFY(!answer->error);
    // Every analysis answer is a single result set.
    QCOMPARE(answer->resultSets.size(), 1);
    const SimResultSet& set = answer->resultSets.first();
    QCOMPARE(columnNames(set), columns);
    // Each row must carry exactly one value per expected column, neither short nor with extras.
    QVERIFY(!set.rows.isEmpty());
    for (const QVariantList& row : set.rows)
        QCOMPARE(row.size(), columns.size());
}

void TestEstateModel::databaseListHoldsTheSpecialDatabases()
{
    EstateModel model;
    QStringList names;
    // Batches go to EstateModel directly; the second argument stays empty for batches, while the
    // call tests pass the bare procedure name there.
    for (const QVariantMap& row : records(*model.respond(batch("dbQry"), {})))
        names.append(row.value("dbname").toString());
    // The list must already be in case-insensitive name order: a copy sorted that way has to equal
    // it.
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QCOMPARE(names, sorted);
    // The four system databases and four user ones, among them the offline Archive2012 and a name
    // that holds brackets.
    for (const char* name :
         {"master", "tempdb", "model", "msdb", "SalesDemo", "Inventory", "Archive2012", "Budget [2014] Plan"})
        QVERIFY2(names.contains(QLatin1String(name)), name);
}

void TestEstateModel::overviewOfOfflineAndNeverBackedUpDatabases()
{
    EstateModel model;
    // Eight rows, matching the eight names that the database-list test looks for.
    const QList<QVariantMap> rows = records(*model.respond(call("zyn_dboverview"), "zyn_dboverview"));
    QCOMPARE(rows.size(), 8);

    // Archive2012 is offline: it keeps its id and its fixed YES/NO flags, but each value checked
    // below that needs the opened database is null, and its backup dates read NONE.
    const QVariantMap offline = find(rows, "dbname", "Archive2012");
    QVERIFY(!offline.isEmpty());
    QVERIFY(!offline.value("dbid").isNull());
    QCOMPARE(offline.value("isoreadcommitted").toString(), QStringLiteral("NO"));
    for (const char* empty : {"version", "mode", "dbcreationdate", "filedrive", "recovery_model_desc",
                              "totaldatamb", "percentlogused", "table_count", "user_count"})
        QVERIFY2(offline.value(empty).isNull(), empty);
    for (const char* none : {"last_full_backup", "last_diff_backup", "last_tlog_backup"})
        QCOMPARE(offline.value(none).toString(), QStringLiteral("NONE"));
    for (const char* no : {"autoshrink", "auto_create_stats", "auto_update_stats"})
        QCOMPARE(offline.value(no).toString(), QStringLiteral("NO"));
    QCOMPARE(offline.value("db_autogrow").toString(), QStringLiteral("YES"));
    QCOMPARE(offline.value("log_autogrow").toString(), QStringLiteral("YES"));

    // Inventory is online but has never been backed up: its backups read NONE while its sizes are
    // still filled in.
    const QVariantMap neverBackedUp = find(rows, "dbname", "Inventory");
    for (const char* none : {"last_full_backup", "last_diff_backup", "last_tlog_backup"})
        QCOMPARE(neverBackedUp.value(none).toString(), QStringLiteral("NONE"));
    QVERIFY(neverBackedUp.value("totaldatamb").toDouble() > 0);

    const QVariantMap sales = find(rows, "dbname", "SalesDemo");
    // Server-style date text: a three-letter month, a space-padded day, a four-digit year, a
    // space-padded hour, two-digit minutes and AM or PM with no space before it.
    static const QRegularExpression serverDate(
        QStringLiteral(R"(^[A-Z][a-z]{2} [ \d]\d \d{4} [ \d]\d:\d\d[AP]M$)"));
    for (const char* backup : {"last_full_backup", "last_diff_backup", "last_tlog_backup", "dbcreationdate"})
        QVERIFY2(serverDate.match(sales.value(backup).toString()).hasMatch(),
                 qPrintable(sales.value(backup).toString()));
    // percentdataused is used over total as a percentage rounded to two decimals: 123.4 MB used of
    // 500 is 0.2468, times 10000 is 2468, and over 100 that is 24.68.
    QCOMPARE(
        sales.value("percentdataused").toDouble(),
        std::round(sales.value("useddatamb").toDouble() / sales.value("totaldatamb").toDouble() * 10000) /
            100);
    // The database whose name contains brackets must come through with its name intact.
    QVERIFY(!find(rows, "dbname", "Budget [2014] Plan").isEmpty());
}

void TestEstateModel::useMovesTheSessionOrFailsAsTheServer_data()
{
    QTest::addColumn<QString>("text");
    // The expected message is compared exactly, and an error of 0 means the USE succeeds.
    QTest::addColumn<QString>("database"); // where the session is afterwards
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");

    QTest::newRow("plain") << "USE [SalesDemo]"
                           << "SalesDemo" << 0 << QString();
    // Matches regardless of case and accepts a trailing semicolon; the reported name keeps the
    // catalogue's own casing.
    QTest::newRow("any case") << "use [salesdemo];"
                              << "SalesDemo" << 0 << QString();
    // Inside brackets, ']]' stands for one ']', so this name unescapes to Budget [2014] Plan.
    QTest::newRow("brackets and blanks") << "USE [Budget [2014]] Plan]"
                                         << "Budget [2014] Plan" << 0 << QString();
    // A failed USE leaves a fresh session in master, its starting database.
    QTest::newRow("unknown")
        << "USE [Nowhere]"
        << "master" << 911
        << "Database 'Nowhere' does not exist. Make sure that the name is entered correctly.";
    // The doubled bracket keeps all the following text inside one bracketed name, so it is looked
    // up as a single database name and fails as unknown; nothing after it runs as a statement, and
    // the message shows the unescaped name.
    QTest::newRow("statements in the name") << "USE [x]]; DROP DATABASE SalesDemo; --]"
                                            << "master" << 911
                                            << "Database 'x]; DROP DATABASE SalesDemo; --' does not exist. "
                                               "Make sure that the name is entered correctly.";
    // An offline database fails with a different error number than an unknown one.
    QTest::newRow("offline") << "USE [Archive2012]"
                             << "master" << 942
                             << "Database 'Archive2012' cannot be opened because it is offline.";
}

void TestEstateModel::useMovesTheSessionOrFailsAsTheServer()
{
    QFETCH(QString, text);
    QFETCH(QString, database);
    QFETCH(int, error);
    QFETCH(QString, message);
    EstateModel model;
    const auto answer = model.respond(statement(text), {});
    QVERIFY(answer.has_value());
    if (error == 0) {
        QVERIFY(!answer->error);
        QCOMPARE(answer->database, database); // the server reports the switch under the database's own name
    } else {
        QVERIFY(answer->error.has_value());
        QCOMPARE(answer->error->number, error);
        QCOMPARE(answer->error->text, message);
        // On failure the answer reports no database change.
        QVERIFY(answer->database.isEmpty());
    }
    // Checked in both branches: success moves the session, and failure leaves it in master.
    QCOMPARE(model.currentDatabase(Session), database);
}

void TestEstateModel::sessionsKeepTheirOwnDatabase()
{
    EstateModel model;
    model.respond(statement("USE [SalesDemo]", 51), {});
    model.respond(statement("USE [Inventory]", 52), {});
    model.respond(statement("USE [Nowhere]", 52), {}); // a failed USE leaves the session where it was
    // Lists a session's table names sorted, so the comparison does not depend on the model's row
    // order.
    const auto tableNames = [&](int session) {
        QStringList names;
        for (const QVariantMap& row : records(*model.respond(batch("TableQry", session), {})))
            names.append(row.value("objectname").toString());
        names.sort();
        return names;
    };
    QVERIFY(tableNames(51).contains("Orders"));
    // Session 52 still sees Inventory, so the failed USE after it did not move the session.
    QCOMPARE(tableNames(52), (QStringList{"Items", "StockMovements", "Warehouses"}));
    // A session that has never sent anything reads as master.
    QCOMPARE(model.currentDatabase(53), QStringLiteral("master"));
    QVERIFY(tableNames(53).isEmpty()); // master holds no user tables
}

void TestEstateModel::tablesListHeapAndSizes()
{
    EstateModel model;
    model.respond(statement("USE [SalesDemo]"), {});
    const QList<QVariantMap> rows = records(*model.respond(batch("TableQry"), {}));
    // Each named object pins one special case of the table query; if a name were missing, find
    // would return an empty map and the comparison would fail.
    QCOMPARE(find(rows, "objectname", "AuditLog").value("type_desc").toString(), QStringLiteral("HEAP"));
    QCOMPARE(find(rows, "objectname", "ImportStaging").value("index_count").toInt(), 0);
    QCOMPARE(find(rows, "objectname", "vSalesByMonth").value("type_desc").toString(),
             QStringLiteral("CLUSTERED"));
    QCOMPARE(find(rows, "objectname", "Orders").value("hypothetical").toInt(), 1);
    QCOMPARE(find(rows, "objectname", "Products").value("xml_index_count").toInt(), 1);
    QVERIFY(find(rows, "objectname", "Products").value("lob_data_mb").toDouble() > 0);
    // Rows must come largest total first; the starting value lies above any real size.
    double previous = 1e300;
    for (const QVariantMap& row : rows) {
        const double total = row.value("total_mb").toDouble();
        QVERIFY2(total <= previous, "largest first");
        previous = total;
        QVERIFY(row.value("index_mb").toDouble() >= 0);
        // Data size is what remains of the total after the LOB and index sizes; the small
        // tolerance allows for rounding of the reported values.
        QVERIFY(std::abs(row.value("data_mb").toDouble() - (total - row.value("lob_data_mb").toDouble() -
                                                            row.value("index_mb").toDouble())) < 0.011);
    }
}

void TestEstateModel::usageScoreFollowsTheIndexType()
{
    EstateModel model;
    model.respond(statement("USE [SalesDemo]"), {});
    const QList<QVariantMap> rows = records(*model.respond(batch("IndexUsageQry"), {}));
    // A nonclustered index with 10 seeks, 0 scans and 21 updates, a clustered one with 10 seeks.
    const QVariantMap nonclustered = find(rows, "index_name", "IX_Orders_CustomerId");
    QCOMPARE(nonclustered.value("user_seeks").toLongLong(), 10);
    QCOMPARE(nonclustered.value("user_scans").toLongLong(), 0);
    QCOMPARE(nonclustered.value("user_updates").toLongLong(), 21);
    // A nonclustered score is (seeks*10 + scans + 1) / (updates + 1): with no system counts,
    // (10*10 + 0 + 1) / (21 + 1) = 101/22 = 4.590909, which this exact comparison shows is rounded
    // to six decimals.
    QCOMPARE(nonclustered.value("Score").toDouble(), 4.590909);
    const QVariantMap clustered = find(rows, "index_name", "PK_Customers");
    QCOMPARE(clustered.value("user_seeks").toLongLong(), 10);
    // Any other index type scores seeks*10 + 1: 10*10 + 1 = 101, whatever its update count.
    QCOMPARE(clustered.value("Score").toDouble(), 101.0);

    // A heap shows '---' for its index name and key columns, and with no seeks it scores 0*10 + 1
    // = 1.
    const QVariantMap heap = find(rows, "object_name", "ImportStaging");
    QCOMPARE(heap.value("index_name").toString(), QStringLiteral("---"));
    QCOMPARE(heap.value("index_columns_key").toString(), QStringLiteral("---"));
    QCOMPARE(heap.value("Score").toDouble(), 1.0);
    QVERIFY(heap.value("stats_update_date").isNull());
    QVERIFY(heap.value("last_user_scan").isNull());
    QVERIFY(find(rows, "index_name", "_dta_index_Orders_5_245575913__K5_K3")
                .isEmpty()); // hypothetical: no storage

    // Every row is checked against the same formula with user and system counts added; type 2
    // takes the nonclustered branch with scans and updates.
    for (const QVariantMap& row : rows) {
        const qint64 seeks = row.value("user_seeks").toLongLong() + row.value("system_seeks").toLongLong();
        const qint64 scans = row.value("user_scans").toLongLong() + row.value("system_scans").toLongLong();
        const qint64 updates =
            row.value("user_updates").toLongLong() + row.value("system_updates").toLongLong();
        const double expected = row.value("type").toInt() == 2
                                    ? double(seeks * 10 + scans + 1) / double(updates + 1)
                                    : double(seeks * 10 + 1);
        QVERIFY2(std::abs(row.value("Score").toDouble() - expected) < 1e-6,
                 qPrintable(row.value("index_name").toString()));
    }
}

void TestEstateModel::missingIndexScore()
{
    EstateModel model;
    model.respond(statement("USE [SalesDemo]"), {});
    const QList<QVariantMap> rows = records(*model.respond(batch("IndexMissingQry"), {}));
    // At least two missing-index suggestions, one of them on a heap table.
    QVERIFY(rows.size() >= 2);
    QCOMPARE(find(rows, "object_name", "AuditLog").value("type_desc").toString(), QStringLiteral("HEAP"));
    for (const QVariantMap& row : rows) {
        // Score is (user seeks + unique compiles) * average user cost * impact as a fraction: 100
        // seeks, 0 compiles, cost 2.5 and impact 40 give 100 * 2.5 * 0.4 = 100.
        const double expected =
            double(row.value("user_seeks").toLongLong() + row.value("unique_compiles").toLongLong()) *
            row.value("avg_total_user_cost").toDouble() * (row.value("avg_user_impact").toDouble() / 100.0);
        QVERIFY(std::abs(row.value("Score").toDouble() - expected) < 1e-5);
    }
}

void TestEstateModel::fragmentationInAllThreeBands()
{
    EstateModel model;
    model.respond(statement("USE [SalesDemo]"), {});
    const QList<QVariantMap> rows = records(*model.respond(batch("IndexFragmentationQry"), {}));
    QSet<QString> actions;
    // Keyed by exact percentage so the rows on the band edges can be looked up below; rows that
    // share a percentage share a band, so overwriting changes nothing.
    QHash<double, QString> atEdges;
    for (const QVariantMap& row : rows) {
        const double percent = row.value("Avg_Fragmentation_In_Percent").toDouble();
        const QString todo = row.value("ToDo").toString();
        // Bands are inclusive at the top: up to 5 relaxes, up to 30 reorganizes, and anything
        // above that rebuilds.
        QCOMPARE(todo, percent <= 5 ? "RELAX" : percent <= 30 ? "REORGANIZE" : "REBUILD");
        actions.insert(todo);
        atEdges.insert(percent, todo);
        // Every row, the heap included, reports at least one fragment.
        QVERIFY(row.value("Fragment_Count").toLongLong() >= 1);
    }
    // The model's data must reach all three bands.
    QCOMPARE(actions, (QSet<QString>{"RELAX", "REORGANIZE", "REBUILD"}));
    // Rows at exactly 5.0 and 30.0 must exist and fall in the lower band, and 30.01 just above 30
    // must rebuild; a missing edge row returns an empty string and fails.
    QCOMPARE(atEdges.value(5.0), QStringLiteral("RELAX"));
    QCOMPARE(atEdges.value(30.0), QStringLiteral("REORGANIZE"));
    QCOMPARE(atEdges.value(30.01), QStringLiteral("REBUILD"));
    // A heap has no index name.
    const QVariantMap heap = find(rows, "TableName", "AuditLog");
    // Here a heap's index name is null, not the '---' that the usage query shows.
    QCOMPARE(heap.value("IndexType").toString(), QStringLiteral("HEAP"));
    QVERIFY(heap.value("IndexName").isNull());
}

void TestEstateModel::partitionBoundaries()
{
    EstateModel model;
    model.respond(statement("USE [SalesDemo]"), {});
    QList<QVariantMap> partitions;
    const QList<QVariantMap> rows = records(*model.respond(batch("IndexFragmentationQry"), {}));
    // PK_OrderLines rows are collected in answer order, which the checks below rely on being
    // ascending partition order.
    for (const QVariantMap& row : rows) {
        if (row.value("IndexName") == QStringLiteral("PK_OrderLines"))
            partitions.append(row);
    }
    // The partitioned primary key reports four partitions, one row each.
    QCOMPARE(partitions.size(), 4);
    for (const QVariantMap& p : partitions) {
        QCOMPARE(p.value("Partitioned").toString(), QStringLiteral("YES"));
        QCOMPARE(p.value("PartitionRange").toString(), QStringLiteral("RIGHT"));
        QCOMPARE(p.value("PartitionScheme").toString(), QStringLiteral("ps_OrderYear"));
        QCOMPARE(p.value("PartitionFunction").toString(), QStringLiteral("pf_OrderYear"));
    }
    // The boundaries chain from partition to partition: the first has no lower bound and an upper
    // bound of 2012, the second starts at 2012, and the last starts at 2014 and has no upper
    // bound.
    QVERIFY(partitions.first().value("PartitionLowerBoundaryValue").isNull());
    QCOMPARE(partitions.first().value("PartitionUpperBoundaryValue").toInt(), 2012);
    QCOMPARE(partitions[1].value("PartitionLowerBoundaryValue").toInt(), 2012);
    QCOMPARE(partitions.last().value("PartitionLowerBoundaryValue").toInt(), 2014);
    QVERIFY(partitions.last().value("PartitionUpperBoundaryValue").isNull());
    // The last partition sits on its own filegroup.
    QCOMPARE(partitions.last().value("FileGroupName").toString(), QStringLiteral("FG_Current"));

    // A non-partitioned index reports NO, a range of NONE and null boundaries.
    const QVariantMap plain = find(rows, "IndexName", "PK_Orders");
    QCOMPARE(plain.value("Partitioned").toString(), QStringLiteral("NO"));
    QCOMPARE(plain.value("PartitionRange").toString(), QStringLiteral("NONE"));
    QVERIFY(plain.value("PartitionLowerBoundaryValue").isNull());
    QVERIFY(plain.value("PartitionUpperBoundaryValue").isNull());
}

void TestEstateModel::indexInternalsOfAHeapNeverUsed()
{
    EstateModel model;
    model.respond(statement("USE [SalesDemo]"), {});
    const QList<QVariantMap> rows = records(*model.respond(batch("IndexActionQry"), {}));
    const QVariantMap heap = find(rows, "table_name", "ImportStaging");
    // The IndexActionQry heap row uses '...' as its index name, unlike the usage query's '---'.
    QCOMPARE(heap.value("index_name").toString(), QStringLiteral("..."));
    // For a heap that was never used, usage counts are null, lock counters read zero, the
    // row-block percentage is null and the page-lock percentage is zero.
    QVERIFY(heap.value("user_seeks").isNull());
    QCOMPARE(heap.value("row_lock_count").toLongLong(), 0);
    QVERIFY(heap.value("row_block_pct").isNull());
    QCOMPARE(heap.value("Page_lock_percent").toDouble(), 0.0);
    QVERIFY(heap.value("indexed_columns").isNull());
    // type_desc combines uniqueness and index type; indexed and included columns are each
    // bracketed and separated by a comma and a space.
    const QVariantMap unique = find(rows, "index_name", "UQ_Customers_Email");
    QCOMPARE(unique.value("type_desc").toString(), QStringLiteral("UNIQUE NONCLUSTERED"));
    QCOMPARE(unique.value("indexed_columns").toString(), QStringLiteral("[Email]"));
    QCOMPARE(find(rows, "index_name", "IX_Orders_OrderDate").value("included_columns").toString(),
             QStringLiteral("[CustomerId], [TotalDue]"));
    int orderLinePartitions = 0;
    // The comparison yields a bool that adds as 0 or 1, so this counts the rows of the partitioned
    // primary key, one per partition.
    for (const QVariantMap& row : rows)
        orderLinePartitions += row.value("index_name") == QStringLiteral("PK_OrderLines");
    QCOMPARE(orderLinePartitions, 4);
}

void TestEstateModel::expensiveObjectsOrderedAndLimited_data()
{
    // order is the @sOrderby value as text, top the @nTop value, named whether parameters go by
    // name or by position, key the column the rows must be sorted on, and rows the expected count.
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("top");
    QTest::addColumn<bool>("named");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("rows");

    // Eight objects exist in all, so a top of 50 returns every one.
    QTest::newRow("1 I/O") << "1" << 50 << true << "total_IO" << 8;
    QTest::newRow("2 reads") << "2" << 50 << false << "total_physical_reads" << 8;
    // A smaller top cuts the sorted list to that many rows.
    QTest::newRow("3 writes") << "3" << 5 << true << "total_logical_writes" << 5;
    QTest::newRow("4 CPU") << "4" << 3 << false << "total_cpu_time" << 3;
    QTest::newRow("5 memory") << "5" << 50 << true << "total_logical_reads" << 8;
    QTest::newRow("6 executions") << "6" << 50 << true << "execution_count" << 8;
    QTest::newRow("7 calls") << "7" << 50 << true << "CallsPerSecond" << 8;
    // A top of zero gives an empty result, not an error.
    QTest::newRow("none") << "4" << 0 << true << "total_cpu_time" << 0;
}

void TestEstateModel::expensiveObjectsOrderedAndLimited()
{
    QFETCH(QString, order);
    QFETCH(int, top);
    QFETCH(bool, named);
    QFETCH(QString, key);
    QFETCH(int, rows);
    EstateModel model;
    // An empty parameter name passes the value by position; named and positional rows expect the
    // same result. The third field is false in every call here.
    const QList<SimParameter> parameters{{named ? "@sOrderby" : QString(), order, false},
                                         {named ? "@nTop" : QString(), top, false}};
    const QList<QVariantMap> result =
        records(*model.respond(call("tempdb.dbo.zyn_expensiveqry", parameters), "zyn_expensiveqry"));
    QCOMPARE(result.size(), rows);
    // total_cpu_time comes back as duration text, so it is turned into milliseconds before
    // comparing; the other keys are read as integers.
    const auto value = [&](const QVariantMap& row) {
        return key == "total_cpu_time" ? durationMs(row.value(key).toString()) : row.value(key).toLongLong();
    };
    // Rows must be in non-increasing order by the chosen key; the failure message names the
    // out-of-order object.
    for (qsizetype i = 1; i < result.size(); ++i)
        QVERIFY2(value(result[i - 1]) >= value(result[i]), qPrintable(result[i].value("TSQL").toString()));
    // The detail checks run only when all eight objects are present.
    if (rows == 8) {
        const QVariantMap cachedLong = find(result, "TSQL", "usp_MonthlySalesReport");
        // Only the days, hours, minutes and the tens digit of the seconds are fixed, leaving the
        // last second digit and the milliseconds free.
        QVERIFY2(cachedLong.value("AgeinCache").toString().startsWith("40d 03:12:4"),
                 qPrintable(cachedLong.value("AgeinCache").toString()));
        // Ad hoc text has no object behind it, and so no schema.
        const QVariantMap adHoc = find(result, "TSQL", "<Not Available>");
        QVERIFY(adHoc.value("SchemaName").isNull());
        // Two statements: the executions are the larger use count, the average time the
        // summed worker time over both statements' executions.
        const QVariantMap history = find(result, "TSQL", "usp_GetOrderHistory");
        QCOMPARE(history.value("execution_count").toInt(), 48210);
        // Compared in whole milliseconds: 412300 / 96420 in integer division is 4, which must
        // match the parsed duration text.
        QCOMPARE(durationMs(history.value("AvgWorkerTime").toString()), 412300 / 96420);
    }
}

void TestEstateModel::expensiveObjectsRejectANegativeTop()
{
    EstateModel model;
    const auto answer = model.respond(
        call("zyn_expensiveqry", {{"@sOrderby", "4", false}, {"@nTop", -1, false}}), "zyn_expensiveqry");
    QVERIFY(answer->error.has_value());
    QCOMPARE(answer->error->number, 1014);
}

void TestEstateModel::statementStatsCarryShowplanXml()
{
    EstateModel model;
    // Runs the query-stats procedure with @QueriesToShow passed by name and returns its rows as
    // maps.
    const auto shown = [&](const QVariant& count) {
        return records(*model.respond(call("zyn_get_querystats", {{"@QueriesToShow", count, false}}),
                                      "zyn_get_querystats"));
    };
    QCOMPARE(shown(5).size(), 5);
    const QList<QVariantMap> rows = shown(20);
    // Asking for 20 gives more than 5 rows but may give fewer than 20, so the count is capped by
    // the statements available.
    QVERIFY(rows.size() > 5 && rows.size() <= 20);
    for (const QVariantMap& row : rows) {
        // Query holds the first 200 characters of the statement text; shorter statements appear
        // whole.
        QCOMPARE(row.value("Query").toString(), row.value("statement_text").toString().left(200));
        // CPU per second is duration text; a malformed value parses to -1 and fails here.
        QVERIFY(durationMs(row.value("CPU (ms/sec)").toString()) >= 0);
        QVERIFY(!row.value("Database Name").toString().isEmpty());
        // Each plan must parse as XML; the reader stops at the first error, and hasError() after
        // the loop reports it.
        QXmlStreamReader xml(row.value("query_plan").toString());
        int operators = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            // Every element, not just the root, must be in the showplan namespace.
            QCOMPARE(xml.namespaceUri().toString(),
                     QStringLiteral("http://schemas.microsoft.com/sqlserver/2004/07/showplan"));
            // RelOp elements are the plan operators; each needs a physical operator name, a
            // numeric non-negative subtree cost and a positive row estimate.
            if (xml.name() == QLatin1String("RelOp")) {
                ++operators;
                const QXmlStreamAttributes a = xml.attributes();
                QVERIFY(!a.value("PhysicalOp").isEmpty());
                bool costOk = false, rowsOk = false;
                const double cost = a.value("EstimatedTotalSubtreeCost").toDouble(&costOk);
                const double estimate = a.value("EstimateRows").toDouble(&rowsOk);
                QVERIFY(costOk && rowsOk && cost >= 0 && estimate > 0);
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        // Each plan holds at least two operators.
        QVERIFY(operators >= 2);
    }
    // The statements span several databases, including the one with brackets in its name.
    QVERIFY(!find(rows, "Database Name", "Budget [2014] Plan").isEmpty());
}

void TestEstateModel::fragmentationCanBeSlow()
{
    {
        EstateModel model;
        // By default the fragmentation query has no delay.
        QCOMPARE(model.respond(batch("IndexFragmentationQry"), {})->delayMs, 0);
        model.setFragmentationDelay(20);
        // The setting is in seconds and delayMs in milliseconds: 20 gives 20000.
        QCOMPARE(model.respond(batch("IndexFragmentationQry"), {})->delayMs, 20000);
        // Only the fragmentation query is slowed; other queries still answer at once.
        QCOMPARE(model.respond(batch("IndexUsageQry"), {})->delayMs, 0);
        model.setFragmentationDelay(0);
        // Setting zero switches the delay off again.
        QCOMPARE(model.respond(batch("IndexFragmentationQry"), {})->delayMs, 0);
    }
    // The variable takes effect when the model is built, since it is cleared right after
    // construction and still applies; clearing it keeps later models unaffected.
    qputenv(EstateModel::SlowFragmentationVariable, "20");
    EstateModel fromEnvironment;
    qunsetenv(EstateModel::SlowFragmentationVariable);
    QCOMPARE(fromEnvironment.fragmentationDelay(), 20);
    QCOMPARE(fromEnvironment.respond(batch("IndexFragmentationQry"), {})->delayMs, 20000);
}

// Runs the tests without a GUI application; the moc include below supplies the Q_OBJECT code for a
// class declared in a .cpp file.
QTEST_GUILESS_MAIN(TestEstateModel)
#include "tst_estatemodel.moc"
