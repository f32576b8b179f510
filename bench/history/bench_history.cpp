// Times the history queries over a long history, with and without the
// (SQLInstance, collection_time) index: the daily query for one day and the summary
// "%H - by Hour" over 30 days, on 90 days of 5-second samples of two instances, with the
// file in the system's page cache (warm) and evicted from it before each run (cold).
//
// The daily query is timed three ways: the statement run to its end (SQLite finds the
// day's rows and computes each with all 71 values: the query's own time), then with every
// value also read out through SQLite's C API, then with the grid's values built as the
// page builds them. The last two add the same per-value work to the scan and the index.
//
//   bench_history [file [days]]   (default /tmp/tolvane-history-bench.db, 90 days; the file
//                                  is built once, then reused)

#include "dailyqueryworker.h"
#include "historygenerator.h"
#include "historyqueries.h"
#include "historyschema.h"
#include "historystore.h"
#include "tolvaneerror.h"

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
void evict(const QString& path)
{
    for (const char* suffix : {"", "-wal"}) {
        const int fd = ::open(QFile::encodeName(path + QLatin1String(suffix)).constData(), O_RDONLY);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// The median of a few runs. Warm: after a few untimed runs, which fill the page caches and
// let the process settle after the phase before (the first runs after a long scan are
// slower by up to a quarter while freed memory is handed out again). Cold: the file is
// evicted before every run. A run returns its row count and leaves its result in
// the given place, so the clock stops before the result is freed.
Timing measure(Cache cache, const QString& path, int runs,
               const std::function<qsizetype(HistoryResult&)>& run)
{
    Timing t;
    for (int i = 0; cache == Cache::Warm && i < 3; ++i) {
        HistoryResult first;
        t.rows = run(first);
    }
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        if (cache == Cache::Cold)
            evict(path);
        HistoryResult result;
        QElapsedTimer clock;
        clock.start();
        t.rows = run(result);
        times << clock.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    t.bestMs = times.first();
    t.ms = times[times.size() / 2];
    return t;
}

// What is done with each row that SQLite yields.
enum class Read {
    Nothing, // the statement run to its end: SQLite computes every row with all its values
    Values,  // and every value also read out through the C API
};

// The daily statement as SQLite alone runs it, nothing built from its rows.
qsizetype stepOnly(const QSqlDatabase& db, const QString& instance, const QDate& from, const QDate& until,
                   Read read)
{
    sqlite3* handle = *static_cast<sqlite3* const*>(db.driver()->handle().constData());
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = HistoryQueries::perfQuerySql().toUtf8();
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
    std::function<qsizetype(const QSqlDatabase&, HistoryResult&)> run;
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
        if (!QFileInfo::exists(path)) {
            std::printf("Building %s: %d days of %d-second samples for %lld instances\n", qPrintable(path),
                        options.days, options.intervalSeconds, qlonglong(options.instances.size()));
            QElapsedTimer clock;
            clock.start();
            const qint64 rows = HistoryGenerator::generate(path, options);
            std::printf("  %lld rows in %.1f s\n", qlonglong(rows), clock.elapsed() / 1000.0);
        }

        QList<Figures> figures{
            {"daily, one day: statement run",
             [&](const QSqlDatabase& db, HistoryResult&) {
                 return stepOnly(db, instance, day, day.addDays(1), Read::Nothing);
             },
             {},
             {}},
            {"daily, one day: every value read out",
             [&](const QSqlDatabase& db, HistoryResult&) {
                 return stepOnly(db, instance, day, day.addDays(1), Read::Values);
             },
             {},
             {}},
            {"daily, one day: result rows built",
             [&](const QSqlDatabase& db, HistoryResult& out) {
                 out = HistoryQueries::PerfQuery(db, instance, day, day.addDays(1));
                 return out.rows.size();
             },
             {},
             {}},
            {"summary \"%H - by Hour\", 30 days",
             [&](const QSqlDatabase& db, HistoryResult& out) {
                 out = HistoryQueries::PerfAvgQry(db, instance, monthFrom, monthUntil, byHour);
                 return out.rows.size();
             },
             {},
             {}},
        };
        const auto timeAll = [&](const QSqlDatabase& db, bool indexed) {
            for (Figures& f : figures)
                for (const Cache c : {Cache::Warm, Cache::Cold}) {
                    const auto run = [&](HistoryResult& out) { return f.run(db, out); };
                    (indexed ? f.index : f.scan)[int(c)] = measure(c, path, indexed ? 9 : 5, run);
                }
        };
        {
            // Opened as the program opens every history connection, so that the two phases
            // differ only in the index.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
            db.setConnectOptions(HistoryStore::connectOptions(5000));
            db.setDatabaseName(HistoryStore::openName(path));
            if (!db.open() || !HistoryStore::setCacheSize(db))
                throw TolvaneError(QStringLiteral("cannot open %1").arg(path));
            QSqlQuery q(db);
            q.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(QLatin1String(HistorySchema::TimeIndex)));
            q.exec(QStringLiteral("SELECT COUNT(*) FROM SQLPerfTbl"));
            const qlonglong rows = q.next() ? q.value(0).toLongLong() : 0;
            q.finish();
            std::printf("History: %s, %lld rows, %.0f MB\n", qPrintable(path), rows,
                        QFileInfo(path).size() / 1048576.0);
            std::printf("  daily plan without the index: %s\n",
                        qPrintable(plan(db, HistoryQueries::perfQuerySql())));
            timeAll(db, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench"));

        HistoryStore store(path);
        QElapsedTimer clock;
        clock.start();
        store.CheckDBExists();
        std::printf("  index built on open in %.1f s\n", clock.elapsed() / 1000.0);
        {
            // Both phases read the main file: the new index goes there from the log.
            QSqlQuery q(store.database());
            q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            q.exec(QStringLiteral("PRAGMA cache_size"));
            std::printf("  page cache: %lld KB\n", q.next() ? -q.value(0).toLongLong() : 0);
        }
        std::printf("  daily plan:   %s\n",
                    qPrintable(plan(store.database(), HistoryQueries::perfQuerySql())));
        std::printf("  summary plan: %s\n\n",
                    qPrintable(plan(store.database(), HistoryQueries::perfAvgQrySql())));
        timeAll(store.database(), true);

        // The daily query as the page runs it: a connection of its own on a worker thread,
        // the rows handed back to this thread.
        DailyQueryWorker worker;
        QEventLoop loop;
        QObject::connect(&worker, &DailyQueryWorker::failed, &loop, [&](const QString& message) {
            std::printf("worker failed: %s\n", qPrintable(message));
            loop.quit();
        });
        const auto viaWorker = [&](HistoryResult& out) {
            const QMetaObject::Connection done =
                QObject::connect(&worker, &DailyQueryWorker::finished, &loop, [&](const HistoryResult& r) {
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
