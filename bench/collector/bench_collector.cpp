// One tolvane-collector with many simulated instances (50 by default) at a 5-second
// interval for about a minute. Prints the collector's CPU share and resident memory, the
// rows per second written and the latency per sample.
//   bench_collector [instances] [seconds] [interval] [history]
// history: "sqlite" (the default, a file in a temporary folder), "postgresql" (a database
// of its own, created and dropped, on the server TOLVANE_PG_* name, as ./dev with-postgres
// sets them), or a postgresql://user@host:port/database URL used as it is.
// With TOLVANE_BENCH_LOG=1 it also prints the collector's log.
#include "connection/profile.h"
#include "history/historylocation.h"
#include "settings/tolvaneerror.h"
#include "simmodel/workloadmodel.h"
#include "simserver/simserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// User plus system CPU seconds of a process so far.
double cpuSeconds(qint64 pid)
{
    // Returns 0 when the file cannot be read, so a process that has gone counts as having used no
    // CPU.
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = f.readAll();
    // Fields after the command name, which sits in parentheses and may hold blanks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

qint64 rssKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmRSS:   12345 kB" loses its six-character label, is trimmed and split, and
    // the first word, 12345, is the figure in kilobytes; 0 if no such line.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

void wait(int ms)
{
    // A nested event loop rather than a sleep, so timers and queued signals keep being handled
    // while the bench waits.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs one statement on a connection of the bench's own; the first value, or -1.
qint64 scalarIn(const HistoryLocation& location, const QString& sql)
{
    // Stays -1 when the connection does not open, the statement fails or it returns no row.
    qint64 value = -1;
    {
        // Declared inside the block so the database handle and query are destroyed before
        // removeDatabase, which needs the connection no longer in use.
        QSqlDatabase db;
        if (location.isPostgres()) {
            // The fixed name "bench" is added and removed on every call, so calls never overlap on
            // it.
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench"));
            db.setHostName(location.host());
            db.setPort(location.port());
            db.setDatabaseName(location.database());
            db.setUserName(location.user());
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
            db.setDatabaseName(location.path());
        }
        if (db.open()) {
            QSqlQuery q(db);
            if (!q.exec(sql))
                std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
            else if (q.next())
                value = q.value(0).toLongLong();
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(db.lastError().text()));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return value;
}

qint64 rowsIn(const HistoryLocation& location)
{
    // Clamps the -1 of a failed count to 0. On PostgreSQL the table name is quoted because
    // unquoted names fold to lower case.
    return std::max<qint64>(0, scalarIn(location, location.isPostgres()
                                                      ? QStringLiteral("SELECT count(*) FROM \"SQLPerfTbl\"")
                                                      : QStringLiteral("SELECT COUNT(*) FROM SQLPerfTbl")));
}

HistoryLocation testServer(const QString& database)
{
    // Uses TOLVANE_PG_PORT only when it parses to a positive number; unset or unreadable gives 0
    // and the default port.
    return HistoryLocation::postgres(qEnvironmentVariable("TOLVANE_PG_HOST"),
                                     qEnvironmentVariableIntValue("TOLVANE_PG_PORT") > 0
                                         ? qEnvironmentVariableIntValue("TOLVANE_PG_PORT")
                                         : HistoryLocation::DefaultPort,
                                     database, qEnvironmentVariable("TOLVANE_PG_USER"));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Positional arguments in order; a word that is not a number reads as 0.
    const int instances = args.size() > 1 ? args[1].toInt() : 50;
    const int seconds = args.size() > 2 ? args[2].toInt() : 60;
    const int interval = args.size() > 3 ? args[3].toInt() : 5;
    const QString kind = args.size() > 4 ? args[4] : QStringLiteral("sqlite");
    QTemporaryDir dir;

    HistoryLocation history;
    HistoryLocation admin;
    // The process id in the name keeps concurrent runs on the same server from sharing a database.
    const QString benchDatabase = QStringLiteral("tolvane_bench_%1").arg(QCoreApplication::applicationPid());
    if (kind == QLatin1String("sqlite")) {
        history = HistoryLocation::file(dir.filePath("Tolvane.db"));
    } else if (kind == QLatin1String("postgresql")) {
        if (!qEnvironmentVariableIsSet("TOLVANE_PG_HOST") || !qEnvironmentVariableIsSet("TOLVANE_PG_USER")) {
            std::fprintf(stderr, "TOLVANE_PG_* are not set: run it under ./dev with-postgres\n");
            return 1;
        }
        admin = testServer(qEnvironmentVariable("TOLVANE_PG_DATABASE", QStringLiteral("postgres")));
        // Created through the admin connection; a failure is only printed by scalarIn and the run
        // goes on.
        scalarIn(admin, QStringLiteral("CREATE DATABASE %1").arg(benchDatabase));
        history = testServer(benchDatabase);
    } else {
        try {
            // Any other argument is read as a URL; parse throws TolvaneError when it cannot.
            history = HistoryLocation::parse(kind);
        } catch (const TolvaneError& e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.message()));
            return 1;
        }
    }

    std::vector<std::unique_ptr<SimServer>> servers;
    QStringList collectorArgs{"--interval", QString::number(interval), "--history", history.toString()};
    for (int i = 0; i < instances; ++i) {
        auto server = std::make_unique<SimServer>();
        auto model = std::make_shared<WorkloadModel>(quint32(1000 + i));
        // Zero-padded to at least two digits: i = 0 gives BENCH\SQL01, i = 99 gives BENCH\SQL100.
        const QString name = QStringLiteral("BENCH\\SQL%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        model->setInstanceName(name);
        server->setResponder(model);
        server->setInstanceName(name);
        // The login each instance demands matches the user name and password written into its
        // profile below.
        server->requireLogin(QStringLiteral("monitor"), QStringLiteral("bench"));
        server->setRecording(false);
        if (!server->start()) {
            std::fprintf(stderr, "cannot start simulated instance %d\n", i + 1);
            return 1;
        }
        ConnectionProfile p;
        p.authentication = ConnectionProfile::Server;
        p.server = QStringLiteral("127.0.0.1");
        p.port = QString::number(server->port());
        p.userName = QStringLiteral("monitor");
        p.password = QStringLiteral("bench");
        const QString path = dir.filePath(QStringLiteral("sql%1.txt").arg(i + 1));
        // One profile file per instance, each passed to the collector as its own --profile
        // argument.
        writeProfile(path, p);
        collectorArgs << "--profile" << path;
        servers.push_back(std::move(server));
    }

    QProcess collector;
    collector.start(QStringLiteral(TOLVANE_COLLECTOR), collectorArgs);
    if (!collector.waitForStarted()) {
        std::fprintf(stderr, "cannot start the collector\n");
        return 1;
    }
    const qint64 pid = collector.processId();
    // Connecting (login, install, priming) is not the steady state: measure after it.
    wait(3000 + interval * 1000);
    // Row count and CPU are read just before the clock starts, so the differences cover only the
    // measured window.
    const qint64 rowsBefore = rowsIn(history);
    const double cpuBefore = cpuSeconds(pid);
    QElapsedTimer clock;
    clock.start();
    qint64 peakRss = 0;
    while (clock.elapsed() < qint64(seconds) * 1000) {
        wait(1000);
        // Resident memory is sampled once a second, and the highest reading is kept as the peak.
        peakRss = std::max(peakRss, rssKb(pid));
    }
    const double elapsed = double(clock.elapsed()) / 1000.0;
    const double cpu = cpuSeconds(pid) - cpuBefore;
    const qint64 rowsAfter = rowsIn(history);
    const qint64 rss = rssKb(pid);
    collector.terminate();
    collector.waitForFinished(30000);
    // Read only after the collector has ended; the error channel is not forwarded, so its output
    // is held by QProcess until now.
    const QString log = QString::fromLocal8Bit(collector.readAllStandardError());
    const QRegularExpressionMatch latency =
        QRegularExpression(QStringLiteral("p50 (\\d+) ms, p99 (\\d+) ms")).match(log);
    const int errors = int(log.count(QStringLiteral("error:")));

    std::printf("collector: %d instances, %d s interval, %.0f s measured, %s history\n", instances, interval,
                elapsed, history.isPostgres() ? "PostgreSQL" : "SQLite");
    // CPU seconds over wall seconds: 3 seconds of CPU in 60 seconds prints 5.0 percent.
    std::printf("  CPU share        %.1f %% of one core\n", 100.0 * cpu / elapsed);
    std::printf("  RSS              %.1f MB (peak %.1f MB)\n", double(rss) / 1024.0,
                double(peakRss) / 1024.0);
    // Each instance should give one row per interval: 50 instances every 5 seconds expect 10 rows
    // a second.
    std::printf("  rows written     %lld (%.1f rows/s; expected %.1f rows/s)\n",
                static_cast<long long>(rowsAfter - rowsBefore), double(rowsAfter - rowsBefore) / elapsed,
                double(instances) / interval);
    if (latency.hasMatch())
        std::printf("  sample latency   p50 %s ms, p99 %s ms (tick to last reply, whole run)\n",
                    qPrintable(latency.captured(1)), qPrintable(latency.captured(2)));
    std::printf("  errors logged    %d\n", errors);
    if (qEnvironmentVariableIntValue("TOLVANE_BENCH_LOG") == 1)
        std::printf("%s", qPrintable(log));
    // admin is set only in the "postgresql" case, so only the database this run created is
    // dropped; FORCE ends any sessions still attached to it.
    if (!admin.isNull())
        scalarIn(admin, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(benchDatabase));
    // The bench's exit status is the collector's own.
    return collector.exitCode();
}
