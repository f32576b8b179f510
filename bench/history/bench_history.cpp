// Times the history over a year of 5-second samples of two instances, side by side in
// one run:
//   - the summary over 30 and over 365 days, read from the rollups and by the raw
//     statement over SQLPerfTbl (through the index), in turns, warm cache;
//   - the daily page's result for one day of 17,280 samples: the statement alone, the
//     result built column by column as the page now receives it, and built as QVariant
//     rows for comparison, then on the worker thread as the page runs it;
//   - the cost of writing one sample with the rollups and without them (their trigger
//     dropped), committed one by one as the program writes, and inside one transaction
//     (the work without the disk's sync);
//   - the file's size per instance-year, raw rows and rollups apart;
//   - building the rollups of the file as an older file without them gets them.
// The last two lines are for scripts:
//   summary30 rollup_ms=<median> raw_ms=<median>
//   summary365 rollup_ms=<median> raw_ms=<median>

#include "history/historyqueries.h"
#include "history/historyqueryworker.h"
#include "history/historyrollup.h"
#include "history/historyschema.h"
#include "history/historystore.h"
#include "historygenerator.h"
#include "sampling/sampleschema.h"
#include "settings/tolvaneerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include <sqlite3.h>

namespace {

// Builds or reuses a year-long SQLite history of two instances, then times its queries against it
// and prints one table per part. main parses Options and has buildHistory make the file and its
// rollups. It then opens one connection and hands it to the summary pairs (timePair), the daily
// timings (timeOne, stepOnly, the worker) and printSizes; insertCost alone works on a fresh
// temporary file. Every timing goes through elapsedMs and is reduced by summarize to a median and
// a best. A TolvaneError, or any gap that difference finds between rollup and raw summaries, ends
// the run with status 1.
constexpr char UsageText[] =
    "Usage: bench_history [--days N] [--runs N] [FILE]\n"
    "\n"
    "Times the history's summaries (rollups against the raw statement, over 30 and 365\n"
    "days), the daily result of one day, the cost of writing a sample with and without\n"
    "the rollups, and the file's size per instance-year.\n"
    "\n"
    "  FILE       the history to measure; built when missing (two instances, 5-second\n"
    "             samples), then reused. Default: /tmp/tolvane-history-bench-year.db\n"
    "  --days N   days of history to build (at least 366; default 370)\n"
    "  --runs N   timed runs of each query (default 5); the median is reported\n"
    "  --help     this text\n"
    "\n"
    "The output ends with two lines for scripts:\n"
    "  summary30 rollup_ms=<median> raw_ms=<median>\n"
    "  summary365 rollup_ms=<median> raw_ms=<median>\n";

// These defaults hold unless an argument overrides them; parse keeps both numbers positive and
// days at 366 or more.
struct Options {
    QString path = QStringLiteral("/tmp/tolvane-history-bench-year.db");
    int days = 370;
    int runs = 5;
};

// False after printing why, when the arguments are not usable; exits after --help.
bool parse(const QStringList& args, Options& o)
{
    // The first argument that is not an option becomes the path; a second one is rejected rather
    // than replacing it.
    bool havePath = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(UsageText, stdout);
            std::exit(0);
        }
        if (a == QLatin1String("--days") || a == QLatin1String("--runs")) {
            bool ok = false;
            // A missing value after the option leaves ok false, so "--runs" at the end of the line
            // fails the same way as "--runs 0" or "--runs x".
            const int n = i + 1 < args.size() ? args[i + 1].toInt(&ok) : 0;
            if (!ok || n <= 0) {
                std::fprintf(stderr, "bench_history: %s needs a positive number\n", qPrintable(a));
                return false;
            }
            (a == QLatin1String("--days") ? o.days : o.runs) = n;
            // Skips the value just consumed so it is not read as a path.
            ++i;
            continue;
        }
        // Any other word starting with a dash, or a second path, prints the usage and fails.
        if (a.startsWith(QLatin1Char('-')) || havePath) {
            std::fprintf(stderr, "bench_history: unexpected argument %s\n\n%s", qPrintable(a), UsageText);
            return false;
        }
        o.path = a;
        havePath = true;
    }
    // Checked after the loop, so the order of the options does not matter and the default of 370
    // passes.
    if (o.days < 366) {
        std::fprintf(stderr, "bench_history: --days must be at least 366 for the 365-day summary\n");
        return false;
    }
    return true;
}

// Milliseconds of one series: the middle run and the fastest.
struct Timing {
    double median = 0;
    double best = 0;
};

// Sorts its own copy. An odd count gives the exact middle (5 runs → index 2); an even count gives
// the upper of the two middle values (4 runs → index 2). The list must hold at least one time;
// runs ≥ 1 and insertCost's block sizes ensure this.
Timing summarize(QList<double> times)
{
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.first()};
}

double elapsedMs(const std::function<void()>& run)
{
    QElapsedTimer clock;
    clock.start();
    run();
    // nsecsElapsed gives sub-millisecond resolution, which the per-sample write costs need.
    return clock.nsecsElapsed() / 1e6;
}

// Two ways to the same answer in turns, so that both meet the same state of a shared
// machine, in alternating order, after one untimed run each.
std::pair<Timing, Timing> timePair(int runs, const std::function<void()>& a, const std::function<void()>& b)
{
    // These untimed first calls warm both sides before either is measured.
    a();
    b();
    QList<double> ta;
    QList<double> tb;
    for (int i = 0; i < 2 * runs; ++i) {
        // The order is a, b, b, a, a, b, b, a…: for i = 0..3, aNow is true, false, false, true.
        // Each side goes first in half the pairs, and each list gets exactly runs times.
        const bool aNow = (i % 2 == 0) == (i / 2 % 2 == 0);
        (aNow ? ta : tb) << elapsedMs(aNow ? a : b);
    }
    return {summarize(ta), summarize(tb)};
}

Timing timeOne(int runs, const std::function<void()>& run)
{
    // One untimed run first, as in timePair.
    run();
    QList<double> times;
    for (int i = 0; i < runs; ++i)
        times << elapsedMs(run);
    return summarize(times);
}

// Turns a failed exec into a TolvaneError carrying the driver's message, which main catches.
void check(bool ok, const QSqlQuery& q)
{
    if (!ok)
        throw TolvaneError(q.lastError().text());
}

qint64 scalar(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    check(q.exec(sql), q);
    // The first column of the first row as a number, or 0 when the statement returns no row.
    return q.next() ? q.value(0).toLongLong() : 0;
}

// The largest relative difference between two summary results; infinity when their
// shapes or times differ.
double difference(const HistoryResult& a, const HistoryResult& b)
{
    // Both results need the same columns and row count before any value is compared.
    if (a.columns != b.columns || a.rowCount() != b.rowCount())
        return INFINITY;
    double worst = 0;
    for (qsizetype r = 0; r < a.rowCount(); ++r) {
        // Column 0 must match exactly; the other columns are compared relative to each other.
        if (a.value(r, 0) != b.value(r, 0))
            return INFINITY;
        for (qsizetype c = 1; c < a.columns.size(); ++c) {
            const QVariant& x = a.value(r, c);
            const QVariant& y = b.value(r, c);
            // A null on only one side is a total mismatch; nulls on both sides count as equal.
            if (x.isNull() != y.isNull())
                return INFINITY;
            if (x.isNull())
                continue;
            // The difference is taken relative to the larger magnitude: 100 against 99 gives 1/100
            // = 0.01. Two zeros give a scale of 0 and are skipped, so they count as equal.
            const double scale = std::max(std::fabs(x.toDouble()), std::fabs(y.toDouble()));
            if (scale > 0)
                worst = std::max(worst, std::fabs(x.toDouble() - y.toDouble()) / scale);
        }
    }
    return worst;
}

// The file built once: raw rows first, as an older program wrote them, then the rollups
// as this one adds them when it opens such a file.
void buildHistory(const Options& o, const HistoryGenerator::Options& g)
{
    // An existing file is reused without checking how many days it holds, yet printSizes still
    // reckons instance-years from the days given.
    if (!QFileInfo::exists(o.path)) {
        std::printf("Building %s: %d days of %d-second samples for %lld instances\n", qPrintable(o.path),
                    g.days, g.intervalSeconds, qlonglong(g.instances.size()));
        QElapsedTimer clock;
        clock.start();
        const qint64 rows = HistoryGenerator::generate(o.path, g);
        std::printf("  %lld rows in %.1f s\n", qlonglong(rows), clock.elapsed() / 1000.0);
    }
    HistoryStore store(o.path);
    QElapsedTimer clock;
    clock.start();
    store.openOrCreate();
    // Opening is timed on its own and reported only alongside a rollup build.
    const double openS = clock.elapsed() / 1000.0;
    // The state is read before building. buildUntil minus builtThrough gives the span still to
    // roll up, which the message reports as rows.
    const HistoryRollup::BuildState before = HistoryRollup::state(store.database());
    // Runs only while the state is incomplete, so a second run on the same file goes straight to
    // the timings.
    if (!before.complete()) {
        clock.restart();
        HistoryRollup::buildAll(store.database(), 250000);
        const double s = clock.elapsed() / 1000.0;
        const qint64 rows = before.buildUntil - before.builtThrough;
        // The rate divides by at least 1 ms, so an instant build cannot divide by zero.
        std::printf("Rollups of an older file built: %lld rows in %.1f s (%.0f rows/s; opening, with the "
                    "index, %.1f s)\n",
                    qlonglong(rows), s, rows / std::max(s, 1e-3), openS);
    }
    QSqlQuery q(store.database());
    // A TRUNCATE checkpoint copies the write-ahead log into the main file and empties the log, so
    // the file size printed next counts everything written. Its result is not checked.
    q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

void printSizes(const QSqlDatabase& db, const QString& path, int instances, int days)
{
    // Years of one instance's history, which every size is divided by: 2 instances × 370 days /
    // 365 ≈ 2.03.
    const double instanceYears = instances * days / 365.0;
    const double mb = QFileInfo(path).size() / 1048576.0;
    std::printf("File: %.0f MB, %.0f MB per instance-year", mb, mb / instanceYears);
    QSqlQuery q(db);
    // dbstat lists each page of the file with its size. The pages are grouped by the name of the
    // table or index they belong to and printed largest first. When the SQLite build lacks dbstat,
    // the query fails and only the total is printed.
    if (q.exec(QStringLiteral(
            "SELECT CASE WHEN name LIKE 'SQLPerfMinuteTbl%' OR name LIKE "
            "'sqlite_autoindex_SQLPerfMinuteTbl%' THEN 'minute rollup' "
            "WHEN name LIKE 'SQLPerfHourTbl%' OR name LIKE 'sqlite_autoindex_SQLPerfHourTbl%' "
            "THEN 'hour rollup' WHEN name LIKE 'SQLPerfTbl%' THEN 'raw rows and index' "
            "ELSE 'other' END AS part, SUM(pgsize) FROM dbstat GROUP BY part ORDER BY 2 DESC"))) {
        std::printf(":");
        while (q.next())
            std::printf("  %s %.0f MB", qPrintable(q.value(0).toString()),
                        q.value(1).toDouble() / 1048576.0 / instanceYears);
    }
    std::printf("\n");
}

// The daily statement stepped to its end, nothing built from its rows.
qsizetype stepOnly(const QSqlDatabase& db, const QString& instance, const QDate& day)
{
    // The Qt SQLite driver's handle wraps a sqlite3 pointer. Using it directly lets the statement
    // run without QSqlQuery building a QVariant for each value.
    sqlite3* handle = *static_cast<sqlite3* const*>(db.driver()->handle().constData());
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = HistoryQueries::dailyQuerySql().toUtf8();
    if (sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
        throw TolvaneError(QString::fromUtf8(sqlite3_errmsg(handle)));
    // The day's bounds in stored form, midnight of the day and of the next, bound as parameters 1
    // and 2; the instance is bound as 3.
    const QByteArray start = HistorySchema::storedMidnight(day).toUtf8();
    const QByteArray end = HistorySchema::storedMidnight(day.addDays(1)).toUtf8();
    const QByteArray name = instance.toUtf8();
    // SQLITE_STATIC makes SQLite read the arrays in place, so start, end and name must outlive the
    // statement. They do, because it is finalized before they go out of scope.
    sqlite3_bind_text(stmt, 1, start.constData(), -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, end.constData(), -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 3, name.constData(), -1, SQLITE_STATIC);
    qsizetype rows = 0;
    // Counts until step returns anything other than a row, whether the statement is done or
    // failed.
    while (sqlite3_step(stmt) == SQLITE_ROW)
        ++rows;
    sqlite3_finalize(stmt);
    return rows;
}

// Per-sample write cost with the rollups' trigger and without it, in blocks taken in
// turns on one file: committed one by one, and all in one transaction.
void insertCost(int samples)
{
    // A fresh file each run, removed together with the directory, so the write costs never touch
    // the measured history.
    QTemporaryDir dir(QDir::tempPath() + QLatin1String("/bench-history-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("Tolvane.db"));
    HistoryStore store(path);
    store.openOrCreate();
    const QSqlDatabase db = store.database();
    // The trigger's create statement is taken as the last of the rollups' statements; running it
    // again restores the trigger after it is dropped.
    const QString trigger = HistoryRollup::createStatements().last();
    HistoryGenerator::SampleSource source(0, 5);
    QDateTime t(QDate(2025, 6, 2), QTime(0, 0));
    QVariantList row(SampleSchema::ColumnCount);
    // Each call moves the shared clock on 5 s, refills the one shared row and returns it by value.
    const auto next = [&] {
        t = t.addSecs(5);
        source.fill(row, QStringLiteral("SQLPROD01\\SALES"), t);
        return row;
    };
    const auto setRollups = [&](bool on) {
        QSqlQuery q(db);
        check(q.exec(on ? trigger
                        : QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(HistoryRollup::Trigger))),
              q);
    };
    // A day of samples first, so the rollup tables are not empty.
    {
        QSqlQuery q(db);
        check(q.exec(QStringLiteral("BEGIN")), q);
        // 17,280 samples × 5 s = 86,400 s, a full day, written in one transaction so the warm-up
        // costs a single commit.
        for (int i = 0; i < 17280; ++i)
            store.writeSample(next());
        check(q.exec(QStringLiteral("COMMIT")), q);
    }
    constexpr int Block = 250;
    // The committed-each pass runs first. Both passes share the file, the rollup tables and the
    // clock t, which keeps moving forward.
    for (const bool oneTransaction : {false, true}) {
        QList<double> with;
        QList<double> without;
        bool rollups = true;
        // Blocks of 250 alternate, starting with the trigger in place. For samples = 1000, the
        // 2000 writes make 8 blocks, 4 with rollups and 4 without, and the even count leaves the
        // trigger restored when the pass ends.
        for (int done = 0; done < 2 * samples; done += Block) {
            QSqlQuery q(db);
            if (oneTransaction)
                check(q.exec(QStringLiteral("BEGIN")), q);
            for (int i = 0; i < Block; ++i) {
                // The row is built before the timer starts, so only writeSample is timed.
                const QVariantList r = next();
                (rollups ? with : without) << elapsedMs([&] { store.writeSample(r); });
            }
            // In the one-transaction pass each block is its own transaction, so the trigger is
            // dropped or created between commits and never inside a block.
            if (oneTransaction)
                check(q.exec(QStringLiteral("COMMIT")), q);
            rollups = !rollups;
            setRollups(rollups);
        }
        const Timing w = summarize(with);
        const Timing wo = summarize(without);
        // The last column is the median cost the trigger adds to each sample.
        std::printf("%-44s | %9.3f %8.3f | %9.3f %8.3f | %+9.3f\n",
                    oneTransaction ? "write a sample, in one transaction" : "write a sample, committed each",
                    w.median, w.best, wo.median, wo.best, w.median - wo.median);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    // Status 2 means unusable arguments; 1 means a failure or a mismatch.
    if (!parse(app.arguments(), o))
        return 2;
    HistoryGenerator::Options g;
    g.days = o.days;
    const QString instance = g.instances.first();
    const QDate yearFrom = g.firstDay;
    // The year covers the first 365 generated days and the month covers days 300 to 330. The daily
    // timings use day 303, which lies inside that month.
    const QDate yearUntil = yearFrom.addDays(365);
    const QDate monthFrom = yearFrom.addDays(300);
    const QDate monthUntil = monthFrom.addDays(30);
    const QDate day = yearFrom.addDays(303);

    try {
        buildHistory(o, g);
        HistoryStore store(o.path);
        store.openOrCreate();
        const QSqlDatabase db = store.database();
        HistoryStore::setCacheSize(db);
        std::printf("History: %s, %lld rows\n", qPrintable(o.path),
                    scalar(db, QStringLiteral("SELECT COUNT(*) FROM SQLPerfTbl")));
        printSizes(db, o.path, int(g.instances.size()), g.days);
        std::printf("\n%-44s | %18s | %18s | %9s\n", "wall clock, ms, warm cache", "rollup: median best",
                    "raw:   median best", "speed-up");

        double worst = 0;
        // headline[year][0] holds the rollup timing and [1] the raw timing of the first entry, by
        // hour; index false is 30 days and true is 365.
        Timing headline[2][2];
        const QStringList entries{QStringLiteral("%H - by Hour"), QStringLiteral("%d - by Day"),
                                  QStringLiteral("%M - by 5 minutes")};
        for (const bool year : {false, true}) {
            const QDate from = year ? yearFrom : monthFrom;
            const QDate until = year ? yearUntil : monthUntil;
            for (const QString& entry : entries) {
                const AverageGrouping grouping = HistoryQueries::grouping(entry);
                // Dereferenced without a check, so each entry in this list must have a rollup
                // grain.
                const HistoryRollup::Grain grain = *HistoryQueries::rollupGrain(grouping);
                HistoryResult rolled;
                HistoryResult raw;
                const auto [r, w] = timePair(
                    o.runs,
                    [&] {
                        rolled =
                            HistoryQueries::rollupAverageQuery(db, instance, from, until, grouping, grain);
                    },
                    [&] { raw = HistoryQueries::averageQuery(db, instance, from, until, grouping); });
                // Only the results of the last run of each side are compared.
                worst = std::max(worst, difference(rolled, raw));
                // The speed-up is the raw median over the rollup median: 40 ms against 2 ms prints
                // 20x.
                std::printf(
                    "%-44s | %9.1f %8.1f | %9.1f %8.1f | %8.0fx\n",
                    qPrintable(QStringLiteral("summary \"%1\", %2 days").arg(entry).arg(year ? 365 : 30)),
                    r.median, r.best, w.median, w.best, w.median / r.median);
                if (entry == entries.first()) {
                    headline[year][0] = r;
                    headline[year][1] = w;
                }
            }
        }

        std::printf("\n%-44s | %18s | %6s\n", "daily, one day, warm cache", "median best", "rows");
        qsizetype rows = 0;
        // Counts rows only, to show the statement's own cost apart from building values.
        const Timing stepped = timeOne(o.runs, [&] { rows = stepOnly(db, instance, day); });
        std::printf("%-44s | %9.1f %8.1f | %6lld\n", "statement run, no values read", stepped.median,
                    stepped.best, qlonglong(rows));
        HistoryResult daily;
        const Timing built = timeOne(o.runs, [&] {
            // Clearing first frees the previous run's result before the next one is built, so only
            // one is held at a time; that freeing falls inside the timed span.
            daily = HistoryResult();
            daily = HistoryQueries::dailyQuery(db, instance, day, day.addDays(1));
        });
        std::printf("%-44s | %9.1f %8.1f | %6lld\n", "result rows built", built.median, built.best,
                    qlonglong(daily.rowCount()));

        HistoryQueryWorker worker;
        QEventLoop loop;
        // Either signal ends the loop, so a failure cannot hang the run; after a failure, rows
        // keeps its last value.
        QObject::connect(&worker, &HistoryQueryWorker::failed, &loop, [&](const QString& message) {
            std::printf("worker failed: %s\n", qPrintable(message));
            loop.quit();
        });
        QObject::connect(&worker, &HistoryQueryWorker::finished, &loop, [&](const HistoryResult& r) {
            rows = r.rowCount();
            loop.quit();
        });
        // Each run starts the worker and blocks in the loop until a result is handed back or the
        // worker fails, so the time includes the hand-over to this thread.
        const Timing viaWorker = timeOne(o.runs, [&] {
            worker.start(o.path, instance, day, day.addDays(1));
            loop.exec();
        });
        std::printf("%-44s | %9.1f %8.1f | %6lld\n", "on the worker thread, handed back", viaWorker.median,
                    viaWorker.best, qlonglong(rows));

        std::printf("\n%-44s | %18s | %18s | %9s\n", "ms per sample", "rollups: med best",
                    "without: med best", "added");
        // At least 500 samples per side; runs = 5 gives 1000.
        insertCost(std::max(500, o.runs * 200));

        std::printf("\nLargest relative difference between rollup and raw averages: %.3g\n", worst);
        std::printf("summary30 rollup_ms=%.1f raw_ms=%.1f\n", headline[0][0].median, headline[0][1].median);
        std::printf("summary365 rollup_ms=%.1f raw_ms=%.1f\n", headline[1][0].median, headline[1][1].median);
        // Written as "not ≤" so that a NaN, which fails every comparison, also counts as a
        // mismatch, as does the infinity returned for differing shapes.
        if (!(worst <= 1e-9)) {
            std::fprintf(stderr, "MISMATCH: the rollups and the raw statement disagree\n");
            return 1;
        }
    } catch (const TolvaneError& e) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
