/*
 * Builds the fixed catalogue that a simulated SQL Server instance reports: eight databases with
 * their files, tables, indexes, usage counters, backup ages and missing-index suggestions, plus
 * cached object figures and cached statements with small plan trees. Per-database builder
 * functions return table lists, and buildDatabases stitches those lists into Database records.
 * Links between records are plain numbers and names, such as a missing index's objectId naming a
 * table's objectId, so both sides must change together. Each public accessor builds its list once
 * in a const function-local static on first call and hands out a reference that stays valid until
 * program exit.
 */
#include "simmodel/estatedata.h"

#include <numeric>

namespace estate {

// Sums every entry of rows. The qint64 starting value makes std::accumulate keep its running total
// in 64 bits. OrderLines, for example, gives 610220 + 1152300 + 1390544 + 1650880 = 4803944, and
// an empty list gives 0.
qint64 Table::totalRows() const
{
    return std::accumulate(rows.begin(), rows.end(), qint64(0));
}

namespace {

// Folders that the file paths below are built from. Each ends with a backslash so that a file name
// can simply be appended to it.
const QString kDataPath = QStringLiteral("D:\\MSSQL16.SIMULATED\\MSSQL\\DATA\\");
const QString kLogPath = QStringLiteral("L:\\MSSQL16.SIMULATED\\Logs\\");
const QString kTempPath = QStringLiteral("T:\\TempDB\\");

// Fills a DataFile positionally, so the argument order has to follow DataFile's member order. The
// final false is what sets these records apart from those made by logFile.
DataFile dataFile(const QString& logical, const QString& physical, double size, double used)
{
    return {logical, physical, size, used, false};
}

// Log files get true in the last slot and a used figure of 0. Each database gives how full its log
// is separately, as logUsedPercent.
DataFile logFile(const QString& logical, const QString& physical, double size)
{
    return {logical, physical, size, 0, true};
}

// A session's temporary table as tempdb's catalog names it: padded with underscores to
// 116 characters and suffixed with 12 hexadecimal digits.
QString temporaryTableName(const QString& name, int suffix)
{
    // leftJustified only pads and does not truncate here, so a name longer than 116 characters
    // keeps its full length. The suffix is written in base 16, padded to 12 digits with leading
    // zeros, then uppercased. For example, #xo_wait_types (14 characters) with suffix 0x3A becomes
    // that name, then 102 underscores, then 00000000003A: 128 characters in all.
    return name.leftJustified(116, QLatin1Char('_')) +
           QStringLiteral("%1").arg(suffix, 12, 16, QLatin1Char('0')).toUpper();
}

// Tables of SalesDemo, written with designated initializers. Members must appear in the order that
// Table and Index declare them, and any member left out keeps its default, as pages, fragmentation
// and usage do for the hypothetical index. Index id 0 is a heap and has no name or keys.
// OrderLines is the only table here with four row counts, and both of its indexes carry four
// fragmentation figures to match.
QList<Table> salesTables()
{
    // Several fragmentation figures sit at 30.0, 30.01 and 29.99, so any check against a 30
    // percent line meets values below it, on it and above it. The hypothetical index keys Status
    // and OrderDate, the same pair as the first SalesDemo missing index. IX_Customers_Name records
    // updates but no seeks or scans.
    return {
        {.objectId = 245575913,
         .name = QStringLiteral("Orders"),
         .rows = {1204311},
         .columnStatistics = 3,
         .indexes =
             {{.id = 1,
               .name = QStringLiteral("PK_Orders"),
               .type = Clustered,
               .keys = {QStringLiteral("OrderId")},
               .flags = Unique | PrimaryKey,
               .pages = 15420,
               .fragmentation = {0.84},
               .usage = {.seeks = 48210, .scans = 112, .lookups = 215400, .updates = 9120, .systemScans = 4},
               .statsAgeHours = 6},
              {.id = 2,
               .name = QStringLiteral("IX_Orders_CustomerId"),
               .type = Nonclustered,
               .keys = {QStringLiteral("CustomerId")},
               .pages = 2710,
               .fragmentation = {30.0},
               .usage = {.seeks = 10, .updates = 21},
               .statsAgeHours = 30},
              {.id = 3,
               .name = QStringLiteral("IX_Orders_OrderDate"),
               .type = Nonclustered,
               .keys = {QStringLiteral("OrderDate")},
               .includes = {QStringLiteral("CustomerId"), QStringLiteral("TotalDue")},
               .pages = 3980,
               .fragmentation = {30.01},
               .usage = {.seeks = 15220, .scans = 40, .updates = 9120, .systemScans = 2},
               .statsAgeHours = 6},
              {.id = 4,
               .name = QStringLiteral("_dta_index_Orders_5_245575913__K5_K3"),
               .type = Nonclustered,
               .keys = {QStringLiteral("Status"), QStringLiteral("OrderDate")},
               .flags = Hypothetical,
               .statsAgeHours = 400}}},
        {.objectId = 261575970,
         .name = QStringLiteral("OrderLines"),
         .rows = {610220, 1152300, 1390544, 1650880},
         .columnStatistics = 2,
         .indexes = {{.id = 1,
                      .name = QStringLiteral("PK_OrderLines"),
                      .type = Clustered,
                      .keys = {QStringLiteral("OrderYear"), QStringLiteral("OrderId"),
                               QStringLiteral("LineNo")},
                      .flags = Unique | PrimaryKey,
                      .pages = 61400,
                      .fragmentation = {0.31, 1.72, 5.0, 41.35},
                      .usage = {.seeks = 220140, .scans = 38, .lookups = 6120, .updates = 35700},
                      .statsAgeHours = 2},
                     {.id = 2,
                      .name = QStringLiteral("IX_OrderLines_ProductId"),
                      .type = Nonclustered,
                      .keys = {QStringLiteral("ProductId")},
                      .includes = {QStringLiteral("Quantity"), QStringLiteral("UnitPrice")},
                      .pages = 18900,
                      .fragmentation = {12.4, 8.9, 17.06, 29.99},
                      .usage = {.seeks = 6120, .scans = 2, .updates = 35700},
                      .statsAgeHours = 2}}},
        {.objectId = 293576084,
         .name = QStringLiteral("Customers"),
         .rows = {84215},
         .columnStatistics = 4,
         .indexes = {{.id = 1,
                      .name = QStringLiteral("PK_Customers"),
                      .type = Clustered,
                      .keys = {QStringLiteral("CustomerId")},
                      .flags = Unique | PrimaryKey,
                      .pages = 1910,
                      .fragmentation = {2.1},
                      .usage = {.seeks = 10, .scans = 3, .updates = 412},
                      .statsAgeHours = 50},
                     {.id = 2,
                      .name = QStringLiteral("UQ_Customers_Email"),
                      .type = Nonclustered,
                      .keys = {QStringLiteral("Email")},
                      .flags = Unique | UniqueConstraint,
                      .pages = 620,
                      .fragmentation = {0.0},
                      .usage = {.seeks = 30410, .updates = 412},
                      .statsAgeHours = 50},
                     {.id = 3,
                      .name = QStringLiteral("IX_Customers_Name"),
                      .type = Nonclustered,
                      .keys = {QStringLiteral("LastName"), QStringLiteral("FirstName")},
                      .includes = {QStringLiteral("City")},
                      .flags = Padded,
                      .pages = 540,
                      .fragmentation = {64.8},
                      .usage = {.updates = 412},
                      .fillFactor = 90,
                      .statsAgeHours = 300},
                     {.id = 4,
                      .name = QStringLiteral("IX_Customers_Active"),
                      .type = Nonclustered,
                      .keys = {QStringLiteral("Region")},
                      .pages = 210,
                      .fragmentation = {3.3},
                      .usage = {.seeks = 880, .updates = 120},
                      .statsAgeHours = 50,
                      .filter = QStringLiteral("([IsActive]=(1))")}}},
        {.objectId = 325576198,
         .name = QStringLiteral("Products"),
         .rows = {12040},
         .lobPages = 1530,
         .columnStatistics = 1,
         .indexes = {{.id = 1,
                      .name = QStringLiteral("PK_Products"),
                      .type = Clustered,
                      .keys = {QStringLiteral("ProductId")},
                      .flags = Unique | PrimaryKey,
                      .pages = 810,
                      .fragmentation = {0.5},
                      .usage = {.seeks = 402110, .scans = 9, .updates = 96},
                      .statsAgeHours = 12},
                     {.id = 2,
                      .name = QStringLiteral("IX_Products_Category"),
                      .type = Nonclustered,
                      .keys = {QStringLiteral("CategoryId")},
                      .pages = 45,
                      .fragmentation = {22.2},
                      .usage = {.seeks = 1840, .scans = 1, .updates = 96},
                      .statsAgeHours = 12},
                     {.id = 256000,
                      .name = QStringLiteral("PXML_Products_Specs"),
                      .type = Xml,
                      .keys = {QStringLiteral("Specs")},
                      .statsAgeHours = -1}}},
        {.objectId = 357576312,
         .name = QStringLiteral("AuditLog"),
         .rows = {2405118},
         .columnStatistics = 1,
         .indexes = {{.id = 0,
                      .type = Heap,
                      .pages = 30870,
                      .fragmentation = {9.6},
                      .usage = {.scans = 18, .lookups = 1210, .updates = 880512}},
                     {.id = 2,
                      .name = QStringLiteral("IX_AuditLog_LoggedAt"),
                      .type = Nonclustered,
                      .keys = {QStringLiteral("LoggedAt")},
                      .pages = 6710,
                      .fragmentation = {91.2},
                      .usage = {.seeks = 1210, .updates = 880512},
                      .statsAgeHours = 20}}},
        {.objectId = 389576426,
         .name = QStringLiteral("ImportStaging"),
         .rows = {15120},
         .indexes = {{.id = 0, .type = Heap, .pages = 402, .fragmentation = {23.5}}}},
        {.objectId = 421576540,
         .name = QStringLiteral("vSalesByMonth"),
         .view = true,
         .rows = {96},
         .indexes = {{.id = 1,
                      .name = QStringLiteral("IX_vSalesByMonth"),
                      .type = Clustered,
                      .keys = {QStringLiteral("OrderMonth")},
                      .flags = Unique,
                      .pages = 3,
                      .fragmentation = {33.33},
                      .usage = {.seeks = 2200, .updates = 9120},
                      .statsAgeHours = 6}}},
    };
}

// Tables of Inventory. Several indexes here set no statsAgeHours and so take the member's default.
// StockMovements is a heap, and its nonclustered index has the oldest statistics in the estate, at
// 900 hours.
QList<Table> inventoryTables()
{
    return {
        {.objectId = 1977058079,
         .name = QStringLiteral("Items"),
         .rows = {5400},
         .indexes = {{.id = 1,
                      .name = QStringLiteral("PK_Items"),
                      .type = Clustered,
                      .keys = {QStringLiteral("ItemId")},
                      .flags = Unique | PrimaryKey,
                      .pages = 120,
                      .fragmentation = {1.2},
                      .usage = {.seeks = 41800, .scans = 24, .updates = 1440}},
                     {.id = 2,
                      .name = QStringLiteral("IX_Items_Sku"),
                      .type = Nonclustered,
                      .keys = {QStringLiteral("Sku")},
                      .flags = Unique,
                      .pages = 30,
                      .fragmentation = {0.0},
                      .usage = {.seeks = 3020, .updates = 12}}}},
        {.objectId = 2009058193,
         .name = QStringLiteral("StockMovements"),
         .rows = {310442},
         .indexes = {{.id = 0,
                      .type = Heap,
                      .pages = 2100,
                      .fragmentation = {17.9},
                      .usage = {.scans = 310, .lookups = 96, .updates = 1440}},
                     {.id = 2,
                      .name = QStringLiteral("IX_StockMovements_ItemId"),
                      .type = Nonclustered,
                      .keys = {QStringLiteral("ItemId"), QStringLiteral("MovedAt")},
                      .pages = 980,
                      .fragmentation = {44.1},
                      .usage = {.seeks = 96, .updates = 1440},
                      .statsAgeHours = 900}}},
        {.objectId = 2041058307,
         .name = QStringLiteral("Warehouses"),
         .rows = {12},
         .indexes = {{.id = 1,
                      .name = QStringLiteral("PK_Warehouses"),
                      .type = Clustered,
                      .keys = {QStringLiteral("WarehouseId")},
                      .flags = Unique | PrimaryKey,
                      .pages = 2,
                      .fragmentation = {0.0},
                      .usage = {.seeks = 1440, .scans = 2}}}},
    };
}

// Tables of the database whose name contains brackets. The table, index and column names here
// contain spaces, as in Cost Centres and PK_Cost Centres, so any SQL text built from them needs
// identifier quoting to stay valid.
QList<Table> budgetTables()
{
    return {
        {.objectId = 565577053,
         .name = QStringLiteral("Cost Centres"),
         .rows = {240},
         .indexes = {{.id = 1,
                      .name = QStringLiteral("PK_Cost Centres"),
                      .type = Clustered,
                      .keys = {QStringLiteral("CostCentreId")},
                      .flags = Unique | PrimaryKey,
                      .pages = 4,
                      .fragmentation = {25.0},
                      .usage = {.seeks = 12, .scans = 12}},
                     {.id = 2,
                      .name = QStringLiteral("IX_Cost Centres_Name"),
                      .type = Nonclustered,
                      .keys = {QStringLiteral("Cost Centre Name")},
                      .pages = 2,
                      .fragmentation = {0.0},
                      .usage = {.scans = 12}}}},
        {.objectId = 597577167,
         .name = QStringLiteral("BudgetLines"),
         .rows = {18240},
         .indexes = {{.id = 1,
                      .name = QStringLiteral("PK_BudgetLines"),
                      .type = Clustered,
                      .keys = {QStringLiteral("LineId")},
                      .flags = Unique | PrimaryKey,
                      .pages = 310,
                      .fragmentation = {3.9},
                      .usage = {.scans = 12, .updates = 240}},
                     {.id = 2,
                      .name = QStringLiteral("IX_BudgetLines_CostCentre"),
                      .type = Nonclustered,
                      .keys = {QStringLiteral("CostCentreId"), QStringLiteral("Month")},
                      .includes = {QStringLiteral("Amount")},
                      .pages = 96,
                      .fragmentation = {31.6},
                      .usage = {.seeks = 12, .updates = 240}}}},
    };
}

// The monitoring session's own tables.
QList<Table> tempTables()
{
    // Object ids here are negative, and each name comes from temporaryTableName with its own
    // suffix. The two snapshot tables both name their clustered index cidx, which SQL Server
    // allows because index names only need to be unique within a table.
    return {
        {.objectId = -1205913810,
         .name = temporaryTableName(QStringLiteral("#xo_wait_types"), 0x3A),
         .rows = {337},
         .indexes = {{.id = 1,
                      .name = QStringLiteral("PK__#xo_wait__D46B3A9F5C1B7E42"),
                      .type = Clustered,
                      .keys = {QStringLiteral("wait_type")},
                      .flags = Unique | PrimaryKey,
                      .pages = 9,
                      .fragmentation = {33.33},
                      .usage = {.seeks = 5400, .scans = 360, .updates = 1}}}},
        {.objectId = -1189913753,
         .name = temporaryTableName(QStringLiteral("#xo_wait_stats_snapshots"), 0x3B),
         .rows = {1804},
         .indexes = {{.id = 1,
                      .name = QStringLiteral("cidx"),
                      .type = Clustered,
                      .keys = {QStringLiteral("snapshot_id"), QStringLiteral("wait_type")},
                      .pages = 40,
                      .fragmentation = {2.5},
                      .usage = {.seeks = 720, .scans = 360, .updates = 720}}}},
        {.objectId = -1173913696,
         .name = temporaryTableName(QStringLiteral("#zyn_fingerprint_stats_snapshots"), 0x3D),
         .rows = {140},
         .indexes = {{.id = 1,
                      .name = QStringLiteral("cidx"),
                      .type = Clustered,
                      .keys = {QStringLiteral("collection_time"), QStringLiteral("query_fingerprint"),
                               QStringLiteral("plan_fingerprint")},
                      .pages = 22,
                      .fragmentation = {9.1},
                      .usage = {.seeks = 4, .scans = 4, .updates = 8}}}},
    };
}

// Appends the databases in id order, 1 to 8. The first four are master, tempdb, model and msdb; of
// those, only tempdb lists tables, namely the monitoring session's temporary tables. Each user
// database takes its tables from its own builder, and missing-index entries point at tables by
// objectId, so those ids must match the values in the builders.
QList<Database> buildDatabases()
{
    QList<Database> list;
    // tableCount, indexCount and userCount are stored figures, not counts taken from the tables
    // list. master lists no tables yet reports 71 tables and 13 indexes, and SalesDemo lists 7
    // tables against a tableCount of 81.
    list.append(
        {.id = 1,
         .name = QStringLiteral("master"),
         .createdDaysAgo = 3650,
         .recovery = QStringLiteral("SIMPLE"),
         .files = {dataFile(QStringLiteral("master"), kDataPath + QStringLiteral("master.mdf"), 5.0, 4.19),
                   logFile(QStringLiteral("mastlog"), kDataPath + QStringLiteral("mastlog.ldf"), 2.0)},
         .logUsedPercent = 41.2,
         .tableCount = 71,
         .indexCount = 13,
         .userCount = 4,
         .backups = {.fullHours = 30}});
    // tempdb is the only database that sets no backups, and it has two data files of equal size.
    list.append(
        {.id = 2,
         .name = QStringLiteral("tempdb"),
         .createdDaysAgo = 12,
         .recovery = QStringLiteral("SIMPLE"),
         .files = {dataFile(QStringLiteral("tempdev"), kTempPath + QStringLiteral("tempdb.mdf"), 1024, 62.5),
                   dataFile(QStringLiteral("temp2"), kTempPath + QStringLiteral("tempdb_mssql_2.ndf"), 1024,
                            58.8),
                   logFile(QStringLiteral("templog"), kTempPath + QStringLiteral("templog.ldf"), 512)},
         .logUsedPercent = 6.4,
         .tableCount = 76,
         .indexCount = 9,
         .userCount = 1,
         .tables = tempTables()});
    // model is the one system database that sets no recovery model, so it keeps Database's default
    // for that member.
    list.append(
        {.id = 3,
         .name = QStringLiteral("model"),
         .createdDaysAgo = 3650,
         .files = {dataFile(QStringLiteral("modeldev"), kDataPath + QStringLiteral("model.mdf"), 4.0, 2.44),
                   logFile(QStringLiteral("modellog"), kDataPath + QStringLiteral("modellog.ldf"), 1.0)},
         .logUsedPercent = 35.1,
         .tableCount = 73,
         .indexCount = 6,
         .userCount = 2,
         .backups = {.fullHours = 30}});
    list.append(
        {.id = 4,
         .name = QStringLiteral("msdb"),
         .createdDaysAgo = 3650,
         .recovery = QStringLiteral("SIMPLE"),
         .files = {dataFile(QStringLiteral("MSDBData"), kDataPath + QStringLiteral("MSDBData.mdf"), 46.0,
                            39.2),
                   logFile(QStringLiteral("MSDBLog"), kDataPath + QStringLiteral("MSDBLog.ldf"), 12.0)},
         .logUsedPercent = 18.9,
         .tableCount = 232,
         .indexCount = 160,
         .userCount = 6,
         .backups = {.fullHours = 30}});
    // SalesDemo is the only database that sets readCommittedSnapshot, snapshot isolation, and
    // differential and log backup ages; it spreads its data over five files. Its first missing
    // index targets Orders by objectId 245575913, with equality Status and inequality OrderDate.
    // Its impact of 87.41 reappears on the COUNT(*) statement in cachedStatements. Only the
    // AuditLog entry records scans.
    list.append({.id = 5,
                 .name = QStringLiteral("SalesDemo"),
                 .createdDaysAgo = 1210,
                 .readCommittedSnapshot = true,
                 .snapshotIsolation = QStringLiteral("ON"),
                 .files = {dataFile(QStringLiteral("SalesDemo"), kDataPath + QStringLiteral("SalesDemo.mdf"),
                                    1024, 402.19),
                           dataFile(QStringLiteral("SalesDemo_Archive"),
                                    kDataPath + QStringLiteral("SalesDemo_Archive.ndf"), 256, 101.75),
                           dataFile(QStringLiteral("SalesDemo_2012"),
                                    kDataPath + QStringLiteral("SalesDemo_2012.ndf"), 256, 140.31),
                           dataFile(QStringLiteral("SalesDemo_2013"),
                                    kDataPath + QStringLiteral("SalesDemo_2013.ndf"), 256, 170.5),
                           dataFile(QStringLiteral("SalesDemo_Current"),
                                    kDataPath + QStringLiteral("SalesDemo_Current.ndf"), 512, 201.94),
                           logFile(QStringLiteral("SalesDemo_log"),
                                   kLogPath + QStringLiteral("SalesDemo_log.ldf"), 768)},
                 .logUsedPercent = 23.7,
                 .tableCount = 81,
                 .indexCount = 14,
                 .userCount = 9,
                 .backups = {.fullHours = 22, .diffHours = 4, .logMinutes = 12},
                 .tables = salesTables(),
                 .missingIndexes = {{.objectId = 245575913,
                                     .equality = QStringLiteral("[Status]"),
                                     .inequality = QStringLiteral("[OrderDate]"),
                                     .included = QStringLiteral("[CustomerId], [TotalDue]"),
                                     .compiles = 41,
                                     .seeks = 12840,
                                     .userCost = 18.73,
                                     .userImpact = 87.41,
                                     .lastSeekMinutes = 3},
                                    {.objectId = 357576312,
                                     .equality = QStringLiteral("[UserName]"),
                                     .included = QStringLiteral("[Action], [LoggedAt]"),
                                     .compiles = 5,
                                     .seeks = 310,
                                     .scans = 12,
                                     .userCost = 92.5,
                                     .userImpact = 99.1,
                                     .lastSeekMinutes = 45},
                                    {.objectId = 261575970,
                                     .equality = QStringLiteral("[ProductId]"),
                                     .inequality = QStringLiteral("[OrderYear]"),
                                     .compiles = 3,
                                     .seeks = 61,
                                     .userCost = 4.2,
                                     .userImpact = 35.2,
                                     .lastSeekMinutes = 610}}});
    // Inventory is the only database that sets compatibility, pageVerify, version and autoShrink.
    // Its missing index targets StockMovements through objectId 2009058193.
    list.append({.id = 6,
                 .name = QStringLiteral("Inventory"),
                 .createdDaysAgo = 240,
                 .recovery = QStringLiteral("SIMPLE"),
                 .compatibility = 110,
                 .pageVerify = QStringLiteral("TORN_PAGE_DETECTION"),
                 .version = 706,
                 .files = {dataFile(QStringLiteral("Inventory"), kDataPath + QStringLiteral("Inventory.mdf"),
                                    64, 25.81),
                           logFile(QStringLiteral("Inventory_log"),
                                   kLogPath + QStringLiteral("Inventory_log.ldf"), 16)},
                 .logUsedPercent = 54.8,
                 .tableCount = 76,
                 .indexCount = 3,
                 .userCount = 3,
                 .autoShrink = true,
                 .tables = inventoryTables(),
                 .missingIndexes = {{.objectId = 2009058193,
                                     .equality = QStringLiteral("[WarehouseId]"),
                                     .included = QStringLiteral("[Quantity]"),
                                     .compiles = 2,
                                     .seeks = 840,
                                     .userCost = 3.1,
                                     .userImpact = 71.0,
                                     .lastSeekMinutes = 20}}});
    // Archive2012 is offline and sets only its id, name and age, so its files, tables, counts and
    // backups all keep their defaults.
    list.append({.id = 7, .name = QStringLiteral("Archive2012"), .online = false, .createdDaysAgo = 1600});
    // Both this database's name and its file names contain square brackets. It is also the only
    // database that turns autoGrowLog off.
    list.append({.id = 8,
                 .name = QStringLiteral("Budget [2014] Plan"),
                 .createdDaysAgo = 75,
                 .recovery = QStringLiteral("SIMPLE"),
                 .files = {dataFile(QStringLiteral("Budget2014"),
                                    kDataPath + QStringLiteral("Budget [2014] Plan.mdf"), 32, 3.06),
                           logFile(QStringLiteral("Budget2014_log"),
                                   kLogPath + QStringLiteral("Budget [2014] Plan_log.ldf"), 8)},
                 .logUsedPercent = 11.3,
                 .tableCount = 75,
                 .indexCount = 2,
                 .userCount = 2,
                 .backups = {.fullHours = 70},
                 .autoGrowLog = false,
                 .tables = budgetTables()});
    return list;
}

// Shorthand for one plan operator and its inputs, filled positionally in PlanOperator's member
// order. table and index are bare names such as Orders and PK_Orders, and they stay empty for
// operators that touch no table. inputs is taken by value and moved into the result.
PlanOperator op(const QString& physical, const QString& logical, double rows, double cost,
                const QString& table = {}, const QString& index = {}, QList<PlanOperator> inputs = {})
{
    return {physical, logical, rows, cost, table, index, std::move(inputs)};
}

} // namespace

// C++ runs the initialisation of a function-local static exactly once, even when several threads
// make the first call at the same time. Every later call returns the same list.
const QList<Database>& databases()
{
    static const QList<Database> list = buildDatabases();
    return list;
}

// Default-constructed, so everything it reports comes from PartitionFunction's own member
// defaults. Like the other accessors, it is built once.
const PartitionFunction& partitionFunction()
{
    static const PartitionFunction function;
    return function;
}

// Each entry is filled positionally, so its values must follow CachedObject's member order
// exactly; swapping two numbers of compatible types still compiles. The fourth entry leaves the
// schema and object name empty. Every entry's database name matches a database built in
// buildDatabases.
const QList<CachedObject>& cachedObjects()
{
    static const QList<CachedObject> list{
        {QStringLiteral("SalesDemo"), QStringLiteral("dbo"), QStringLiteral("usp_GetOrderHistory"), 48210,
         96420, 21600, 18400, 9644000, 0, 412300000, 498000000, 2210, 0, 10800000},
        {QStringLiteral("SalesDemo"), QStringLiteral("dbo"), QStringLiteral("usp_PlaceOrder"), 9120, 27360,
         259200, 2100, 410000, 118300, 88000000, 140000000, 180, 44, 86400000},
        // Cached 40 days, 3 hours, 12 minutes and 45.12 seconds ago.
        {QStringLiteral("SalesDemo"), QStringLiteral("dbo"), QStringLiteral("usp_MonthlySalesReport"), 31, 31,
         3467565, 2840000, 61200000, 1200, 1910000000, 2650000000, 2100000, 60, 3467565120},
        {QStringLiteral("SalesDemo"), QString(), QString(), 1, 15400, 1200000, 900, 2100000, 310, 61000000,
         80000000, 8200, 12, 120000},
        {QStringLiteral("SalesDemo"), QStringLiteral("dbo"), QStringLiteral("usp_LookupCustomer"), 30410,
         30410, 600, 10, 121640, 0, 3100000, 3900000, 4, 0, 600000},
        {QStringLiteral("Inventory"), QStringLiteral("dbo"), QStringLiteral("usp_RestockItems"), 1440, 1440,
         86400, 120, 880000, 41000, 22000000, 36000000, 910, 80, 86400000},
        {QStringLiteral("Budget [2014] Plan"), QStringLiteral("dbo"), QStringLiteral("usp_BudgetRollup"), 12,
         12, 18000, 5400, 410000, 9800, 14000000, 19500000, 41000, 900, 18000000},
        {QStringLiteral("msdb"), QStringLiteral("dbo"), QStringLiteral("sp_jobhistory_row_limiter"), 288, 288,
         86400, 40, 1300000, 2100, 9500000, 11000000, 5600, 14, 300000},
    };
    return list;
}

// Each statement carries its rates and a plan tree built by op: the root comes first and its
// inputs are nested inside it. Fields left out, such as executionsPerMinute on the OrderLines
// query, take CachedStatement's defaults. In each tree an operator's cost is at least the sum of
// its inputs' costs: in the first plan, Sort costs 0.0291, over Nested Loops at 0.0187, over
// 0.0032 + 0.0147 = 0.0179.
const QList<CachedStatement>& cachedStatements()
{
    // Row estimates follow the estate. The OrderLines scan's 1390544 rows equal that table's third
    // row count, and the budget scans' 240 and 18240 rows equal those tables' row counts. Only the
    // COUNT(*) statement carries missing-index fields, and they match the first SalesDemo missing
    // index.
    static const QList<CachedStatement> list{
        {.database = QStringLiteral("SalesDemo"),
         .text = QStringLiteral("SELECT o.OrderId, o.OrderDate, o.TotalDue FROM dbo.Orders AS o "
                                "WHERE o.CustomerId = @CustomerId ORDER BY o.OrderDate DESC"),
         .executionsPerMinute = 960,
         .cpuMsPerSecond = 41,
         .physicalReadsPerSecond = 2,
         .logicalReadsPerSecond = 3800,
         .averageDurationMs = 4,
         .plan = op("Sort", "Sort", 14, 0.0291, {}, {},
                    {op("Nested Loops", "Inner Join", 14, 0.0187, {}, {},
                        {op("Index Seek", "Index Seek", 14, 0.0032, "Orders", "IX_Orders_CustomerId"),
                         op("Key Lookup", "Key Lookup", 1, 0.0147, "Orders", "PK_Orders")})})},
        {.database = QStringLiteral("SalesDemo"),
         .text =
             QStringLiteral("SELECT COUNT(*) FROM dbo.Orders WHERE Status = @Status AND OrderDate >= @From"),
         .executionsPerMinute = 214,
         .cpuMsPerSecond = 380,
         .physicalReadsPerSecond = 40,
         .logicalReadsPerSecond = 15200,
         .averageDurationMs = 95,
         .plan = op(
             "Compute Scalar", "Compute Scalar", 1, 12.118, {}, {},
             {op("Stream Aggregate", "Aggregate", 1, 12.118, {}, {},
                 {op("Clustered Index Scan", "Clustered Index Scan", 3120, 11.94, "Orders", "PK_Orders")})}),
         .missingIndexTable = QStringLiteral("Orders"),
         .missingIndexEquality = {QStringLiteral("Status")},
         .missingIndexImpact = 87.41},
        {.database = QStringLiteral("SalesDemo"),
         .text = QStringLiteral("INSERT INTO dbo.AuditLog (UserName, Action, LoggedAt) "
                                "VALUES (@UserName, @Action, SYSDATETIME())"),
         .executionsPerMinute = 1830,
         .cpuMsPerSecond = 9,
         .logicalWritesPerSecond = 31,
         .logicalReadsPerSecond = 220,
         .averageDurationMs = 1,
         .plan = op("Table Insert", "Insert", 1, 0.0100022, "AuditLog", {},
                    {op("Constant Scan", "Constant Scan", 1, 0.0000012)})},
        {.database = QStringLiteral("SalesDemo"),
         .text = QStringLiteral("SELECT ol.ProductId, SUM(ol.Quantity * ol.UnitPrice) AS Revenue "
                                "FROM dbo.OrderLines AS ol WHERE ol.OrderYear = @Year GROUP BY ol.ProductId"),
         .cpuMsPerSecond = 1200,
         .physicalReadsPerSecond = 9500,
         .logicalReadsPerSecond = 61000,
         .averageDurationMs = 41200,
         .planCount = 2,
         .plan = op("Hash Match", "Aggregate", 11800, 58.31, {}, {},
                    {op("Clustered Index Scan", "Clustered Index Scan", 1390544, 44.07, "OrderLines",
                        "PK_OrderLines")})},
        {.database = QStringLiteral("Inventory"),
         .text = QStringLiteral("UPDATE dbo.Items SET OnHand = OnHand + @Qty WHERE ItemId = @ItemId"),
         .executionsPerMinute = 24,
         .cpuMsPerSecond = 1,
         .logicalWritesPerSecond = 3,
         .logicalReadsPerSecond = 6,
         .plan = op("Clustered Index Update", "Update", 1, 0.0132842, "Items", "PK_Items",
                    {op("Clustered Index Seek", "Clustered Index Seek", 1, 0.0032831, "Items", "PK_Items")})},
        {.database = QStringLiteral("Budget [2014] Plan"),
         .text = QStringLiteral(
             "SELECT cc.[Cost Centre Name], SUM(bl.Amount) AS Planned FROM dbo.BudgetLines AS bl "
             "INNER JOIN dbo.[Cost Centres] AS cc ON cc.CostCentreId = bl.CostCentreId "
             "GROUP BY cc.[Cost Centre Name]"),
         .executionsPerMinute = 1,
         .cpuMsPerSecond = 12,
         .logicalReadsPerSecond = 410,
         .averageDurationMs = 210,
         .plan = op("Hash Match", "Aggregate", 240, 0.4127, {}, {},
                    {op("Hash Match", "Inner Join", 18240, 0.3302, {}, {},
                        {op("Clustered Index Scan", "Clustered Index Scan", 240, 0.0035, "Cost Centres",
                            "PK_Cost Centres"),
                         op("Clustered Index Scan", "Clustered Index Scan", 18240, 0.2379, "BudgetLines",
                            "PK_BudgetLines")})})},
    };
    return list;
}

} // namespace estate
