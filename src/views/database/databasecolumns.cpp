/*
 * Declares each analysis page's grid layout as bands of columns, footer summaries and bold fields.
 * build() flattens the bands into a single column list. For each band with a caption it records
 * the index of its first column and its column count, and it resolves footer fields to column
 * indexes with columnOf(). The helpers col, count, size, when and wide fix a column's format and
 * width. layout() builds all eight layouts once, in a static array indexed by the enum value, so
 * the array's order must match the order in which AnalysisPage is declared.
 */
#include "views/database/databasecolumns.h"

namespace DatabaseColumns {

namespace {

using Summary = BandedGrid::Summary;

// A band caption of nullptr adds the columns with no band over them.
struct BandSpec {
    const char* caption;
    QList<GridColumn> columns;
};

// A footer names its column by field. The field is turned into a column index only when build()
// runs.
struct FooterSpec {
    const char* field;
    Summary kind;
    QString format;
};

// Example from databases(): "Database" has 6 columns and becomes band {Database, 0, 6}. "Data
// (MB)" becomes {.., 6, 4} and "Log (MB)" becomes {.., 10, 4}. The footer "totaldatamb" then
// resolves to column 6.
AnalysisGridLayout build(const QList<BandSpec>& specs, const QList<FooterSpec>& footers = {},
                         const QStringList& bold = {})
{
    AnalysisGridLayout layout;
    for (const BandSpec& spec : specs) {
        // The band's start is the number of columns already appended, so it must be read before
        // this band's columns are added.
        if (spec.caption)
            layout.grid.bands.append(
                {QString::fromUtf8(spec.caption), int(layout.grid.columns.size()), int(spec.columns.size())});
        layout.grid.columns.append(spec.columns);
    }
    // Footers are resolved after every column is in place. A field that is not in the layout gets
    // column -1.
    for (const FooterSpec& f : footers)
        layout.footers.append({columnOf(layout, QString::fromLatin1(f.field)), f.kind, f.format});
    // Bold fields stay as names; they are not resolved to columns.
    layout.boldFields = bold;
    return layout;
}

// A width of 0 and an empty format mean none was given. The field is read as Latin-1 and the
// caption as UTF-8.
GridColumn col(const char* field, const char* caption, const QString& format = {}, int width = 0)
{
    return GridColumn{QString::fromLatin1(field), QString::fromUtf8(caption), format, width};
}

// A whole-number column in the format "###,##0".
GridColumn count(const char* field, const char* caption, int width = 0)
{
    return col(field, caption, Whole, width);
}

// A number column with two decimals, in the format "###,##0.00".
GridColumn size(const char* field, const char* caption, int width = 0)
{
    return col(field, caption, TwoDecimals, width);
}

// A date-time column, always 130 wide.
GridColumn when(const char* field, const char* caption)
{
    return col(field, caption, GridDateTimeFormat, 130);
}

// A column with no format and the given width.
GridColumn wide(const char* field, const char* caption, int width)
{
    return col(field, caption, {}, width);
}

// Six bands. The footer sums the data and log sizes with "#,##0.00", a pattern separate from
// TwoDecimals.
AnalysisGridLayout databases()
{
    return build({{"Database",
                   {col("dbid", "ID", {}, 40), wide("dbname", "Name", 150),
                    col("recovery_model_desc", "Recovery"), wide("last_full_backup", "Last full backup", 140),
                    wide("last_diff_backup", "Last diff backup", 140),
                    wide("last_tlog_backup", "Last log backup", 140)}},
                  {"Data (MB)",
                   {size("totaldatamb", "Total"), size("useddatamb", "Used"), size("freedatamb", "Free"),
                    size("percentdataused", "% used")}},
                  {"Log (MB)",
                   {size("totallogmb", "Total"), size("usedlogmb", "Used"), size("freelogmb", "Free"),
                    size("percentlogused", "% used")}},
                  {"Table/Index",
                   {count("table_count", "Table (#)"), count("index_count", "Index (#)"),
                    count("user_count", "User (#)")}},
                  {"Database Status",
                   {col("mode", "Mode"), col("db_status", "Page Verify"),
                    wide("log_reuse_wait_desc", "Log reuse wait", 130),
                    col("compatibility_level", "Compatibility"), col("isoreadcommitted", "Read Committed?"),
                    wide("snapshot_isolation_state_desc", "Snapshot isolation state", 160),
                    col("autoshrink", "Autoshrink?"), col("db_autogrow", "DB autogrow?"),
                    col("log_autogrow", "Log autogrow?"), col("auto_create_stats", "Auto create stats"),
                    col("auto_update_stats", "Auto update stats"), col("version", "Version")}},
                  {"Name & Path",
                   {wide("dbcreationdate", "Creation date", 140), wide("filedrive", "File drive", 160),
                    wide("logicalname", "Logical name", 260)}}},
                 {{"totaldatamb", Summary::Sum, QStringLiteral("#,##0.00")},
                  {"useddatamb", Summary::Sum, QStringLiteral("#,##0.00")},
                  {"freedatamb", Summary::Sum, QStringLiteral("#,##0.00")},
                  {"totallogmb", Summary::Sum, QStringLiteral("#,##0.00")},
                  {"usedlogmb", Summary::Sum, QStringLiteral("#,##0.00")},
                  {"freelogmb", Summary::Sum, QStringLiteral("#,##0.00")}});
}

// type_desc and objectname have Count footers, so the footer shows how many rows there are.
// xml_index_count and hypothetical have no footer.
AnalysisGridLayout tables()
{
    return build({{"Table",
                   {col("type_desc", "Type", {}, 90), col("objectid", "Object ID", {}, 90),
                    wide("objectname", "Table", 220), count("row_count", "# rows", 90)}},
                  {"Size and Other",
                   {size("total_mb", "Total (mb)"), size("data_mb", "Data (mb)"),
                    size("index_mb", "Index (mb)"), size("lob_data_mb", "LOB (mb)"),
                    count("index_count", "# index"), count("xml_index_count", "# XML index"),
                    count("stats_count", "# stats"), count("hypothetical", "# hypothetical")}}},
                 {{"type_desc", Summary::Count, Whole},
                  {"objectname", Summary::Count, Whole},
                  {"row_count", Summary::Sum, Whole},
                  {"total_mb", Summary::Sum, TwoDecimals},
                  {"data_mb", Summary::Sum, TwoDecimals},
                  {"index_mb", Summary::Sum, TwoDecimals},
                  {"lob_data_mb", Summary::Sum, TwoDecimals},
                  {"index_count", Summary::Sum, Whole},
                  {"stats_count", Summary::Sum, Whole}});
}

// SizeMB is built with col(), so it has no format of its own, but its footer sum uses TwoDecimals.
AnalysisGridLayout indexUsage()
{
    return build(
        {{"Usage score by users",
          {count("Score", "Score", 70), col("filegroup_name", "File group"), wide("type_desc", "Type", 110),
           wide("object_name", "Table", 160), wide("index_name", "Index", 200),
           wide("UsageFlags", "Flags", 160), count("user_seeks", "Seeks"), count("user_scans", "Scans"),
           count("user_lookups", "Lookups")}},
         {"Index Info",
          {wide("StatDate", "Stat Date", 130), col("StatTime", "Stat Time"),
           wide("index_columns_key", "Columns in key", 180),
           wide("index_columns_include", "Columns included", 180), count("Rows", "Rows"),
           col("SizeMB", "Size (mb)"), col("IndexDepth", "Index depth"), col("fill_factor", "Fill Factor")}},
         {"Index Settings",
          {col("ignore_dup_key", "Ignore duplicate?"), col("is_padded", "Padded?"),
           col("is_disabled", "Disabled?"), col("is_hypothetical", "Hypothetical?"),
           col("allow_row_locks", "Allow row locks?"), col("allow_page_locks", "Allow page locks?"),
           col("has_filter", "Has filter?"), wide("filter_definition", "Filter definition", 160),
           col("is_unique", "Unique?"), col("is_primary_key", "Primary key?"),
           col("is_unique_constraint", "Unique constraint?")}},
         {"Key Description",
          {col("schema_id", "schema id"), col("schema_name", "schema"), col("object_id", "object id"),
           col("index_id", "index id")}},
         {"User Activities",
          {count("user_updates", "user updates"), when("last_user_seek", "last user seek"),
           when("last_user_scan", "last user scan"), when("last_user_lookup", "last user lookup"),
           when("last_user_update", "last user update")}},
         {"System Activities",
          {count("system_seeks", "system seeks"), count("system_scans", "system scans"),
           count("system_lookups", "system lookups"), count("system_updates", "system updates"),
           when("last_system_seek", "last system seek"), when("last_system_scan", "last system scan"),
           when("last_system_lookup", "last system lookup"),
           when("last_system_update", "last system update")}}},
        {{"type_desc", Summary::Count, Whole},
         {"object_name", Summary::Count, Whole},
         {"SizeMB", Summary::Sum, TwoDecimals}});
}

// Three bands, with no footers and no bold fields.
AnalysisGridLayout missingIndex()
{
    return build(
        {{"Estimated average cost and impact analysis",
          {size("Score", "Score", 90), col("unique_compiles", "Compiles"),
           size("avg_total_user_cost", "Total user cost"), size("avg_total_system_cost", "Total sys cost"),
           size("avg_user_impact", "User impact"), size("avg_system_impact", "Sys impact")}},
         {"Possible missing index",
          {wide("object_name", "Table", 160), wide("CreateIndexScript", "CREATE INDEX", 420),
           wide("equality_columns", "Equality columns", 180),
           wide("inequality_columns", "Inequality columns", 180),
           wide("included_columns", "Included columns", 200)}},
         {"Miscellaneous",
          {col("object_id", "Object id"), col("type_desc", "Table type"), count("Rows", "Rows (#)"),
           col("SizeMB", "Size (mb)"), count("user_seeks", "User seeks"), count("user_scans", "User scans"),
           when("last_user_seek", "Last user seek"), when("last_user_scan", "Last user scan"),
           count("system_seeks", "System seeks"), count("system_scans", "System scans"),
           when("last_system_seek", "Last system seek"), when("last_system_scan", "Last system scan")}}});
}

// Two columns carry their own patterns, "#0.00" and "##0.00", in place of the shared ones.
AnalysisGridLayout fragmentation()
{
    return build(
        {{"Table/index",
          {col("FileGroupName", "File Group"), wide("IndexType", "Type", 110), col("SchemaName", "Schema"),
           wide("TableName", "Table", 160), wide("IndexName", "Index", 200)}},
         {"Fragmentation",
          {col("ToDo", "Action", {}, 96), wide("AlterIndexScript", "Script", 380),
           col("Avg_Fragmentation_In_Percent", "% avg frg", "#0.00"), count("Page_Count", "# page"),
           count("Fragment_Count", "# fragment"),
           col("Avg_Fragment_Size_In_Pages", "avg frg size in pages", "##0.00", 140),
           count("PartitionRows", "# rows"), wide("StatDate", "Stat Date", 130),
           col("StatTime", "Stat Time")}},
         {"All other",
          {col("Partitioned", "Partitioned?"), col("PartitionNumber", "Partition #"),
           wide("PartitionLowerBoundaryValue", "Partition Lower Boundary", 160),
           wide("PartitionUpperBoundaryValue", "Partition Upper Boundary", 160),
           col("PartitionRange", "Partition Range"), wide("PartitionFunction", "Partition Function", 130),
           wide("PartitionScheme", "Partition Scheme", 130)}}});
}

// Eleven bands, and no footers or bold fields.
AnalysisGridLayout indexInternals()
{
    return build(
        {{"Table/Index",
          {col("filegroup_name", "File group"), wide("type_desc", "Type", 130),
           wide("table_name", "Table", 160), wide("index_name", "Index", 200)}},
         {"Buffer Usage",
          {count("reserved_page_count", "# page"), size("size_in_mb", "Size (mb)"),
           count("buffered_page_count", "# buffered page", 110), size("buffer_mb", "Buffer (mb)")}},
         {"User Activity",
          {count("user_seeks", "Seeks"), count("user_scans", "Scans"), count("user_lookups", "Lookups")}},
         {"Row Lock",
          {count("row_lock_count", "# Row lock"), count("row_lock_wait_count", "# lock wait"),
           count("row_lock_wait_in_ms", "Lock wait (ms)"),
           count("avg_row_lock_waits_ms", "Avg lock waits (ms)", 130), size("row_block_pct", "% Blocking")}},
         {"Page Lock",
          {count("page_lock_count", "# page lock"), size("Page_lock_percent", "% Page lock"),
           count("page_lock_wait_in_ms", "Page lock wait (ms)", 130),
           size("Avg_page_lock_wait_ms", "Avg page lock wait (ms)", 150)}},
         {"Page Latch",
          {count("page_latch_wait_count", "# latch wait"), count("page_latch_wait_in_ms", "Latch wait (ms)"),
           count("Avg_page_latch_wait_in_ms", "Avg latch wait (ms)", 130)}},
         {"Page I/O Latch",
          {count("page_io_latch_wait_count", "# IO latch wait", 110),
           count("page_io_latch_wait_in_ms", "IO latch wait (ms)", 120),
           count("avg_page_io_latch_wait_in_ms", "Avg IO Latch wait (ms)", 150)}},
         {"Lock Escalations",
          {count("index_lock_promotion_attempt_count", "# index lock promotion attempt", 200),
           count("index_lock_promotion_count", "# index lock promotion", 160)}},
         {"Page Split ",
          {count("leaf_allocation_count", "# leaf allocation", 120),
           count("nonleaf_allocation_count", "# nonleaf allocation", 130)}},
         {"Compression",
          {count("page_compression_attempt_count", "# page compression attempt", 180),
           count("page_compression_success_count", "# page compression success", 180)}},
         {"Index Info",
          {col("schema_name", "Schema"), col("is_unique", "Unique?"), col("partition_number", "Partition #"),
           count("row_count", "# Rows"), wide("indexed_columns", "Indexed columns", 200),
           wide("included_columns", "Included columns", 200)}}});
}

// No footers; only the TSQL column is drawn bold.
AnalysisGridLayout topProcedures()
{
    return build(
        {{"Database and SPROC",
          {wide("DBName", "Database", 120), col("SchemaName", "Schema"), wide("TSQL", "SPROC", 200)}},
         {"Execution",
          {count("execution_count", "# Execution"), col("CallsPerSecond", "Calls/Sec"),
           wide("AgeinCache", "Age in Cache", 110)}},
         {"CPU Time", {col("total_cpu_time", "Total "), col("avg_cpu_time", "Avg ")}},
         {"Worker Time",
          {col("TotalWorkerTime", "Total Time"), col("AvgWorkerTime", "Avg Time"),
           col("AvgElapsedTime", "Avg Elapsed")}},
         {"I/O", {count("total_IO", "Total"), count("avg_total_IO", "Avg")}},
         {"Reads",
          {count("total_physical_reads", "Total physical", 100), count("avg_physical_read", "Avg physical"),
           count("total_logical_reads", "Total logical"), count("avg_logical_read", "Avg logical"),
           count("max_logical_reads", "Max logical")}},
         {"Writes",
          {count("total_logical_writes", "Total logical"), count("avg_logical_writes", "Avg logical"),
           count("max_logical_writes", "Max logical")}}},
        {}, {QStringLiteral("TSQL")});
}

// The only band has a nullptr caption, so this grid has no bands. Its field names contain spaces
// and slashes and are looked up exactly as written here.
AnalysisGridLayout topStatements()
{
    return build({{nullptr,
                   {wide("Database Name", "Database", 120), wide("statement_text", "SQL Statement", 420),
                    count("Executions/min", "Exec/min"), col("CPU (ms/sec)", "CPU (ms/sec)", {}, 100),
                    col("Average Duration (ms)", "Avg duration", {}, 100),
                    count("Physical Reads/sec", "Physical Reads/sec", 130),
                    count("Logical Writes/sec", "Logical Writes/sec", 130),
                    count("Logical Reads/sec", "Logical Reads/sec", 130), col("Plan Count", "Plan count")}}},
                 {}, {QStringLiteral("CPU (ms/sec)"), QStringLiteral("Average Duration (ms)")});
}

} // namespace

// The comparison ignores case, and the first match wins. For example, "TotalDataMB" finds
// "totaldatamb" at index 6 in the databases layout. Returns -1 when no column matches.
int columnOf(const AnalysisGridLayout& layout, const QString& field)
{
    for (qsizetype i = 0; i < layout.grid.columns.size(); ++i)
        if (layout.grid.columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// The layouts are built on the first call and kept for the life of the program, so the reference
// returned stays valid.
const AnalysisGridLayout& layout(AnalysisPage page)
{
    static const AnalysisGridLayout layouts[] = {databases(),     tables(),        indexUsage(),
                                                 missingIndex(),  fragmentation(), indexInternals(),
                                                 topProcedures(), topStatements()};
    // int(page) runs from 0 for Databases to 7 for TopStatements, following the enum order.
    return layouts[int(page)];
}

} // namespace DatabaseColumns
