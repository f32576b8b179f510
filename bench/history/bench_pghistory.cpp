// The history on SQLite and on PostgreSQL: rows written per second and the latency of
// one sample, as a collector writes them (one writer per instance, each sample committed
// on its own), the size of a stored row, and the 30-day summary of one instance among
// many on PostgreSQL. Needs a server: ./dev with-postgres build/bench/history/bench_pghistory
#include "history/historyconnection.h"
#include "history/historyqueries.h"
#include "history/historyrollup.h"
#include "history/historysink.h"
#include "history/historystore.h"
#include "history/postgresqueries.h"
#include "history/postgresschema.h"
#include "sampling/sampleschema.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <vector>

namespace {

using PostgresSchema::ident;

// Measures writing and reading the history on a SQLite file and on a PostgreSQL server reached
// through the TOLVANE_PG_* variables. sample fills a row with a value per column kind that varies
// with the round and the column. writeRun writes rounds of such rows, first into a temporary file
// through one sink, then into a fresh server database through one sink per instance, and prints
// throughput and p50/p99 latency. sizes reports rows and bytes per row of the raw and rollup
// tables. A second fresh database gets rollups inserted directly by fillRollups, and summaryRun
// times one instance's summary; each database is a BenchDatabase dropped when its block ends.
QVariantList sample(const QString& instance, const QDateTime& time, int n)
{
    QVariantList row;
    int i = 0;
    for (const SchemaColumn& c : SampleSchema::columns()) {
        switch (c.kind) {
        case FieldKind::Text:
            row << instance;
            break;
        case FieldKind::DateTime:
            row << time;
            break;
        case FieldKind::Float:
            row << double((n * 7 + i * 13) % 1000) / 10.0;
            break;
        default:
            row << qlonglong((n * 31 + i * 17) % 100000);
        }
        ++i;
    }
    return row;
}

QString instanceName(int i)
{
    // Pads to two digits, so 7 gives BENCH\SQL07; fillRollups builds the same names in SQL.
    return QStringLiteral("BENCH\\SQL%1").arg(i, 2, 10, QLatin1Char('0'));
}

double percentile(std::vector<double> v, double p)
{
    // An empty list gives 0.
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // Rounded nearest rank, index round(p·(n−1)) clamped to the last. For 5000 times, p99 picks
    // index 4949 (from 4949.01); for 5 times, p50 picks index 2.
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// On failure it prints the driver's message and returns false, so callers carry on; nothing is
// thrown.
bool exec(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    std::fprintf(stderr, "%s\n", qPrintable(HistoryConnection::messageOf(q.lastError())));
    return false;
}

// Returns 0 both for a failed statement, after printing why, and when there is no row.
qint64 scalar(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next()) {
        std::fprintf(stderr, "%s\n", qPrintable(HistoryConnection::messageOf(q.lastError())));
        return 0;
    }
    return q.value(0).toLongLong();
}

HistoryLocation server(const QString& database)
{
    // The port is 5432 when TOLVANE_PG_PORT is unset, not a number or 0; the host and user are
    // taken as set.
    return HistoryLocation::postgres(qEnvironmentVariable("TOLVANE_PG_HOST"),
                                     qEnvironmentVariableIntValue("TOLVANE_PG_PORT")
                                         ? qEnvironmentVariableIntValue("TOLVANE_PG_PORT")
                                         : 5432,
                                     database, qEnvironmentVariable("TOLVANE_PG_USER"));
}

// A database of the benchmark's own, dropped at the end.
struct BenchDatabase {
    QString name;
    explicit BenchDatabase(const QString& n)
        : name(n)
    {
        // Created and dropped over a connection to another database, TOLVANE_PG_DATABASE or
        // postgres, because PostgreSQL refuses to drop the database a session is connected to.
        const HistoryConnection admin(
            server(qEnvironmentVariable("TOLVANE_PG_DATABASE", QStringLiteral("postgres"))),
            HistoryConnection::Role::Writer);
        // The name goes into the SQL unquoted, so it must be a plain lowercase identifier, as both
        // callers give. FORCE ends other sessions, so a database left over from an earlier run is
        // removed before the new one is created.
        exec(admin.database(), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        exec(admin.database(), QStringLiteral("CREATE DATABASE %1").arg(name));
    }
    ~BenchDatabase()
    {
        const HistoryConnection admin(
            server(qEnvironmentVariable("TOLVANE_PG_DATABASE", QStringLiteral("postgres"))),
            HistoryConnection::Role::Writer);
        // Dropped again when the block ends; a failure is only printed.
        exec(admin.database(), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    }
};

// Writes rounds of one sample per instance, 5 s apart, through one sink per instance
// (PostgreSQL) or the one sink of the file; prints rows/s and the latency of a sample.
void writeRun(const char* label, const std::vector<std::unique_ptr<HistorySink>>& sinks, int instances,
              int rounds)
{
    // Starts rounds × 5 s in the past, so 100 rounds begin 500 s back and the last sample falls 5
    // s before the start.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-qint64(rounds) * 5);
    std::vector<double> ms;
    ms.reserve(size_t(instances * rounds));
    QElapsedTimer total;
    total.start();
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < instances; ++i) {
            // Each write call carries a queue of exactly one row, with 1 passed as the count.
            std::deque<QVariantList> rows{sample(instanceName(i), start.addSecs(qint64(r) * 5), r)};
            QElapsedTimer one;
            one.start();
            // Instance i uses sink i modulo the sink count, so the one file sink takes every
            // instance while on the server each instance has its own.
            const HistorySink::Written w = sinks[size_t(i) % sinks.size()]->write(rows, 1);
            ms.push_back(double(one.nsecsElapsed()) / 1e6);
            // The first error ends the run without printing the summary line.
            if (!w.error.isEmpty()) {
                std::fprintf(stderr, "%s\n", qPrintable(w.error));
                return;
            }
        }
    }
    // Throughput counts the whole loop, building the samples included; the latencies cover only
    // the write calls.
    const double seconds = double(total.nsecsElapsed()) / 1e9;
    std::printf("%-11s %8zu rows in %6.2f s: %8.0f rows/s, per sample p50 %6.3f ms, p99 %6.3f ms\n", label,
                ms.size(), seconds, double(ms.size()) / seconds, percentile(ms, 0.5), percentile(ms, 0.99));
}

qint64 partitionBytes(const QSqlDatabase& db, const QString& table)
{
    // pg_partition_tree lists the parent and every partition, and pg_total_relation_size adds each
    // one's indexes and TOAST; coalesce turns an empty tree into 0. The quoted identifier is
    // wrapped in single quotes so the mixed-case name reaches regclass intact.
    return scalar(db, QStringLiteral("SELECT coalesce(sum(pg_total_relation_size(relid)), 0) FROM "
                                     "pg_partition_tree(%1::regclass)")
                          .arg(QLatin1Char('\'') + ident(table) + QLatin1Char('\'')));
}

void sizes(const QSqlDatabase& db)
{
    // Run over the whole database before counting and sizing.
    exec(db, QStringLiteral("VACUUM ANALYZE"));
    for (const QString& table :
         {QStringLiteral("SQLPerfTbl"), HistoryRollup::tableName(HistoryRollup::Grain::Minute),
          HistoryRollup::tableName(HistoryRollup::Grain::Hour)}) {
        const qint64 rows = scalar(db, QStringLiteral("SELECT count(*) FROM %1").arg(ident(table)));
        const qint64 bytes = partitionBytes(db, table);
        // A table with no rows prints 0 bytes/row instead of dividing by zero.
        std::printf("PostgreSQL %-17s %9lld rows %10.1f MB  %6.0f bytes/row (table and index)\n",
                    qPrintable(table), rows, double(bytes) / 1048576.0,
                    rows ? double(bytes) / double(rows) : 0.0);
    }
}

// Rollups of a month of samples every 5 s for every instance, made on the server.
void fillRollups(const QSqlDatabase& db, int instances, int days)
{
    const QDate today = QDate::currentDate();
    // Partitions are ensured for this month and for days/28 + 1 months back: 30 days gives months
    // 0 to 2.
    for (int m = 0; m <= days / 28 + 1; ++m)
        PostgresSchema::ensurePartitions(db, today.addMonths(-m));
    // perPeriod is the number of 5-second samples in one period: 12 per minute and 720 per hour.
    for (const auto& [grain, unit, perPeriod] : {std::tuple{HistoryRollup::Grain::Minute, "minute", 12},
                                                 std::tuple{HistoryRollup::Grain::Hour, "hour", 720}}) {
        QStringList names{ident(QStringLiteral("SQLInstance")), QStringLiteral("period"),
                          QStringLiteral("first_time"), QStringLiteral("last_time"),
                          QStringLiteral("samples")};
        // p, the period's start, fills the period and both its first and last time.
        QStringList values{QStringLiteral("'BENCH\\SQL' || lpad(i::text, 2, '0')"), QStringLiteral("p"),
                           QStringLiteral("p"), QStringLiteral("p"), QString::number(perPeriod)};
        for (int c : HistoryRollup::rolledColumns()) {
            const SchemaColumn& col = SampleSchema::column(c);
            names << ident(HistoryRollup::sumColumn(col.columnName()))
                  << ident(HistoryRollup::countColumn(col.columnName()));
            // Each rolled column gets a random sum below perPeriod × 100 (floats) or perPeriod ×
            // 1000 (integers), with a count of perPeriod, so its average falls below 100 or 1000.
            values << (col.kind == FieldKind::Float
                           ? QStringLiteral("random() * %1").arg(perPeriod * 100)
                           : QStringLiteral("(random() * %1)::bigint").arg(perPeriod * 1000))
                   << QString::number(perPeriod);
        }
        // Crosses every instance 0..instances−1 with every period from midnight `days` days ago up
        // to one unit before today's midnight. For 50 instances over 30 days that is 50 × 43,200
        // minute rows and 50 × 720 hour rows.
        const QString sql =
            QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM generate_series(0, %4) i, "
                           "generate_series(date_trunc('day', now())::timestamp - interval '%5 days', "
                           "date_trunc('day', now())::timestamp - interval '1 %6', interval '1 %6') p")
                .arg(ident(HistoryRollup::tableName(grain)), names.join(u','), values.join(u','))
                .arg(instances - 1)
                .arg(days)
                .arg(QLatin1String(unit));
        QElapsedTimer t;
        t.start();
        exec(db, sql);
        std::printf("  filled %s rollups in %.1f s\n", unit, double(t.elapsed()) / 1000.0);
    }
}

void summaryRun(const QSqlDatabase& db, int instances, int days)
{
    const QDate until = QDate::currentDate();
    // The same span the rollups were filled for, ending today.
    const QDate from = until.addDays(-days);
    for (const QString& entry : {QStringLiteral("%H - by Hour"), QStringLiteral("%d - by Day"),
                                 QStringLiteral("%M - by 5 minutes")}) {
        const AverageGrouping g = HistoryQueries::grouping(entry);
        std::vector<double> ms;
        int rows = 0;
        // Five runs with no untimed warm-up; the median is the third fastest.
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer t;
            t.start();
            // Measures instance instances/3, so 50 instances give BENCH\SQL16, one from inside the
            // set.
            rows = PostgresQueries::summary(db, instanceName(instances / 3), from, until, g).rowCount();
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::printf("30-day summary \"%s\" of 1 instance among %d: %d rows, median %.1f ms (best %.1f)\n",
                    qPrintable(entry), instances, rows, percentile(ms, 0.5),
                    *std::min_element(ms.begin(), ms.end()));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("instances"), QStringLiteral("Instances (50)."), QStringLiteral("n"),
                      QStringLiteral("50")});
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("Samples per instance written (100)."),
                      QStringLiteral("n"), QStringLiteral("100")});
    parser.addOption({QStringLiteral("days"), QStringLiteral("Days of rollups for the summary (30)."),
                      QStringLiteral("n"), QStringLiteral("30")});
    parser.process(app);
    // Values below 1, or not numbers, become 1.
    const int instances = std::max(1, parser.value(QStringLiteral("instances")).toInt());
    const int rounds = std::max(1, parser.value(QStringLiteral("rounds")).toInt());
    const int days = std::max(1, parser.value(QStringLiteral("days")).toInt());
    // Exits with 2 before writing anything when no server host is set.
    if (!qEnvironmentVariableIsSet("TOLVANE_PG_HOST")) {
        std::fprintf(stderr, "No PostgreSQL: run it as ./dev with-postgres %s\n", argv[0]);
        return 2;
    }

    std::printf("Writing %d instances x %d samples, one commit per sample:\n", instances, rounds);
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tolvane.db"));
        HistoryStore(path).openOrCreate();
        std::vector<std::unique_ptr<HistorySink>> sinks;
        QString error;
        sinks.push_back(openHistorySink(HistoryLocation::file(path), {}, &error));
        writeRun("SQLite", sinks, instances, rounds);
        std::printf("SQLite      file %.1f MB for %d rows: %.0f bytes/row with rollups and indexes\n",
                    double(QFileInfo(path).size()) / 1048576.0, instances * rounds,
                    double(QFileInfo(path).size()) / double(instances * rounds));
    }
    {
        const BenchDatabase db(QStringLiteral("tolvane_bench_write"));
        std::vector<std::unique_ptr<HistorySink>> sinks;
        QString error;
        for (int i = 0; i < instances; ++i) {
            // One server sink per instance; if any fails to open, the run ends with status 1.
            sinks.push_back(openHistorySink(server(db.name), {}, &error));
            if (!sinks.back()) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
        }
        writeRun("PostgreSQL", sinks, instances, rounds);
        // The writers are closed before the reader connects for the size report.
        sinks.clear();
        const HistoryConnection c(server(db.name), HistoryConnection::Role::Reader);
        sizes(c.database());
    }
    {
        std::printf("Summary over %d days of rollups for %d instances:\n", days, instances);
        const BenchDatabase db(QStringLiteral("tolvane_bench_summary"));
        QString error;
        const auto sink = openHistorySink(server(db.name), {}, &error);
        // Declared after db, so this connection and the sink are destroyed before BenchDatabase
        // drops the database.
        const HistoryConnection c(server(db.name), HistoryConnection::Role::Reader);
        fillRollups(c.database(), instances, days);
        // Refreshes the statistics after the bulk insert so the summary's plans see the filled
        // tables.
        exec(c.database(), QStringLiteral("VACUUM ANALYZE"));
        sizes(c.database());
        summaryRun(c.database(), instances, days);
    }
    return 0;
}
