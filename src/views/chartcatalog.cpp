/*
 * Builds the table of live chart pages once and answers lookups on it. build() appends the pages
 * in tab order. Each entry names the table its charts read, the charts column by column, the
 * splitters between columns with their default positions, and the page's colour. pages() keeps
 * that list in a static that lasts for the whole program, page() finds one entry by id, and
 * chartsInRefreshOrder() turns a page's columns into the flat order a refresh draws in.
 */
#include "views/chartcatalog.h"

#include <algorithm>

namespace ChartCatalog {

namespace {

// Each Page is filled in declaration order: id, source, columns, splitter name and position, inner
// splitter name and position, colour. A page with one column passes an empty splitter and position
// 0, and ChartPage then lays its single stack out without a column splitter.
QList<Page> build()
{
    QList<Page> out;
    // clang-format off
    out.append({PageId::Glance, Source::Samples, {
        {{"DBChart101", "SQL CPU (%)", "SQLCPUUsage"},
         {"DBChart102", "Batch Requests/Sec", "BatchRequestsPerSec"},
         {"DBChart103", "Transactions/Sec", "TransactionsSec"},
         {"DBChart104", "Lock Requests/Sec", "LockRequestsSec"},
         {"DBChart105", "Page Splits/Sec", "PageSplitsPerSec"}},
        {{"DBChart106", "I/O Response (ms)", "IOResponseTimeMS"},
         {"DBChart107", "Session Running (#)", "SessionRunning"},
         {"DBChart108", "Waiting Tasks (#)", "WaitingTasks"},
         {"DBChart109", "Processes Blocked (#)", "ProcessesBlocked"},
         {"DBChart110", "Network I/O Waits (ms)", "NetworkIOwaitsMS"},
         {"DBChart111", "Signal Wait (%)", "pctSignalWait"}}},
        "RzSplitterS01", 600, {}, 0, QColor(0x2f, 0x74, 0xd0)});
    // The position on screen and the chart number need not match: DBChart209 sits at the top of
    // the second column and DBChart206 fourth. The refresh follows the numbers, so moving an entry
    // here changes only where the chart is shown.
    out.append({PageId::IoAndMemory, Source::Samples, {
        {{"DBChart201", "MB/Sec Read", "MBSecRead"},
         {"DBChart202", "MB/Sec Written", "MBSecWritten"},
         {"DBChart203", "Page Reads/Sec", "PageReadsSec"},
         {"DBChart204", "Page Writes/Sec", "PageWritesSec"},
         {"DBChart205", "Page Lookups/Sec", "PageLookupsSec"}},
        {{"DBChart209", "Read Ahead Pages/Sec", "ReadAheadPagesSec"},
         {"DBChart207", "Checkpoints Pages/Sec", "CheckPointsPagesPerSec"},
         {"DBChart208", "Lazy Writes/Sec", "LazyWritesPerSec"},
         {"DBChart206", "Log Flushes/Sec", "Log_Flushes_sec"},
         {"DBChart210", "Memory Grants Pending", "Memory_Grants_Pending"},
         {"DBChart211", "Free list stalls/Sec", "Free_list_stalls_sec"}}},
        "RzSplitterS02", 600, {}, 0, QColor(0x0b, 0x93, 0x9b)});
    out.append({PageId::PageAndLock, Source::Samples, {
        {{"DBChart301", "Index Searches/Sec", "IndexSearchesSec"},
         {"DBChart302", "Full Scans/Sec", "FullScansSec"},
         {"DBChart303", "Pages Allocated/Sec", "Pages_Allocated_sec"},
         {"DBChart304", "Page Deallocations/Sec", "Page_Deallocations_sec"},
         {"DBChart305", "Latch Waits/Sec", "Latch_Waits_sec"}},
        {{"DBChart306", "Page compression attempts/Sec", "Page_compression_attempts_sec"},
         {"DBChart307", "Pages compressed/Sec", "Pages_compressed_sec"},
         {"DBChart308", "Page I/O Latch Waits (ms)", "PageIOLatchWaitsMS"},
         {"DBChart309", "Page Latch Waits (ms)", "PageLatchWaitsMS"},
         {"DBChart310", "Lock Timeouts/Sec", "LockTimeoutsSec"},
         {"DBChart311", "Lock Waits/Sec", "LockWaitsSec"}}},
        "RzSplitterS03", 600, {}, 0, QColor(0x6a, 0x55, 0xc9)});
    out.append({PageId::CacheHit, Source::Samples, {
        {{"DBChart401", "Buffer Cache Hit Ratio", "BufferCacheHitRatio"},
         {"DBChart402", "Plan Cache Hit Ratio", "PlanCacheHitRatio"},
         {"DBChart403", "Object Plan Cache Hit Ratio", "ObjectPlanCacheHitRatio"},
         {"DBChart404", "SQL Plan Cache Hit Ratio", "SQLPlanCacheHitRatio"},
         {"DBChart405", "Log write waits (ms)", "Log_write_waits"}},
        {{"DBChart406", "Page Life Expectancy (min)", "PageLifeExpectancy"},
         {"DBChart407", "Session Count (user)", "SessionCountUser"},
         {"DBChart408", "Session Count (system)", "SessionCountSystem"},
         {"DBChart409", "Connection Memory (kb)", "ConnectionMemoryKB"},
         {"DBChart410", "Lock Memory (kb)", "LockMemoryKB"},
         {"DBChart411", "Optimizer Memory (kb)", "OptimizerMemoryKB"}}},
        "RzSplitterS04", 600, {}, 0, QColor(0x2e, 0x9e, 0x5b)});
    // DBChart805 comes last in its column, after 806 to 808, but still ahead of them in refresh
    // order.
    out.append({PageId::Tempdb, Source::Samples, {
        {{"DBChart801", "Errors/Sec", "Errors_sec"},
         {"DBChart802", "Free Space in tempdb (mb)", "Free_Space_in_tempdb_MB"},
         {"DBChart803", "Work Tables Created/Sec", "WorkTablesCreatedSec"},
         {"DBChart804", "Work Files Created/Sec", "WorkFilesCreatedSec"}},
        {{"DBChart806", "tempdb I/O Response (ms)", "tempdbIOResponseMS"},
         {"DBChart807", "tempdb I/O MB/Sec", "tempdbIOMBPerSec"},
         {"DBChart808", "Active Temp Tables (#)", "ActiveTempTables"},
         {"DBChart805", "Temp Tables Creation Rate/Sec", "Temp_Tables_Creation_Rate"}}},
        "RzSplitterS06", 600, {}, 0, QColor(0xdd, 0x7a, 0x26)});
    // This page has only one column, so it has no splitter; the empty name and the 0 position are
    // never used.
    out.append({PageId::Parameterization, Source::Samples, {
        {{"DBChart901", "Forced Parameterizations/Sec", "Forced_Parameterizations_sec"},
         {"DBChart902", "Auto-Param Attempts/Sec", "Auto_Param_Attempts_sec"},
         {"DBChart903", "Failed Auto-Params/Sec", "Failed_Auto_Params_sec"},
         {"DBChart904", "Compilations/Sec", "CompilationsPerSec"},
         {"DBChart905", "Re-Compilations/Sec", "ReCompilationsPerSec"}}},
        {}, 0, {}, 0, QColor(0xc4, 0x45, 0x7c)});
    out.append({PageId::Mirroring, Source::Samples, {
        {{"DBChart501", "Send/Receive Ack Time (ms)", "SendReceiveAckTimeMS"},
         {"DBChart502", "Log KB Sent/Sec", "LogKBSentSec"},
         {"DBChart503", "KB Sent/Sec", "KBSentSec"},
         {"DBChart504", "KB Received/Sec", "KBReceivedSec"}},
        {{"DBChart505", "Transaction Delay (ms)", "TransactionDelay"},
         {"DBChart506", "Log Send Queue (kb)", "LogSendQueueKB"},
         {"DBChart507", "Redo Queue (kb)", "RedoQueueKB"}}},
        "RzSplitterS05", 600, {}, 0, QColor(0x1f, 0x8f, 0xc4)});
    // This is also a one-column page, like Parameterization, so it has no splitter.
    out.append({PageId::AlwaysOn, Source::Samples, {
        {{"DBChart601", "KB Sent to Transport/Sec", "KB_Sent_to_TransportSec"},
         {"DBChart602", "KB Sent to Replica/Sec", "KB_Sent_to_ReplicaSec"},
         {"DBChart603", "KB Received from Replica/Sec", "KB_Received_from_ReplicaSec"},
         {"DBChart604", "Flow Control (ms/sec)", "Flow_Control_Time_ms_Per_Sec"},
         {"DBChart605", "Flow Control/Sec", "Flow_ControlSec"}}},
        {}, 0, {}, 0, QColor(0x9a, 0x6b, 0x2f)});
    // This is the only page read from the waits table and the only one with three columns. The
    // first splitter holds the first column 300 px from the left. The inner splitter, inside the
    // right-hand pane, holds the second column 290 px from its own left edge.
    out.append({PageId::WaitGraph, Source::Waits, {
        {{"DBChart701", "Avg Waiting Tasks (#)", "AvgWaitingTask"},
         {"DBChart702", "Buffer I/O", "BufferIO"},
         {"DBChart703", "Buffer Latch", "BufferLatch"},
         {"DBChart704", "Latch", "Latch"},
         {"DBChart705", "Lock", "Lock"}},
        {{"DBChart706", "Logging", "Logging"},
         {"DBChart707", "Memory", "Memory"},
         {"DBChart708", "Compilation", "Compilation"},
         {"DBChart709", "Transaction", "Transaction"},
         {"DBChart710", "Network I/O", "NetworkIO"}},
        {{"DBChart711", "Parallelism", "Parallelism"},
         {"DBChart712", "Backup", "Backup"},
         {"DBChart713", "SQLCLR", "SQLCLR"},
         {"DBChart714", "User Waits", "UserWaits"},
         {"DBChart715", "FullText Search", "FullTextSearch"}}},
        "RzSplitterW01", 300, "RzSplitterW02", 290, QColor(0xd2, 0x4d, 0x43)});
    // clang-format on
    return out;
}

} // namespace

const QList<Page>& pages()
{
    // The static is initialised on the first call and lives until the program ends. That is why
    // page() can return pointers into it, and why callers may keep the reference that pages()
    // returns.
    static const QList<Page> all = build();
    return all;
}

const Page* page(PageId id)
{
    // This is a linear scan over a handful of entries, and the first page with the id wins. An id
    // with no entry here, such as a page without time-series charts, falls through to nullptr.
    for (const Page& p : pages())
        if (p.id == id)
            return &p;
    return nullptr;
}

QList<Chart> chartsInRefreshOrder(const Page& page)
{
    QList<Chart> out;
    // This concatenates the columns left to right, each top to bottom, before sorting. The order
    // only matters for equal names, and no two charts here share a name.
    for (const QList<Chart>& column : page.columns)
        out.append(column);
    // "DBChart101" < "DBChart111": the numbers all have three digits.
    std::sort(out.begin(), out.end(), [](const Chart& a, const Chart& b) { return a.name < b.name; });
    // The result is a new list, so sorting it never reorders page.columns. ChartPage pairs this
    // order index by index with each chart's field.
    return out;
}

} // namespace ChartCatalog
