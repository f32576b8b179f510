// Times the history queries over a long history, with and without the
// (SQLInstance, collection_time) index: the daily query for one day and the summary
// "%H - by Hour" over 30 days, on 90 days of 5-second samples of two instances.
//
//   bench_history [file [days]]   (default /tmp/tolvane-history-bench.db, 90 days; the file is
//                                  built once, then reused)

#include "dailyqueryworker.h"
#include "historygenerator.h"
#include "historyqueries.h"
#include "historyschema.h"
#include "historystore.h"
#include "tolvaneerror.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

struct Timing {
    double ms = 0;
    qsizetype rows = 0;
};

// The median of a few runs after one warm-up, so the page cache holds the file. The
// clock stops when the result is complete, before it is freed.
Timing measure(int runs, const std::function<HistoryResult()>& run) {
    Timing t;
    t.rows = run().rows.size();
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        const HistoryResult result = run();
        times << clock.nsecsElapsed() / 1e6;
        t.rows = result.rows.size();
    }
    std::sort(times.begin(), times.end());
    t.ms = times[times.size() / 2];
    return t;
}

QString plan(const QSqlDatabase& db, const QString& sql) {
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

void print(const char* format, const QString& text) {
    std::printf(format, qPrintable(text));
}

} // namespace

int main(int argc, char** argv) {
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
            const qint64 rows = HistoryGenerator::generate(path, options, [](double done) {
                std::printf("\r  %3.0f%%", done * 100);
                std::fflush(stdout);
            });
            std::printf("\r  %lld rows in %.1f s\n", qlonglong(rows), clock.elapsed() / 1000.0);
        }

        Timing dailyScan;
        Timing summaryScan;
        qlonglong rows = 0;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
            db.setDatabaseName(path);
            if (!db.open())
                throw TolvaneError(QStringLiteral("cannot open %1").arg(path));
            QSqlQuery q(db);
            q.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(QLatin1String(HistorySchema::TimeIndex)));
            q.exec(QStringLiteral("SELECT COUNT(*) FROM SQLPerfTbl"));
            rows = q.next() ? q.value(0).toLongLong() : 0;
            q.finish();
            std::printf("History: %s, %lld rows, %.0f MB\n", qPrintable(path), rows,
                        QFileInfo(path).size() / 1048576.0);
            print("  plan without index: %s\n", plan(db, HistoryQueries::perfQuerySql()));
            dailyScan =
                measure(3, [&] { return HistoryQueries::PerfQuery(db, instance, day, day.addDays(1)); });
            summaryScan = measure(
                3, [&] { return HistoryQueries::PerfAvgQry(db, instance, monthFrom, monthUntil, byHour); });
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench"));

        HistoryStore store(path);
        QElapsedTimer clock;
        clock.start();
        store.CheckDBExists();
        const double indexBuild = clock.elapsed() / 1000.0;
        print("  plan with index:    %s\n", plan(store.database(), HistoryQueries::perfQuerySql()));
        print("  summary plan:       %s\n", plan(store.database(), HistoryQueries::perfAvgQrySql()));
        std::printf("  index built on open in %.1f s\n\n", indexBuild);

        const QSqlDatabase db = store.database();
        const Timing dailyIndexed =
            measure(5, [&] { return HistoryQueries::PerfQuery(db, instance, day, day.addDays(1)); });
        const Timing summaryIndexed = measure(
            3, [&] { return HistoryQueries::PerfAvgQry(db, instance, monthFrom, monthUntil, byHour); });

        // The daily query as the page runs it: its own connection on a worker thread,
        // rows handed back to this thread.
        DailyQueryWorker worker;
        QEventLoop loop;
        HistoryResult workerResult;
        QObject::connect(&worker, &DailyQueryWorker::finished, &loop, [&](const HistoryResult& r) {
            workerResult = r;
            loop.quit();
        });
        QObject::connect(&worker, &DailyQueryWorker::failed, &loop, [&](const QString& message) {
            std::printf("worker failed: %s\n", qPrintable(message));
            loop.quit();
        });
        const Timing viaWorker = measure(5, [&] {
            worker.start(path, instance, day, day.addDays(1));
            loop.exec();
            return workerResult;
        });

        std::printf("%-44s %10s %10s %8s %8s\n", "query", "scan ms", "index ms", "ratio", "rows");
        std::printf("%-44s %10.1f %10.1f %7.1fx %8lld\n", "daily, one day (PerfQuery)", dailyScan.ms,
                    dailyIndexed.ms, dailyScan.ms / dailyIndexed.ms, qlonglong(dailyIndexed.rows));
        std::printf("%-44s %10.1f %10.1f %7.1fx %8lld\n", "summary \"%H - by Hour\", 30 days (PerfAvgQry)",
                    summaryScan.ms, summaryIndexed.ms, summaryScan.ms / summaryIndexed.ms,
                    qlonglong(summaryIndexed.rows));
        std::printf("%-44s %10s %10.1f %8s %8lld\n", "daily, one day, via the worker thread", "",
                    viaWorker.ms, "", qlonglong(viaWorker.rows));
        if (dailyScan.rows != dailyIndexed.rows || summaryScan.rows != summaryIndexed.rows) {
            std::printf("MISMATCH: the scan and the index gave different row counts\n");
            return 1;
        }
    } catch (const TolvaneError& e) {
        std::printf("failed: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
