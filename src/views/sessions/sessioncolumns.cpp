/*
 * Defines the banded column layouts of three session grids: active sessions, all sessions and the
 * blocking list. Each layout is written as a list of bands, each band a caption with its columns.
 * build flattens these into one column list and records for each band where its columns start and
 * how many there are. Each layout is built once, on the first call, and returned by reference
 * after that.
 */
#include "views/sessions/sessioncolumns.h"

namespace SessionColumns {

namespace {

// One band as written: its caption and its columns, in display order.
struct BandSpec {
    QString caption;
    QList<GridColumn> columns;
};

GridLayout build(const QList<BandSpec>& specs)
{
    GridLayout layout;
    for (const BandSpec& spec : specs) {
        // A band starts where the columns so far end. In activeSessions, "Sessions" has 7 columns
        // starting at 0 and "Database, Wait and SQL" has 7 starting at 7, so "Connection" starts
        // at 14.
        layout.bands.append({spec.caption, int(layout.columns.size()), int(spec.columns.size())});
        layout.columns.append(spec.columns);
    }
    return layout;
}

GridColumn col(const char* field, const char* caption, const QString& format = {}, int width = 0)
{
    // Fills a GridColumn in field, caption, format, width order; the field is read as Latin-1 and
    // the caption as UTF-8.
    return GridColumn{QString::fromLatin1(field), QString::fromUtf8(caption), format, width};
}

GridColumn when(const char* field, const char* caption)
{
    // Every date-time column shares GridDateTimeFormat and a width of 130.
    return col(field, caption, GridDateTimeFormat, 130);
}

} // namespace

const GridLayout& activeSessions()
{
    // A function-local static: it is initialised once on the first call, that initialisation is
    // thread-safe in C++11 and later, and it lives until the program ends, so the returned
    // reference stays valid.
    static const GridLayout layout = build({
        {QStringLiteral("Sessions"),
         {col("Score", "Session score", QStringLiteral("###,##0")),
          when("LastRequestStartTime", "Last request start"), col("SessionID", "Session", {}, 56),
          col("BlockedBySessionID", "Blocked by", {}, 64),
          col("percent_complete", "% Complete", QStringLiteral("###,##0.00"), 72),
          col("WaitType", "Wait type"), col("Command", "Command")}},
        {QStringLiteral("Database, Wait and SQL"),
         {col("DatabaseName", "Database"), col("WaitTime", "Wait time"), col("ElapsedTime", "Elapsed time"),
          col("CPUTime", "CPU time"), col("wait_resource", "Wait resource"),
          col("BatchText", "Batch Text", {}, 220), col("StatementText", "Running Text", {}, 220)}},
        {QStringLiteral("Connection"),
         {when("LoginTime", "Login time"), col("LoginName", "Login"), col("HostName", "Host"),
          col("NetAddress", "Net address"), col("ClientInterfaceName", "Client interface"),
          col("ProgramName", "Application", {}, 160)}},
        {QStringLiteral("Resource Usage"),
         {col("TotalPhysicalIOMB", "Total physical I/O (mb)"), col("MemoryUseKB", "Memory used (kb)"),
          col("GrantedQueryMemoryKB", "Granted query memory (kb)"), col("Reads", "Reads (#)"),
          col("Writes", "Writes (#)"), col("LogicalReads", "Logical reads (#)"),
          col("PendingIOCount", "Pending I/O (#)"), col("RowCount", "Row (#)")}},
        {QStringLiteral("Transaction"),
         {when("TransactionBeginTime", "Transaction begin"), col("TransactionStatus", "Transaction status"),
          col("TransactionIsolationLevel", "Transaction isolation level"),
          col("IsUserTransaction", "User transaction?"), col("TransactionType", "Transaction type"),
          col("TransactionState", "Transaction state", {}, 220), col("EnlistCount", "Enlist transaction (#)"),
          col("OpenTransactions", "Open Transactions (#)"), col("OpenResultsets", "Open resultsets (#)")}},
    });
    return layout;
}

const GridLayout& allSessions()
{
    // Built the same way as activeSessions: once, on first use, then shared by reference.
    static const GridLayout layout = build({
        {QStringLiteral("Sessions"),
         {col("SessionID", "Session", {}, 56), col("UserProcess", "Process type"),
          col("Database", "Database"), col("TaskState", "Task state"), col("Command", "Command"),
          col("WaitTimeMS", "Wait time"), col("WaitType", "Wait type"),
          col("BlockedBy", "Blocked by", {}, 64)}},
        {QStringLiteral("Connection"),
         {col("Login", "Login"), when("LoginTime", "Login time"),
          when("LastRequestStartTime", "Last request start"), col("HostName", "Host"),
          col("NetAddress", "Net address"), col("Program", "Application", {}, 160)}},
        {QStringLiteral("Resource used"),
         {col("TotalCPUMS", "Total CPU"), col("OpenResultSets", "Open result sets (#)"),
          col("OpenTransactions", "Open transactions (#)"), col("WaitResource", "Wait resource", {}, 200),
          col("TotalPhysicalIOMB", "Total physica l/IO (mb)"), col("MemoryUseKB", "Memory use (kb)")}},
    });
    return layout;
}

const GridLayout& blocking()
{
    // The blocked_spid, blocking_spid and blocking_duration_ms fields here are the ones
    // BlockingTree reads to build its chains and wait times.
    static const GridLayout layout = build({
        {QStringLiteral("Blocking Information"),
         {when("collection_time", "Collection time"), when("blocking_start_time", "Start time"),
          col("blocking_duration_ms", "Duration (ms)", QStringLiteral("###,##0")),
          col("blocking_duration_hms", "duration(hms)"), col("blocked_spid", "Blocked spid", {}, 80),
          col("blocking_spid", "Blocking spid", {}, 92), col("BlockedReqCommand", "Blked cmd"),
          col("wait_type", "Wait type"), col("blocked_resource", "Blocked resource", {}, 160),
          col("blocked_sql_text", "Blocked sql", {}, 220),
          col("blocking_sql_text", "Blocking sql", {}, 220)}},
        {QStringLiteral("Blocked "),
         {col("blocked_db", "Blocked db"), col("blocked_app", "Blocked app", {}, 140),
          col("blocked_host", "Blocked host"), col("blocked_os_user", "Blocked os/user"),
          col("blocked_db_user", "Blocked db/user")}},
        {QStringLiteral("Blocking"),
         {col("blocking_db", "Blocking db"), col("blocking_app", "Blocking app", {}, 140),
          col("blocking_host", "Blocking host"), col("blocking_os_user", "Blocking os/user"),
          col("blocking_db_user", "Blocking db/user")}},
    });
    return layout;
}

} // namespace SessionColumns
