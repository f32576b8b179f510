/*
 * Defines the performance-sample schema as one constant array of 71 SchemaColumn entries and hands
 * it out as a span, by index or by name. Each entry's position is its column index wherever the
 * schema is used, so the constants in sampleschema.h depend on it: SQLInstance is 0,
 * collection_time is 1, and FirstReplicaColumn to LastReplicaColumn select LogSendQueueKB (40)
 * through Flow_ControlSec (51). In this table Float columns are declared FLOAT, Int32 and Int64
 * columns INTEGER, the text column VARCHAR(50) and the time column DATETIME. Every required column
 * is NotNull except tempdbIOMBPerSec and tempdbIOResponseMS (DeclaredNull), and every optional
 * column is Nullable.
 */
#include "sampling/sampleschema.h"

#include <array>

namespace {

using K = FieldKind;
using N = NullRule;
// Display format given to the per-second counter columns, such as PageReadsSec,
// BatchRequestsPerSec and PageSplitsPerSec, and to ActiveTempTables. Columns with no format carry
// an empty string instead, and collection_time has its own time format.
constexpr const char* Rate = "###,##0";
// The second display format, used by SQLCPUUsage and by ConnectionMemoryKB, LockMemoryKB,
// OptimizerMemoryKB and Free_Space_in_tempdb_MB. All of these except SQLCPUUsage are Int64
// columns.
constexpr const char* Dec = "###,##0.00";

// clang-format off
constexpr std::array<SchemaColumn, SampleSchema::ColumnCount> Columns{{
    {"SQLInstance",                  "varchar(50)",    K::Text,     50, false, "", "",              "VARCHAR(50)", N::Nullable},
    {"collection_time",              "datetime",       K::DateTime,  0, false, "", "hh:nn:ss AM/PM", "DATETIME",    N::Nullable},
    {"SQLCPUUsage",                  "numeric(7, 2)",  K::Float,     7, false, "SQL CPU (%)", Dec,   "FLOAT",       N::Nullable},
    {"pctSignalWait",                "numeric(5, 2)",  K::Float,     5, false, "", "",              "FLOAT",       N::Nullable},
    {"MBSecRead",                    "numeric(28, 2)", K::Float,     0, true,  "", "",              "FLOAT",       N::NotNull},
    {"MBSecWritten",                 "numeric(28, 2)", K::Float,     0, true,  "", "",              "FLOAT",       N::NotNull},
    {"IOResponseTimeMS",             "int",            K::Int32,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"PageReadsSec",                 "bigint",         K::Int64,     0, true,  "", Rate,           "INTEGER",     N::NotNull},
    {"PageWritesSec",                "bigint",         K::Int64,     0, true,  "", Rate,           "INTEGER",     N::NotNull},
    {"FullScansSec",                 "bigint",         K::Int64,     0, true,  "", Rate,           "INTEGER",     N::NotNull},
    {"IndexSearchesSec",             "bigint",         K::Int64,     0, true,  "", Rate,           "INTEGER",     N::NotNull},
    {"TransactionsSec",              "bigint",         K::Int64,     0, true,  "", Rate,           "INTEGER",     N::NotNull},
    {"LockRequestsSec",              "bigint",         K::Int64,     0, true,  "", Rate,           "INTEGER",     N::NotNull},
    {"LockTimeoutsSec",              "bigint",         K::Int64,     0, true,  "", Rate,           "INTEGER",     N::NotNull},
    {"LockWaitsSec",                 "bigint",         K::Int64,     0, true,  "", Rate,           "INTEGER",     N::NotNull},
    {"ReadAheadPagesSec",            "bigint",         K::Int64,     0, true,  "", Rate,           "INTEGER",     N::NotNull},
    {"PageLookupsSec",               "bigint",         K::Int64,     0, true,  "", Rate,           "INTEGER",     N::NotNull},
    {"NetworkIOwaitsMS",             "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"PageIOLatchWaitsMS",           "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"PageLatchWaitsMS",             "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"WorkFilesCreatedSec",          "bigint",         K::Int64,     0, true,  "", Rate,           "INTEGER",     N::NotNull},
    {"WorkTablesCreatedSec",         "bigint",         K::Int64,     0, true,  "", Rate,           "INTEGER",     N::NotNull},
    {"BatchRequestsPerSec",          "bigint",         K::Int64,     0, true,  "", Rate,           "INTEGER",     N::NotNull},
    {"CompilationsPerSec",           "bigint",         K::Int64,     0, true,  "", Rate,           "INTEGER",     N::NotNull},
    {"ReCompilationsPerSec",         "bigint",         K::Int64,     0, true,  "", Rate,           "INTEGER",     N::NotNull},
    {"PageSplitsPerSec",             "bigint",         K::Int64,     0, true,  "", Rate,           "INTEGER",     N::NotNull},
    {"ProcessesBlocked",             "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"LazyWritesPerSec",             "bigint",         K::Int64,     0, true,  "", Rate,           "INTEGER",     N::NotNull},
    {"CheckPointsPagesPerSec",       "bigint",         K::Int64,     0, true,  "", Rate,           "INTEGER",     N::NotNull},
    {"PageLifeExpectancy",           "numeric(15, 2)", K::Float,     0, false, "", "",              "FLOAT",       N::Nullable},
    {"SessionCountSystem",           "int",            K::Int32,     0, false, "", "",              "INTEGER",     N::Nullable},
    {"SessionCountUser",             "int",            K::Int32,     0, false, "", "",              "INTEGER",     N::Nullable},
    {"SessionRunning",               "int",            K::Int32,     0, false, "", "",              "INTEGER",     N::Nullable},
    {"BufferCacheHitRatio",          "numeric(15, 2)", K::Float,     0, false, "", "",              "FLOAT",       N::Nullable},
    {"PlanCacheHitRatio",            "numeric(15, 2)", K::Float,     0, false, "", "",              "FLOAT",       N::Nullable},
    {"ObjectPlanCacheHitRatio",      "numeric(15, 2)", K::Float,     0, false, "", "",              "FLOAT",       N::Nullable},
    {"SQLPlanCacheHitRatio",         "numeric(15, 2)", K::Float,     0, false, "", "",              "FLOAT",       N::Nullable},
    {"ConnectionMemoryKB",           "bigint",         K::Int64,     0, true,  "", Dec,            "INTEGER",     N::NotNull},
    {"LockMemoryKB",                 "bigint",         K::Int64,     0, true,  "", Dec,            "INTEGER",     N::NotNull},
    {"OptimizerMemoryKB",            "bigint",         K::Int64,     0, true,  "", Dec,            "INTEGER",     N::NotNull},
    {"LogSendQueueKB",               "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"RedoQueueKB",                  "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"LogKBSentSec",                 "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"TransactionDelay",             "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"SendReceiveAckTimeMS",         "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"KBSentSec",                    "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"KBReceivedSec",                "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"KB_Sent_to_ReplicaSec",        "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"KB_Received_from_ReplicaSec",  "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"KB_Sent_to_TransportSec",      "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"Flow_Control_Time_ms_Per_Sec", "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"Flow_ControlSec",              "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"ActiveTempTables",             "bigint",         K::Int64,     0, true,  "Active Temp Tables (#)", Rate, "INTEGER", N::NotNull},
    {"Log_write_waits",              "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"Free_Space_in_tempdb_MB",      "bigint",         K::Int64,     0, true,  "", Dec,            "INTEGER",     N::NotNull},
    {"WaitingTasks",                 "int",            K::Int32,     0, false, "", "",              "INTEGER",     N::Nullable},
    {"tempdbIOMBPerSec",             "numeric(28, 2)", K::Float,     0, true,  "tempdb I/O MB/Sec", "", "FLOAT",  N::DeclaredNull},
    {"tempdbIOResponseMS",           "int",            K::Int32,     0, true,  "tempdb I/O Response (ms)", "", "INTEGER", N::DeclaredNull},
    {"Temp_Tables_Creation_Rate",    "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"Free_list_stalls_sec",         "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"Memory_Grants_Pending",        "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"Pages_Allocated_sec",          "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"Page_Deallocations_sec",       "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"Log_Flushes_sec",              "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"Forced_Parameterizations_sec", "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"Page_compression_attempts_sec","bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"Pages_compressed_sec",         "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"Errors_sec",                   "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"Latch_Waits_sec",              "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"Failed_Auto_Params_sec",       "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
    {"Auto_Param_Attempts_sec",      "bigint",         K::Int64,     0, true,  "", "",              "INTEGER",     N::NotNull},
}};
// clang-format on

} // namespace

// A linear scan shared by the sample schema, the wait schema and MemTable::columnIndex. It returns
// the first match, so if two names differed only in case the second could never be found. Example:
// "COLLECTION_TIME" gives 1 over the sample columns and 0 over the wait columns.
int indexOfColumn(std::span<const SchemaColumn> columns, QStringView name)
{
    // Each stored name is a Latin-1 C string, so it is wrapped as QLatin1String and compared with
    // Qt::CaseInsensitive without building a QString for every column.
    for (size_t i = 0; i < columns.size(); ++i)
        if (name.compare(QLatin1String(columns[i].name), Qt::CaseInsensitive) == 0)
            return int(i);
    // -1 is also the not-found result of SampleSchema::indexOf, WaitSchema::indexOf and
    // MemTable::columnIndex, which all pass this value on unchanged.
    return -1;
}

namespace SampleSchema {

// The span views the static array, so it stays valid for the whole run and never copies the 71
// entries. Callers that read it by position depend on the array's order, and inserting a column
// shifts every later index, the replica range included.
std::span<const SchemaColumn> columns()
{
    return Columns;
}

// std::array::at checks the bound. A negative index becomes a huge size_t after the cast and, like
// any index of 71 or more, throws std::out_of_range instead of reading past the array.
const SchemaColumn& column(int index)
{
    return Columns.at(size_t(index));
}

// Looks only at this schema's names; for example, indexOf(u"sqlcpuusage") gives 2.
int indexOf(QStringView name)
{
    return indexOfColumn(Columns, name);
}

} // namespace SampleSchema
