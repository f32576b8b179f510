/*
 * Builds a synthetic SQLite history of performance samples for the benchmarks. Each instance gets
 * its own SampleMaker, which turns every Profile into a value between its idle and busy figures at
 * a load level. That load comes from a weekday curve plus a slow random drift and occasional
 * bursts, and noise is added on top. generate creates the file, its tables and the instance rows.
 * Then, in one transaction, it steps through time at the interval and has each maker fill a shared
 * row, which is bound to a prepared insert. A maker keeps its drift, burst and page life
 * expectancy between calls, so its fill calls must come in time order for these to run on
 * smoothly.
 */
#include "historygenerator.h"

#include "history/historyschema.h"
#include "sampling/sampleschema.h"
#include "settings/tolvaneerror.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace HistoryGenerator {

namespace {

// How a column moves with the load: idle value, value at full load, relative noise.
struct Profile {
    const char* name;
    double idle;
    // May be lower than idle (hit ratios, free tempdb space), so the value falls as the load
    // rises.
    double busy;
    // Applied as 1 + noise * N(0, 0.33), so noise 0.3 gives a spread of about 10% of the value.
    double noise;
    // Chance per sample that the column is written as a null; 0 means it never is.
    double nullChance = 0;
};

// clang-format off
const Profile Profiles[] = {
    {"SQLCPUUsage", 4, 78, 0.12, 0.0005},   {"pctSignalWait", 3, 14, 0.2},
    {"MBSecRead", 0.4, 48, 0.35},           {"MBSecWritten", 0.2, 14, 0.3},
    {"IOResponseTimeMS", 2, 11, 0.3},       {"PageReadsSec", 40, 5200, 0.35},
    {"PageWritesSec", 20, 1600, 0.3},       {"FullScansSec", 3, 160, 0.3},
    {"IndexSearchesSec", 400, 52000, 0.2},  {"TransactionsSec", 30, 2400, 0.15},
    {"LockRequestsSec", 800, 88000, 0.2},   {"LockTimeoutsSec", 0, 3, 0.8},
    {"LockWaitsSec", 0, 9, 0.8},            {"ReadAheadPagesSec", 10, 3100, 0.4},
    {"PageLookupsSec", 2000, 240000, 0.2},  {"NetworkIOwaitsMS", 2, 420, 0.4},
    {"PageIOLatchWaitsMS", 3, 900, 0.45},   {"PageLatchWaitsMS", 1, 260, 0.45},
    {"WorkFilesCreatedSec", 0, 14, 0.5},    {"WorkTablesCreatedSec", 1, 60, 0.4},
    {"BatchRequestsPerSec", 60, 4100, 0.15}, {"CompilationsPerSec", 4, 190, 0.25},
    {"ReCompilationsPerSec", 0, 12, 0.5},   {"PageSplitsPerSec", 2, 240, 0.35},
    {"LazyWritesPerSec", 0, 40, 0.6},       {"CheckPointsPagesPerSec", 0, 2100, 0.9},
    {"SessionCountSystem", 41, 44, 0.02},   {"SessionCountUser", 35, 420, 0.08},
    {"SessionRunning", 1, 26, 0.35},        {"BufferCacheHitRatio", 99.9, 99.2, 0.002},
    {"PlanCacheHitRatio", 96, 89, 0.01},    {"ObjectPlanCacheHitRatio", 98, 94, 0.01},
    {"SQLPlanCacheHitRatio", 84, 72, 0.02}, {"ConnectionMemoryKB", 9000, 46000, 0.05},
    {"LockMemoryKB", 6000, 31000, 0.08},    {"OptimizerMemoryKB", 2000, 14000, 0.2},
    {"LogSendQueueKB", 0, 180, 0.9},        {"RedoQueueKB", 0, 90, 0.9},
    {"LogKBSentSec", 10, 2600, 0.3},        {"TransactionDelay", 0, 40, 0.7},
    {"SendReceiveAckTimeMS", 1, 9, 0.4},    {"KBSentSec", 20, 3100, 0.3},
    {"KBReceivedSec", 5, 420, 0.3},         {"KB_Sent_to_ReplicaSec", 10, 2700, 0.3},
    {"KB_Received_from_ReplicaSec", 1, 60, 0.3}, {"KB_Sent_to_TransportSec", 12, 2900, 0.3},
    {"Flow_Control_Time_ms_Per_Sec", 0, 6, 0.9}, {"Flow_ControlSec", 0, 2, 0.9},
    {"ActiveTempTables", 60, 900, 0.1},     {"Log_write_waits", 0, 45, 0.6},
    {"Free_Space_in_tempdb_MB", 15800, 9100, 0.04}, {"WaitingTasks", 0, 24, 0.5, 0.01},
    {"tempdbIOMBPerSec", 0.1, 21, 0.4, 0.002}, {"tempdbIOResponseMS", 1, 7, 0.4, 0.002},
    {"Temp_Tables_Creation_Rate", 1, 70, 0.3}, {"Free_list_stalls_sec", 0, 3, 0.9},
    {"Memory_Grants_Pending", 0, 2, 0.9},   {"Pages_Allocated_sec", 30, 4300, 0.3},
    {"Page_Deallocations_sec", 25, 4100, 0.3}, {"Log_Flushes_sec", 12, 1900, 0.2},
    {"Forced_Parameterizations_sec", 0, 0, 0}, {"Page_compression_attempts_sec", 0, 30, 0.5},
    {"Pages_compressed_sec", 0, 11, 0.5},   {"Errors_sec", 0, 1, 0.9},
    {"Latch_Waits_sec", 5, 640, 0.35},      {"Failed_Auto_Params_sec", 0, 9, 0.5},
    {"Auto_Param_Attempts_sec", 1, 42, 0.3},
};
// clang-format on

// 0 (idle) to 1 (peak): working hours on weekdays, a quiet weekend, and a nightly batch.
double baseLoad(const QDateTime& t)
{
    // Fractional hour of the day, e.g. 13:30 gives 13.5.
    const double hour = t.time().msecsSinceStartOfDay() / 3600000.0;
    // Qt numbers Monday as 1 and Sunday as 7, so 1 to 5 are Monday to Friday.
    const bool weekday = t.date().dayOfWeek() <= 5;
    double day = 0;
    if (hour > 7 && hour < 19) {
        const double x = (hour - 7) / 12.0;
        // x runs from 0 to 1 between 7:00 and 19:00. At 13:00 (x 0.5) the sine power is 1 and the
        // ripple term is 0.8, giving 0.8. At 8:30 (x 0.125) it is 0.237 * 1.0 = 0.237.
        day =
            std::pow(std::sin(std::numbers::pi * x), 1.5) * (0.8 + 0.2 * std::sin(std::numbers::pi * 4 * x));
    }
    const double batch = hour >= 1.5 && hour < 3.25 ? 0.5 : 0.0;
    // Weekday 13:00: 0.08 + 0.8 * 0.8 = 0.72; the same hour on a weekend gives 0.05 + 0.16 * 0.8 =
    // 0.178. The batch lies outside the working hours, so a weekday 2:00 gives 0.08 + 0.5 = 0.58.
    // fill clamps the sum to 0..1.
    return (weekday ? 0.08 + 0.8 * day : 0.05 + 0.16 * day) + batch;
}

// Columns that only an instance in an availability group or mirroring session moves.
bool replicaColumn(int index)
{
    // Inclusive range of schema indexes.
    return index >= SampleSchema::FirstReplicaColumn && index <= SampleSchema::LastReplicaColumn;
}

} // namespace

// Produces one instance's samples. Its random stream and running state carry over from one fill to
// the next.
class SampleMaker final {
public:
    // The seed is offset by the instance index, so each instance has its own stream and a given
    // index gives the same values on every run.
    SampleMaker(int instanceIndex, int intervalSeconds)
        : m_rng(20250101u + unsigned(instanceIndex))
        , m_interval(intervalSeconds)
    {
        // The first instance runs at full size; every other one carries 0.45 of its throughput.
        const double size = instanceIndex == 0 ? 1.0 : 0.45;
        for (const Profile& p : Profiles) {
            const QLatin1String name(p.name);
            Column c;
            c.profile = &p;
            c.index = SampleSchema::indexOf(QString(name));
            c.isFloat = SampleSchema::column(c.index).kind == FieldKind::Float;
            // Percent columns are capped at 100 in fill.
            c.percent = name.endsWith(QLatin1String("HitRatio")) || name == QLatin1String("SQLCPUUsage");
            // Ratios, fixed counts and free space do not grow with the server's size.
            const bool sized = !c.percent && name != QLatin1String("SessionCountSystem") &&
                               name != QLatin1String("Free_Space_in_tempdb_MB") &&
                               name != QLatin1String("pctSignalWait");
            // On any instance but the first, replica columns get scale 0, so each of their
            // non-null values is 0.
            c.scale = (replicaColumn(c.index) && instanceIndex != 0) ? 0.0 : sized ? size : 1.0;
            m_columns.push_back(c);
        }
        // These two columns have no Profile; fill sets them with their own rules after the
        // profiled ones.
        m_ple = SampleSchema::indexOf(u"PageLifeExpectancy");
        m_blocked = SampleSchema::indexOf(u"ProcessesBlocked");
    }

    // Writes each profiled column, then page life expectancy and the blocked count, at their
    // schema indexes. row must already hold the schema's column count; instance and time are left
    // as they are.
    void fill(QVariantList& row, const QDateTime& t)
    {
        // A slow random drift around the daily curve, and now and then a burst of a few
        // minutes (a report, a large import).
        m_drift = 0.995 * m_drift + 0.012 * m_normal(m_rng);
        // With no burst running, each call has a 0.15% chance to start one. It adds 0.15 to 0.45
        // load for the starting call plus 12 to 131 more, which is about 1 to 11 minutes at 5 s.
        if (m_burstLeft > 0) {
            --m_burstLeft;
        } else {
            m_burst = 0;
            if (m_uniform(m_rng) < 0.0015) {
                m_burst = 0.15 + 0.3 * m_uniform(m_rng);
                m_burstLeft = 12 + int(m_uniform(m_rng) * 120);
            }
        }
        // The drift decays by 0.995 per call and settles around ±0.04. Weekday 13:00 (0.72) with a
        // 0.4 burst clamps to 1.0.
        const double l = std::clamp(baseLoad(t) + m_drift + m_burst, 0.0, 1.0);
        for (const Column& c : m_columns) {
            const Profile& p = *c.profile;
            // A random number is drawn here only for columns that can be null.
            if (p.nullChance > 0 && m_uniform(m_rng) < p.nullChance) {
                row[c.index] = QVariant();
                continue;
            }
            // TransactionsSec at load 0.5 on a second instance: (30 + 2370 * 0.5) * 0.45 = 546.75,
            // then noise of about ±5% (0.15 * 0.33).
            double v = (p.idle + (p.busy - p.idle) * l) * c.scale * (1.0 + p.noise * m_normal(m_rng));
            // Noise can push a value below 0 or, for a hit ratio near 99.9, past 100; both ends
            // are clipped.
            v = std::max(0.0, c.percent ? std::min(v, 100.0) : v);
            // Float columns keep two decimals; integer columns are rounded to the nearest whole
            // number.
            if (c.isFloat)
                row[c.index] = std::round(v * 100) / 100;
            else
                row[c.index] = qlonglong(std::llround(v));
        }
        // Page life expectancy climbs while the cache stays warm and collapses now and
        // then under a heavy load.
        m_pleMinutes = l > 0.55 && m_uniform(m_rng) < 0.004 ? 2 + 3 * m_uniform(m_rng)
                                                            : m_pleMinutes + m_interval / 60.0;
        // Starts at 45 and grows by interval/60 per call, e.g. 0.083 minutes per 5 s sample. Above
        // load 0.55, a 0.4% chance per call resets it to 2 to 5 minutes.
        row[m_ple] = std::round(m_pleMinutes * 100) / 100;
        // Above load 0.6, 3% of samples report 1 to 5 blocked processes; otherwise 0.
        row[m_blocked] = qlonglong(l > 0.6 && m_uniform(m_rng) < 0.03 ? 1 + int(m_uniform(m_rng) * 5) : 0);
    }

private:
    // Facts about one Profile worked out once in the constructor, so fill does no name lookups.
    struct Column {
        const Profile* profile = nullptr;
        int index = 0;
        bool isFloat = false;
        bool percent = false;
        // 0 for replica columns on instances after the first, 0.45 for size-dependent columns
        // there, 1 otherwise.
        double scale = 1;
    };

    std::mt19937_64 m_rng;
    std::uniform_real_distribution<double> m_uniform{0.0, 1.0};
    // With a spread of 0.33, nearly all draws fall within ±1, so noise is roughly the largest
    // relative swing.
    std::normal_distribution<double> m_normal{0.0, 0.33};
    std::vector<Column> m_columns;
    double m_drift = 0;
    double m_burst = 0;
    int m_burstLeft = 0;
    int m_interval;
    int m_ple = 0;
    int m_blocked = 0;
    double m_pleMinutes = 45;
};

SampleSource::SampleSource(int instanceIndex, int intervalSeconds)
    : m_maker(std::make_unique<SampleMaker>(instanceIndex, intervalSeconds))
{}

// Defined here, where SampleMaker is a complete type, as std::unique_ptr needs to destroy it.
SampleSource::~SampleSource() = default;

// Sets the instance and time columns, then lets the maker fill the rest; calls must come in time
// order.
void SampleSource::fill(QVariantList& row, const QString& instance, const QDateTime& time)
{
    row[SampleSchema::SQLInstance] = instance;
    row[SampleSchema::CollectionTime] = HistorySchema::storedTime(time);
    m_maker->fill(row, time);
}

namespace {

// Throws TolvaneError with the database's own message, or the driver's text when that is empty.
void check(bool ok, const QSqlQuery& q)
{
    if (!ok)
        throw TolvaneError(q.lastError().databaseText().isEmpty() ? q.lastError().text()
                                                                  : q.lastError().databaseText());
}

} // namespace

qint64 generate(const QString& path, const Options& options, const std::function<void(double)>& progress)
{
    // Refuses an existing file, so a history is never appended to or overwritten.
    if (QFileInfo::exists(path))
        throw TolvaneError(QStringLiteral("%1 exists already").arg(path));
    // A named connection, removed at the end once every QSqlDatabase and QSqlQuery copy has gone
    // out of the inner scope.
    const QString name = QStringLiteral("history-generator");
    qint64 rows = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            throw TolvaneError(db.lastError().text());
        QSqlQuery q(db);
        // Generation only: nothing here is worth an fsync.
        check(q.exec(QStringLiteral("PRAGMA synchronous=OFF")), q);
        check(q.exec(QStringLiteral("PRAGMA journal_mode=OFF")), q);
        check(q.exec(HistorySchema::createPerfTableSql()), q);
        check(q.exec(HistorySchema::createInstanceTableSql()), q);
        for (const QString& instance : options.instances) {
            check(q.prepare(QStringLiteral("INSERT INTO SQLInstanceTbl (SQLInstance) VALUES (?)")), q);
            q.addBindValue(instance);
            check(q.exec(), q);
        }
        // One transaction around all samples; otherwise SQLite would commit each insert on its
        // own.
        check(db.transaction(), q);
        QSqlQuery insert(db);
        check(insert.prepare(HistorySchema::insertSampleSql()), insert);

        // Maker i serves instance i, so instance 0 is the full-size one with moving replica
        // columns.
        std::vector<SampleMaker> makers;
        for (int i = 0; i < options.instances.size(); ++i)
            makers.emplace_back(i, options.intervalSeconds);
        // One row reused for every insert; columns that nothing writes stay null.
        QVariantList row(SampleSchema::ColumnCount);
        const QDateTime start = options.firstDay.startOfDay();
        // 90 days at 5 s gives 1,555,200 steps, or 3,110,400 rows with two instances. The qint64
        // cast keeps days * 86400 from overflowing, and a remainder of the last interval is
        // dropped.
        const qint64 steps = qint64(options.days) * 86400 / options.intervalSeconds;
        for (qint64 step = 0; step < steps; ++step) {
            // Each time is computed from the start rather than accumulated.
            const QDateTime t = start.addSecs(step * options.intervalSeconds);
            // Formatted once per step and shared by all instances.
            const QString stored = HistorySchema::storedTime(t);
            for (int i = 0; i < options.instances.size(); ++i) {
                row[SampleSchema::SQLInstance] = options.instances[i];
                row[SampleSchema::CollectionTime] = stored;
                makers[i].fill(row, t);
                // Positional binding: schema column c goes to placeholder c.
                for (int c = 0; c < SampleSchema::ColumnCount; ++c)
                    insert.bindValue(c, row[c]);
                check(insert.exec(), insert);
                ++rows;
            }
            // Reported at step 0, 20000, 40000 and so on, so the last value given is below 1.
            if (progress && step % 20000 == 0)
                progress(double(step) / double(steps));
        }
        check(db.commit(), q);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // steps × instance count.
    return rows;
}

} // namespace HistoryGenerator
