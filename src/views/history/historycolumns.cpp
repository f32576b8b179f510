/*
 * Builds the column lists of the two history grids from static tables of caption, field and
 * format. build turns each entry into a GridColumn in table order and maps the "*" format marker
 * to timeFormat(). It sets each width from the caption measured in a bold font, widened for times
 * and instance names. daily and summary each build and measure a new list on every call.
 */
#include "views/history/historycolumns.h"

#include <QFont>
#include <QFontMetrics>

namespace HistoryColumns {

namespace {

// One grid column as text literals: the header caption, the result field the column binds to by
// name, and a display format. A format of "*" stands for timeFormat(), and an empty string for
// none.
struct Caption {
    const char* caption;
    const char* field;
    const char* format;
};

// clang-format off
const Caption Daily[] = {
    {"SQL Instance", "SQLInstance", ""},
    {"Collection Time", "collection_time", "*"},
    {"SQL CPU (%)", "SQLCPUUsage", ""},
    {"Signal Wait (%)", "pctSignalWait", ""},
    {"MB/Sec Read", "MBSecRead", ""},
    {"MB/Sec Written", "MBSecWritten", ""},
    {"I/O Response (ms)", "IOResponseTimeMS", ""},
    {"tempdb I/O MB/Sec", "tempdbIOMBPerSec", ""},
    {"tempdb I/O Response (ms)", "tempdbIOResponseMS", ""},
    {"Page Reads/Sec", "PageReadsSec", ""},
    {"Page Writes/Sec", "PageWritesSec", ""},
    {"Full Scans/Sec", "FullScansSec", ""},
    {"Index Searches/Sec", "IndexSearchesSec", ""},
    {"Transactions/Sec", "TransactionsSec", ""},
    {"Lock Requests/Sec", "LockRequestsSec", ""},
    {"Lock Timeouts/Sec", "LockTimeoutsSec", ""},
    {"Lock Waits/Sec", "LockWaitsSec", ""},
    {"Read Ahead Pages/Sec", "ReadAheadPagesSec", ""},
    {"Page Lookups/Sec", "PageLookupsSec", ""},
    {"Network I/O waits (ms)", "NetworkIOwaitsMS", ""},
    {"Page I/O Latch Waits (ms)", "PageIOLatchWaitsMS", ""},
    {"Page Latch Waits (ms)", "PageLatchWaitsMS", ""},
    {"Work Files Created/Sec", "WorkFilesCreatedSec", ""},
    {"Work Tables Created/Sec", "WorkTablesCreatedSec", ""},
    {"Batch Requests/Sec", "BatchRequestsPerSec", ""},
    {"Compilations/Sec", "CompilationsPerSec", ""},
    {"Re-Compilations/Sec", "ReCompilationsPerSec", ""},
    {"Page Splits/Sec", "PageSplitsPerSec", ""},
    {"Processes Blocked", "ProcessesBlocked", ""},
    {"Lazy Writes/Sec", "LazyWritesPerSec", ""},
    {"Checkpoints Pages/Sec", "CheckPointsPagesPerSec", ""},
    {"Page Life Expectancy(min)", "PageLifeExpectancy", ""},
    {"Session Count (system)", "SessionCountSystem", ""},
    {"Session Count (user)", "SessionCountUser", ""},
    {"Session Running", "SessionRunning", ""},
    {"Buffer Cache Hit Ratio", "BufferCacheHitRatio", ""},
    {"Plan Cache Hit Ratio", "PlanCacheHitRatio", ""},
    {"Object Plan Cache Hit Ratio", "ObjectPlanCacheHitRatio", ""},
    {"SQ LPlan Cache Hit Ratio", "SQLPlanCacheHitRatio", ""},
    {"Connection Memory (kb)", "ConnectionMemoryKB", ""},
    {"Lock Memory (kb)", "LockMemoryKB", ""},
    {"Optimizer Memory (kb)", "OptimizerMemoryKB", ""},
    {"Log Send Queue (kb)", "LogSendQueueKB", ""},
    {"Redo Queue (kb)", "RedoQueueKB", ""},
    {"Log KB Sent/Sec", "LogKBSentSec", ""},
    {"Transaction Delay (ms)", "TransactionDelay", ""},
    {"Send/Receive Ack Time (ms)", "SendReceiveAckTimeMS", ""},
    {"KB Sent/Sec", "KBSentSec", ""},
    {"KB Received/Sec", "KBReceivedSec", ""},
    {"KB Sent to Replica/Sec", "KB_Sent_to_ReplicaSec", ""},
    {"KB Received from Replica/Sec", "KB_Received_from_ReplicaSec", ""},
    {"KB Sent to Transport/Sec", "KB_Sent_to_TransportSec", ""},
    {"Flow Control Time (ms/Sec)", "Flow_Control_Time_ms_Per_Sec", ""},
    {"Flow Control/Sec", "Flow_ControlSec", ""},
    {"Log write waits (ms)", "Log_write_waits", ""},
    {"Free Space in tempdb (mb)", "Free_Space_in_tempdb_MB", ""},
    {"Waiting Tasks (#)", "WaitingTasks", ""},
    {"Active Temp Tables (#)", "ActiveTempTables", ""},
    {"Errors/Sec", "Errors_sec", ""},
    {"Latch Waits/Sec", "Latch_Waits_sec", ""},
    {"Forced Parameterizations/Sec", "Forced_Parameterizations_sec", ""},
    {"Free list stalls/Sec", "Free_list_stalls_sec", ""},
    {"Memory Grants Pending", "Memory_Grants_Pending", ""},
    {"Log Flushes/Sec", "Log_Flushes_sec", ""},
    {"Temp Tables Creation Rate/Sec", "Temp_Tables_Creation_Rate", ""},
    {"Page compression attempts/Sec", "Page_compression_attempts_sec", ""},
    {"Pages compressed/Sec", "Pages_compressed_sec", ""},
    {"Page Deallocations/Sec", "Page_Deallocations_sec", ""},
    {"Pages Allocated/Sec", "Pages_Allocated_sec", ""},
    {"Auto Param Attempts/Sec", "Auto_Param_Attempts_sec", ""},
    {"Failed Auto Params/Sec", "Failed_Auto_Params_sec", ""},
};

// Each field is written as an aggregate expression, and the column binds to a result field of
// exactly that name. The final all-empty entry becomes a blank column bound to no field.
const Caption Summary[] = {
    {"Collection Time", "collection_time", "*"},
    {"Avg SQL CPU (%)", "AVG(SQLCPUUsage)", "###,##0.00"},
    {"Avg Waiting Tasks", "AVG(WaitingTasks)", "###,##0"},
    {"Avg MB/Sec Read", "AVG(MBSecRead)", "###,##0.00"},
    {"Avg MB/Sec Written", "AVG(MBSecWritten)", "###,##0.00"},
    {"Avg I/O Response (ms)", "AVG(IOResponseTimeMS)", "###,##0.00"},
    {"Avg Batch Requests/Sec", "AVG(BatchRequestsPerSec)", "###,##0.00"},
    {"Avg Full Scans/Sec", "AVG(FullScansSec)", "###,##0.00"},
    {"Avg Index Searches/Sec", "AVG(IndexSearchesSec)", "###,##0.00"},
    {"Avg Transactions/Sec", "AVG(TransactionsSec)", "###,##0.00"},
    {"Avg Lock Requests/Sec", "AVG(LockRequestsSec)", "###,##0.00"},
    {"Avg Page Splits/Sec", "AVG(PageSplitsPerSec)", "###,##0.00"},
    {"Avg Network I/O waits (ms)", "AVG(NetworkIOwaitsMS)", "###,##0.00"},
    {"Avg Page I/O Latch Waits (ms)", "AVG(PageIOLatchWaitsMS)", "###,##0.00"},
    {"Avg Page Latch Waits (ms)", "AVG(PageLatchWaitsMS)", "###,##0.00"},
    {"Avg Checkpoints Pages/Sec", "AVG(CheckPointsPagesPerSec)", "###,##0.00"},
    {"Avg Running Sessions", "AVG(SessionRunning)", "###,##0"},
    {"Avg Log KB Sent/Sec", "AVG(LogKBSentSec)", "###,##0.00"},
    {"Avg KB Sent to Transport/Sec", "AVG(KB_Sent_to_TransportSec)", "###,##0.00"},
    {"", "", ""},
};
// clang-format on

template <size_t N> QList<GridColumn> build(const Caption (&captions)[N])
{
    // Measuring in bold gives widths that also hold a caption drawn bold.
    QFont bold;
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    QList<GridColumn> columns;
    // The template's N lets the range-for walk the whole array without a separate count.
    for (const Caption& c : captions) {
        GridColumn g;
        g.field = QLatin1String(c.field);
        g.caption = QLatin1String(c.caption);
        // qstrcmp compares the text, since two equal literals need not share an address.
        g.format = qstrcmp(c.format, "*") == 0 ? timeFormat() : QLatin1String(c.format);
        // Wide enough for the caption; times and names get room for their values.
        g.width = std::max(64, metrics.horizontalAdvance(g.caption) + 18);
        if (g.field == QLatin1String("collection_time"))
            g.width =
                std::max(g.width, metrics.horizontalAdvance(QStringLiteral("2025-01-01 12:00:00 PM")) + 12);
        if (g.field == QLatin1String("SQLInstance"))
            g.width = std::max(g.width, 140);
        if (g.field.isEmpty())
            g.width = 40;
        columns.append(g);
    }
    return columns;
}

} // namespace

QString timeFormat()
{
    // Every "*" entry gets this format, so changing it changes the time column of both grids.
    return QStringLiteral("yyyy-mm-dd hh:nn:ss AM/PM");
}

QList<GridColumn> daily()
{
    return build(Daily);
}

QList<GridColumn> summary()
{
    // The result includes the trailing blank column.
    return build(Summary);
}

} // namespace HistoryColumns
