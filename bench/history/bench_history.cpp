// Times the history queries over a long history, with and without the
// (SQLInstance, collection_time) index: the daily query for one day and the summary
// "%H - by Hour" over 30 days, on 90 days of 5-second samples of two instances, with the
// file in the system's page cache (warm) and evicted from it before each run (cold).
// "Without the index" is the same statement told to read the whole table (NOT INDEXED),
// which gives the plan of a file that has no index, on the same connection.
//
// The daily query is timed three ways: the statement run to its end (SQLite finds the
// day's rows and computes each with all 71 values: the query's own time), then with every
// value also read out through SQLite's C API, then with the grid's values built as the
// page builds them. The last two add the same per-value work to the scan and the index.
//
//   bench_history [file [days]]   (default /tmp/tolvane-history-bench.db, 90 days; the file
//                                  is built once, then reused)

#include "history/historyqueries.h"
#include "history/historyqueryworker.h"
#include "history/historyschema.h"
#include "history/historystore.h"
#include "historygenerator.h"
#include "settings/tolvaneerror.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The median run and the fastest. On a shared virtual machine other work only ever adds
// time (to the CPU time as well: a stolen slice counts as the process's), so the fastest
// run is the closest to the query's own cost; the median shows what a user meets.
struct Timing {
    double ms = 0;
    double bestMs = 0;
    qsizetype rows = 0;
};

enum class Cache { Warm, Cold };

// Drops the file's pages from the system's page cache, as after a restart or after days
// of sampling that read nothing back: what a look at an older day usually meets.
// A child process does it: closing a descriptor of the file here would release the locks
// SQLite holds on it, which belong to the whole process.
void evict(const QString& path)
{
    const QByteArray files[] = {QFile::encodeName(path), QFile::encodeName(path + QLatin1String("-wal"))};
    const pid_t child = ::fork();
    if (child == 0) {
        for (const QByteArray& file : files) {
            const int fd = ::open(file.constData(), O_RDONLY);
            if (fd < 0)
                continue;
            ::fdatasync(fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
        ::_exit(0);
    }
    if (child > 0)
        ::waitpid(child, nullptr, 0);
}

Timing summarize(QList<double> times, qsizetype rows)
{
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.first(), rows};
}

using Run = std::function<qsizetype(HistoryResult&)>;

// A run returns its row count and leaves its result in the given place, so that the
// clock stops before the result is freed.
double timeOne(const Run& run, qsizetype& rows)
{
    HistoryResult result;
    QElapsedTimer clock;
    clock.start();
    rows = run(result);
    return clock.nsecsElapsed() / 1e6;
}

// One run alone, timed a few times. Warm: after two untimed runs that fill the page
// caches. Cold: the file is evicted before every run.
Timing measure(Cache cache, const QString& path, int runs, const Run& run)
{
    qsizetype rows = 0;
    for (int i = 0; cache == Cache::Warm && i < 2; ++i)
        timeOne(run, rows);
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        if (cache == Cache::Cold)
            evict(path);
        times << timeOne(run, rows);
    }
    return summarize(times, rows);
}

// The scan and the index in turns on one connection, so that both meet the same state of
// a shared machine (whose speed here drifts by a third from one minute to the next), and
// in alternating order, so that neither always follows the other.
std::pair<Timing, Timing> measurePair(Cache cache, const QString& path, int pairs, const Run& scan,
                                      const Run& index)
{
    qsizetype scanRows = 0;
    qsizetype indexRows = 0;
    for (int i = 0; cache == Cache::Warm && i < 2; ++i) {
        timeOne(scan, scanRows);
        timeOne(index, indexRows);
    }
    QList<double> scanTimes;
    QList<double> indexTimes;
    for (int i = 0; i < 2 * pairs; ++i) {
        const bool scanNow = (i % 2 == 0) == (i / 2 % 2 == 0);
        if (cache == Cache::Cold)
            evict(path);
        if (scanNow)
            scanTimes << timeOne(scan, scanRows);
        else
            indexTimes << timeOne(index, indexRows);
    }
    return {summarize(scanTimes, scanRows), summarize(indexTimes, indexRows)};
}

// What is done with each row that SQLite yields.
enum class Read {
    Nothing, // the statement run to its end: SQLite computes every row with all its values
    Values,  // and every value also read out through the C API
};

// The daily statement as SQLite alone runs it, nothing built from its rows.
qsizetype stepOnly(const QSqlDatabase& db, const QString& instance, const QDate& from, const QDate& until,
                   Read read, HistoryQueries::Access access)
{
    sqlite3* handle = *static_cast<sqlite3* const*>(db.driver()->handle().constData());
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = HistoryQueries::dailyQuerySql(access).toUtf8();
    if (sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
        throw TolvaneError(QString::fromUtf8(sqlite3_errmsg(handle)));
    const QByteArray start = HistorySchema::storedMidnight(from).toUtf8();
    const QByteArray end = HistorySchema::storedMidnight(until).toUtf8();
    const QByteArray name = instance.toUtf8();
    sqlite3_bind_text(stmt, sqlite3_bind_parameter_index(stmt, ":dStartDate"), start.constData(), -1,
                      SQLITE_STATIC);
    sqlite3_bind_text(stmt, sqlite3_bind_parameter_index(stmt, ":dEndDate"), end.constData(), -1,
                      SQLITE_STATIC);
    sqlite3_bind_text(stmt, sqlite3_bind_parameter_index(stmt, ":sqlinstance"), name.constData(), -1,
                      SQLITE_STATIC);
    qsizetype rows = 0;
    double sum = 0;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        for (int i = 0; read == Read::Values && i < columns; ++i) {
            sqlite3_value* v = sqlite3_column_value(stmt, i);
            sum += sqlite3_value_type(v) == SQLITE_TEXT ? sqlite3_value_bytes(v) : sqlite3_value_double(v);
        }
    }
    sqlite3_finalize(stmt);
    return sum >= 0 ? rows : -1;
}

QString plan(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    q.bindValue(QStringLiteral(":dStartDate"), QStringLiteral("2025-02-01 00:00:00"));
    q.bindValue(QStringLiteral(":dEndDate"), QStringLiteral("2025-02-02 00:00:00"));
    q.bindValue(QStringLiteral(":sqlinstance"), QStringLiteral("X"));
    if (sql.contains(QLatin1String(":avgby"))) {
        q.bindValue(QStringLiteral(":avgby"), QStringLiteral("%H"));
        q.bindValue(QStringLiteral(":hms"), 1);
    }
    q.exec();
    QStringList steps;
    while (q.next())
        steps << q.value(3).toString();
    return steps.join(QLatin1String("; "));
}

// A query's timings: scan and index, each with a warm and a cold cache.
struct Figures {
    const char* name;
    std::function<qsizetype(HistoryQueries::Access, HistoryResult&)> run;
    Timing scan[2];
    Timing index[2];
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString path =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/tolvane-history-bench.db");
    HistoryGenerator::Options options;
    if (argc > 2)
        options.days = std::max(61, QByteArray(argv[2]).toInt());
    const QString instance = options.instances.first();
    const QDate day = options.firstDay.addDays(44);
    const QDate monthFrom = options.firstDay.addDays(30);
    const QDate monthUntil = monthFrom.addDays(30);
    const AverageGrouping byHour = HistoryQueries::grouping(QStringLiteral("%H - by Hour"));

    try {
        HistoryStore store(path);
        if (!QFileInfo::exists(path)) {
            std::printf("Building %s: %d days of %d-second samples for %lld instances\n", qPrintable(path),
                        options.days, options.intervalSeconds, qlonglong(options.instances.size()));
            QElapsedTimer clock;
            clock.start();
            const qint64 rows = HistoryGenerator::generate(path, options);
            std::printf("  %lld rows in %.1f s\n", qlonglong(rows), clock.elapsed() / 1000.0);
        }

        using HistoryQueries::Access;
        QList<Figures> figures{
            {"daily, one day: statement run",
             [&](Access access, HistoryResult&) {
                 return stepOnly(store.database(), instance, day, day.addDays(1), Read::Nothing, access);
             },
             {},
             {}},
            {"daily, one day: every value read out",
             [&](Access access, HistoryResult&) {
                 return stepOnly(store.database(), instance, day, day.addDays(1), Read::Values, access);
             },
             {},
             {}},
            {"daily, one day: result rows built",
             [&](Access access, HistoryResult& out) {
                 out = HistoryQueries::dailyQuery(store.database(), instance, day, day.addDays(1), access);
                 return out.rows.size();
             },
             {},
             {}},
            {"summary \"%H - by Hour\", 30 days",
             [&](Access access, HistoryResult& out) {
                 out = HistoryQueries::averageQuery(store.database(), instance, monthFrom, monthUntil, byHour,
                                                    access);
                 return out.rows.size();
             },
             {},
             {}},
        };

        // The program's own connection, which creates the index when the file lacks it.
        QElapsedTimer clock;
        clock.start();
        store.openOrCreate();
        {
            QSqlQuery q(store.database());
            // The index (if it was just built) goes from the log into the main file.
            q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            q.exec(QStringLiteral("SELECT COUNT(*) FROM SQLPerfTbl"));
            const qlonglong rows = q.next() ? q.value(0).toLongLong() : 0;
            q.exec(QStringLiteral("PRAGMA cache_size"));
            const qlonglong cacheKb = q.next() ? -q.value(0).toLongLong() : 0;
            std::printf("History: %s, %lld rows, %.0f MB, opened in %.1f s, page cache %lld KB\n",
                        qPrintable(path), rows, QFileInfo(path).size() / 1048576.0, clock.elapsed() / 1000.0,
                        cacheKb);
        }
        for (const Access access : {Access::FullScan, Access::Index}) {
            const char* name = access == Access::Index ? "index" : "scan ";
            std::printf("  daily plan, %s:   %s\n", name,
                        qPrintable(plan(store.database(), HistoryQueries::dailyQuerySql(access))));
            std::printf("  summary plan, %s: %s\n", name,
                        qPrintable(plan(store.database(), HistoryQueries::averageQuerySql(access))));
        }
        std::printf("\n");
        for (Figures& f : figures)
            for (const Cache c : {Cache::Warm, Cache::Cold}) {
                const Run scan = [&](HistoryResult& out) { return f.run(Access::FullScan, out); };
                const Run index = [&](HistoryResult& out) { return f.run(Access::Index, out); };
                std::tie(f.scan[int(c)], f.index[int(c)]) = measurePair(c, path, 7, scan, index);
            }

        // The daily query as the page runs it: a connection of its own on a worker thread,
        // the rows handed back to this thread.
        HistoryQueryWorker worker;
        QEventLoop loop;
        QObject::connect(&worker, &HistoryQueryWorker::failed, &loop, [&](const QString& message) {
            std::printf("worker failed: %s\n", qPrintable(message));
            loop.quit();
        });
        const auto viaWorker = [&](HistoryResult& out) {
            const QMetaObject::Connection done =
                QObject::connect(&worker, &HistoryQueryWorker::finished, &loop, [&](const HistoryResult& r) {
                    out = r;
                    loop.quit();
                });
            worker.start(path, instance, day, day.addDays(1));
            loop.exec();
            QObject::disconnect(done);
            return out.rows.size();
        };
        const Timing workerWarm = measure(Cache::Warm, path, 5, viaWorker);
        const Timing workerCold = measure(Cache::Cold, path, 5, viaWorker);

        std::printf("%-38s %-5s | %18s | %18s | %16s | %6s\n", "wall clock, ms", "cache",
                    "scan:  median best", "index: median best", "ratio: med  best", "rows");
        bool same = true;
        for (const Figures& f : figures) {
            for (int c = 0; c < 2; ++c)
                std::printf("%-38s %-5s | %9.1f %8.1f | %9.1f %8.1f | %7.1fx %6.1fx | %6lld\n",
                            c ? "" : f.name, c ? "cold" : "warm", f.scan[c].ms, f.scan[c].bestMs,
                            f.index[c].ms, f.index[c].bestMs, f.scan[c].ms / f.index[c].ms,
                            f.scan[c].bestMs / f.index[c].bestMs, qlonglong(f.index[c].rows));
            same = same && f.scan[0].rows == f.index[0].rows && f.scan[1].rows == f.index[1].rows;
        }
        const Timing viaThread[2] = {workerWarm, workerCold};
        for (int c = 0; c < 2; ++c)
            std::printf("%-38s %-5s | %18s | %9.1f %8.1f | %16s | %6lld\n",
                        c ? "" : "daily, one day: on the worker thread", c ? "cold" : "warm", "",
                        viaThread[c].ms, viaThread[c].bestMs, "", qlonglong(viaThread[c].rows));
        if (!same || workerWarm.rows != figures[1].index[0].rows) {
            std::printf("MISMATCH: the scan and the index gave different row counts\n");
            return 1;
        }
    } catch (const TolvaneError& e) {
        std::printf("failed: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
