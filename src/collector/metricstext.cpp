/*
 * Builds the /metrics text from the collector's per-instance states. A fixed table maps sample
 * columns to gauge names, help texts and unit scales. render() writes the up and last-sample
 * families, then one family per table entry whose column exists in the sample schema and has a
 * numeric value for at least one instance. After those come the waiting-task and wait-category
 * families taken from each wait row. Gauge and wait families with no values are left out entirely.
 * Every value line carries the escaped instance label.
 */
#include "collector/metricstext.h"

#include "sampling/sampleschema.h"
#include "sampling/waitschema.h"

#include <array>
#include <cmath>
#include <optional>

namespace {

// One gauge from one column of the sample; the value is multiplied by scale to reach the
// base unit (percent to ratio, milliseconds to seconds, KB and MB to bytes).
struct Gauge {
    // The column name as the sample schema knows it; it is looked up at each render, and an entry
    // whose column is not in the schema is skipped.
    const char* column;
    // The metric name without the tolvane_ prefix, which render() adds.
    const char* name;
    // The factor from the column's unit to the base unit; for example, 250 in the MBSecRead column
    // becomes 250 × 1048576 = 262144000 bytes per second.
    double scale;
    const char* help;
};

// Percent to ratio: a CPU usage of 37 becomes 0.37.
constexpr double Percent = 0.01;
// Milliseconds to seconds: 12 ms becomes 0.012.
constexpr double Ms = 0.001;
// Binary multiples: Kb is 1024 bytes and Mb is 1024 × 1024 = 1048576 bytes.
constexpr double Kb = 1024;
constexpr double Mb = 1024 * 1024;

// clang-format off
constexpr std::array Gauges{
    Gauge{"SQLCPUUsage", "cpu_usage_ratio", Percent, "Share of the machine's CPU used by SQL Server."},
    Gauge{"pctSignalWait", "signal_wait_ratio", Percent, "Share of wait time spent waiting for a CPU (signal wait)."},
    Gauge{"MBSecRead", "read_bytes_per_second", Mb, "Bytes read from database files per second."},
    Gauge{"MBSecWritten", "written_bytes_per_second", Mb, "Bytes written to database files per second."},
    Gauge{"IOResponseTimeMS", "io_response_seconds", Ms, "Average I/O response time of database files."},
    Gauge{"PageReadsSec", "page_reads_per_second", 1, "Physical page reads per second."},
    Gauge{"PageWritesSec", "page_writes_per_second", 1, "Physical page writes per second."},
    Gauge{"FullScansSec", "full_scans_per_second", 1, "Full scans per second."},
    Gauge{"IndexSearchesSec", "index_searches_per_second", 1, "Index searches per second."},
    Gauge{"TransactionsSec", "transactions_per_second", 1, "Transactions per second."},
    Gauge{"LockRequestsSec", "lock_requests_per_second", 1, "Lock requests per second."},
    Gauge{"LockTimeoutsSec", "lock_timeouts_per_second", 1, "Lock timeouts per second."},
    Gauge{"LockWaitsSec", "lock_waits_per_second", 1, "Lock requests that waited, per second."},
    Gauge{"ReadAheadPagesSec", "read_ahead_pages_per_second", 1, "Pages read ahead per second."},
    Gauge{"PageLookupsSec", "page_lookups_per_second", 1, "Buffer pool page lookups per second."},
    Gauge{"NetworkIOwaitsMS", "network_io_wait_seconds", Ms, "Average network I/O wait."},
    Gauge{"PageIOLatchWaitsMS", "page_io_latch_wait_seconds", Ms, "Average page I/O latch wait."},
    Gauge{"PageLatchWaitsMS", "page_latch_wait_seconds", Ms, "Average page latch wait."},
    Gauge{"WorkFilesCreatedSec", "work_files_created_per_second", 1, "Work files created per second."},
    Gauge{"WorkTablesCreatedSec", "work_tables_created_per_second", 1, "Work tables created per second."},
    Gauge{"BatchRequestsPerSec", "batch_requests_per_second", 1, "Batch requests per second."},
    Gauge{"CompilationsPerSec", "compilations_per_second", 1, "SQL compilations per second."},
    Gauge{"ReCompilationsPerSec", "recompilations_per_second", 1, "SQL recompilations per second."},
    Gauge{"PageSplitsPerSec", "page_splits_per_second", 1, "Page splits per second."},
    Gauge{"ProcessesBlocked", "processes_blocked", 1, "Processes blocked now."},
    Gauge{"LazyWritesPerSec", "lazy_writes_per_second", 1, "Lazy writer writes per second."},
    Gauge{"CheckPointsPagesPerSec", "checkpoint_pages_per_second", 1, "Pages flushed by checkpoints per second."},
    Gauge{"PageLifeExpectancy", "page_life_expectancy_seconds", 60, "Page life expectancy."},
    Gauge{"SessionCountSystem", "system_sessions", 1, "System sessions."},
    Gauge{"SessionCountUser", "user_sessions", 1, "User sessions."},
    Gauge{"SessionRunning", "running_sessions", 1, "Sessions running a request."},
    Gauge{"BufferCacheHitRatio", "buffer_cache_hit_ratio", Percent, "Buffer cache hit ratio."},
    Gauge{"PlanCacheHitRatio", "plan_cache_hit_ratio", Percent, "Plan cache hit ratio."},
    Gauge{"ObjectPlanCacheHitRatio", "object_plan_cache_hit_ratio", Percent, "Object plan cache hit ratio."},
    Gauge{"SQLPlanCacheHitRatio", "sql_plan_cache_hit_ratio", Percent, "SQL plan cache hit ratio."},
    Gauge{"ConnectionMemoryKB", "connection_memory_bytes", Kb, "Memory used by connections."},
    Gauge{"LockMemoryKB", "lock_memory_bytes", Kb, "Memory used by locks."},
    Gauge{"OptimizerMemoryKB", "optimizer_memory_bytes", Kb, "Memory used by the query optimizer."},
    Gauge{"LogSendQueueKB", "log_send_queue_bytes", Kb, "Mirroring log send queue."},
    Gauge{"RedoQueueKB", "redo_queue_bytes", Kb, "Mirroring redo queue."},
    Gauge{"LogKBSentSec", "log_sent_bytes_per_second", Kb, "Mirroring log bytes sent per second."},
    Gauge{"TransactionDelay", "transaction_delay_seconds", Ms, "Mirroring transaction delay."},
    Gauge{"SendReceiveAckTimeMS", "send_receive_ack_seconds", Ms, "Mirroring send/receive acknowledgement time."},
    Gauge{"KBSentSec", "mirroring_sent_bytes_per_second", Kb, "Mirroring bytes sent per second."},
    Gauge{"KBReceivedSec", "mirroring_received_bytes_per_second", Kb, "Mirroring bytes received per second."},
    Gauge{"KB_Sent_to_ReplicaSec", "replica_sent_bytes_per_second", Kb, "Bytes sent to availability replicas per second."},
    Gauge{"KB_Received_from_ReplicaSec", "replica_received_bytes_per_second", Kb, "Bytes received from availability replicas per second."},
    Gauge{"KB_Sent_to_TransportSec", "transport_sent_bytes_per_second", Kb, "Bytes sent to the availability transport per second."},
    Gauge{"Flow_Control_Time_ms_Per_Sec", "flow_control_seconds_per_second", Ms, "Time in availability flow control per second."},
    Gauge{"Flow_ControlSec", "flow_control_per_second", 1, "Availability flow control events per second."},
    Gauge{"ActiveTempTables", "active_temp_tables", 1, "Active temporary tables."},
    Gauge{"Log_write_waits", "log_write_waits", 1, "Log write waits."},
    Gauge{"Free_Space_in_tempdb_MB", "tempdb_free_bytes", Mb, "Free space in tempdb."},
    Gauge{"WaitingTasks", "waiting_tasks", 1, "Tasks waiting now."},
    Gauge{"tempdbIOMBPerSec", "tempdb_io_bytes_per_second", Mb, "tempdb I/O per second."},
    Gauge{"tempdbIOResponseMS", "tempdb_io_response_seconds", Ms, "Average tempdb I/O response time."},
    Gauge{"Temp_Tables_Creation_Rate", "temp_tables_created_per_second", 1, "Temporary tables created per second."},
    Gauge{"Free_list_stalls_sec", "free_list_stalls_per_second", 1, "Free list stalls per second."},
    Gauge{"Memory_Grants_Pending", "memory_grants_pending", 1, "Memory grants pending."},
    Gauge{"Pages_Allocated_sec", "pages_allocated_per_second", 1, "Pages allocated per second."},
    Gauge{"Page_Deallocations_sec", "page_deallocations_per_second", 1, "Page deallocations per second."},
    Gauge{"Log_Flushes_sec", "log_flushes_per_second", 1, "Log flushes per second."},
    Gauge{"Forced_Parameterizations_sec", "forced_parameterizations_per_second", 1, "Forced parameterizations per second."},
    Gauge{"Page_compression_attempts_sec", "page_compression_attempts_per_second", 1, "Page compression attempts per second."},
    Gauge{"Pages_compressed_sec", "pages_compressed_per_second", 1, "Pages compressed per second."},
    Gauge{"Errors_sec", "errors_per_second", 1, "Errors per second."},
    Gauge{"Latch_Waits_sec", "latch_waits_per_second", 1, "Latch waits per second."},
    Gauge{"Failed_Auto_Params_sec", "failed_auto_params_per_second", 1, "Failed auto-parameterizations per second."},
    Gauge{"Auto_Param_Attempts_sec", "auto_param_attempts_per_second", 1, "Auto-parameterization attempts per second."},
};
// clang-format on

void family(QString& out, const QString& name, const char* help)
{
    // Every family is declared a gauge; %1 appears twice in the template, and arg fills both
    // places with the name.
    out += QStringLiteral("# HELP %1 %2\n# TYPE %1 gauge\n").arg(name, QLatin1String(help));
}

// Formats in 'g' style with up to 15 significant digits, so 0.37 prints as 0.37 and not 0.370000;
// infinities are spelled +Inf and -Inf as the exposition format writes them.
QString number(double value)
{
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("+Inf") : QStringLiteral("-Inf");
    return QString::number(value, 'g', 15);
}

// A value as a number, or nothing for NULL or text that is none.
std::optional<double> valueOf(const QVariant& value)
{
    // An invalid variant also covers an index past the end, since QList::value returns a default
    // QVariant there, so an empty sample or wait row yields no value.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const double v = value.toDouble(&ok);
    // A NaN that converts with ok set is also treated as no value, so no NaN line is ever written;
    // infinities pass through.
    if (!ok || std::isnan(v))
        return std::nullopt;
    return v;
}

// The label pair shared by every line; for example, an instance named a"b gives instance="a\"b".
QString instanceLabel(const MetricsText::InstanceState& s)
{
    return QStringLiteral("instance=\"%1\"").arg(MetricsText::escapeLabel(s.instance));
}

} // namespace

namespace MetricsText {

// Escapes label values as the exposition format requires: C:\x becomes C:\\x, and a line feed
// becomes the two characters \n.
QString escapeLabel(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'"')
            out += QStringLiteral("\\\"");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

// Within each family, instances appear in the order given.
QString render(const QList<InstanceState>& instances)
{
    QString out;
    // The up family header is written even with no instances, so every render carries at least
    // this HELP and TYPE pair.
    family(out, QStringLiteral("tolvane_up"),
           "Whether the instance is connected and its last sample succeeded.");
    for (const InstanceState& s : instances)
        out += QStringLiteral("tolvane_up{%1} %2\n")
                   .arg(instanceLabel(s), s.up ? QStringLiteral("1") : QStringLiteral("0"));

    family(out, QStringLiteral("tolvane_last_sample_timestamp_seconds"),
           "When the instance's latest sample arrived (Unix time).");
    for (const InstanceState& s : instances)
        if (s.sampledAt.isValid())
            out += QStringLiteral("tolvane_last_sample_timestamp_seconds{%1} %2\n")
                       .arg(instanceLabel(s), number(s.sampledAt.toMSecsSinceEpoch() / 1000.0));

    for (const Gauge& g : Gauges) {
        // Looking the column up by name keeps the table independent of column order; a name the
        // schema lacks gives -1, and that gauge is skipped.
        const int column = SampleSchema::indexOf(QString::fromLatin1(g.column));
        if (column < 0)
            continue;
        const QString name = QStringLiteral("tolvane_") + QLatin1String(g.name);
        // Lines are gathered first so that the HELP and TYPE header is written only when at least
        // one instance has a value for this column.
        QString lines;
        for (const InstanceState& s : instances)
            if (const std::optional<double> v = valueOf(s.sample.value(column)))
                lines += QStringLiteral("%1{%2} %3\n").arg(name, instanceLabel(s), number(*v * g.scale));
        if (lines.isEmpty())
            continue;
        family(out, name, g.help);
        out += lines;
    }

    // Both wait families are filled in one pass over the instances and emitted afterwards, so each
    // family's lines stay together in the output.
    QString waits;
    QString waiting;
    for (const InstanceState& s : instances) {
        // The average waiting tasks value is written unscaled.
        if (const std::optional<double> v = valueOf(s.waits.value(WaitSchema::indexOf(u"AvgWaitingTask"))))
            waiting +=
                QStringLiteral("tolvane_average_waiting_tasks{%1} %2\n").arg(instanceLabel(s), number(*v));
        // Every column from the first category up to the column count is a wait category; an empty
        // waits row gives only invalid variants and so no lines. Each value is scaled by Ms, so
        // 500 becomes 0.5 seconds per second.
        for (int c = WaitSchema::FirstCategory; c < WaitSchema::ColumnCount; ++c)
            if (const std::optional<double> v = valueOf(s.waits.value(c)))
                waits +=
                    QStringLiteral("tolvane_wait_seconds_per_second{%1,category=\"%2\"} %3\n")
                        .arg(instanceLabel(s), escapeLabel(WaitSchema::categoryName(c)), number(*v * Ms));
    }
    if (!waiting.isEmpty()) {
        family(out, QStringLiteral("tolvane_average_waiting_tasks"), "Average number of waiting tasks.");
        out += waiting;
    }
    if (!waits.isEmpty()) {
        family(out, QStringLiteral("tolvane_wait_seconds_per_second"),
               "Time spent waiting per second, by wait category.");
        out += waits;
    }
    return out;
}

} // namespace MetricsText
