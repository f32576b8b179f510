// tolvane-collector as a program of its own against simulated instances in this
// process, through the real client stack; its history read back from the SQLite file, or
// from the suite's PostgreSQL.
#include "collectorfixture.h"
#include "pgtestserver.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Each name carries a backslash, as named instances do, which exercises label escaping in the
// metrics test.
const QStringList Names{QStringLiteral("SIM\\ALPHA"), QStringLiteral("SIM\\BRAVO"),
                        QStringLiteral("SIM\\CHARLIE")};

// One HTTP exchange with the metrics server: the whole answer, head and body.
QByteArray httpGet(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(request);
    QByteArray answer;
    // Reading stops after five seconds with no new data, so a full answer takes the server closing
    // the socket or going quiet; an unreachable port gives an empty array.
    while (socket.waitForReadyRead(5000))
        answer += socket.readAll();
    return answer + socket.readAll();
}

} // namespace

// Each test runs tolvane-collector, from the TOLVANE_COLLECTOR path, as a child process against
// fresh simulated instances in a fresh temporary folder, and reads its stderr and history back;
// init and cleanup bracket every test function and every data row.
class TestCollector final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // m_history defaults to a SQLite file in this folder; tests that call usePostgres replace
        // it.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_sims = std::make_unique<SimInstances>(m_dir->path());
        m_history = m_dir->filePath(QStringLiteral("Tolvane.db"));
    }

    void cleanup()
    {
        // Processes are killed before the simulated servers they talk to are destroyed.
        if (m_collector && m_collector->state() != QProcess::NotRunning) {
            m_collector->kill();
            m_collector->waitForFinished(5000);
        }
        if (m_second && m_second->state() != QProcess::NotRunning) {
            m_second->kill();
            m_second->waitForFinished(5000);
        }
        m_collector.reset();
        m_second.reset();
        m_sims.reset();
        // m_raw, the test's own connection, is reset before m_pg, whose destructor drops the
        // database, and the folder holding profiles and SQLite files goes last.
        m_raw.reset();
        m_pg.reset();
        m_dir.reset();
    }

    // Runs the test once against a SQLite file and once against PostgreSQL.
    void threeInstancesAndOneHeld_data() { historyKinds(); }

    // Three instances from a configuration file, whose interval the command line
    // overrides: each gets its rows and is listed among the history's instances. One
    // held server holds up only itself.
    void threeInstancesAndOneHeld()
    {
        QFETCH(bool, postgres);
        if (postgres) {
            REQUIRE_POSTGRES();
            usePostgres();
        }
        QStringList profiles;
        for (const QString& name : Names)
            profiles << m_sims->add(name);
        // add returns an empty path for any server that failed to start.
        QVERIFY(!profiles.contains(QString()));
        const QString config = m_dir->filePath(QStringLiteral("collector.ini"));
        QFile ini(config);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // For SQLite the file names only Tolvane.db, which the collector resolves against the
        // configuration file's folder, the same folder m_history points into; Interval=600 is then
        // overridden by --interval 1 on the command line.
        ini.write(QStringLiteral("[Collector]\nInterval=600\nHistory=%1\n\n[Instances]\n")
                      .arg(postgres ? m_history : QStringLiteral("Tolvane.db"))
                      .toUtf8());
        // Profile entries are bare file names too, sim1.txt to sim3.txt, resolved the same way.
        for (int i = 0; i < profiles.size(); ++i)
            ini.write(
                QStringLiteral("sim%1=%2\n").arg(i + 1).arg(QFileInfo(profiles[i]).fileName()).toUtf8());
        ini.close();

        start({"--config", config, "--interval", "1"});
        QTRY_VERIFY_WITH_TIMEOUT(everyInstanceHasRows(3), 30000);
        QCOMPARE(registered(), Names);

        // server(1) is SIM\BRAVO, the second added; holding its answers for 60 seconds outlasts
        // the 20 second wait below.
        m_sims->server(1).setFaults(SimFaults{.holdSeconds = 60});
        // The held instance's sample in flight may still land; nothing after it.
        const QHash<QString, int> before = rows();
        // The other two instances must each gain at least four rows while the held one gains at
        // most the single sample already in flight.
        QTRY_VERIFY_WITH_TIMEOUT(rows().value(Names[0]) >= before.value(Names[0]) + 4 &&
                                     rows().value(Names[2]) >= before.value(Names[2]) + 4,
                                 20000);
        QVERIFY(rows().value(Names[1]) <= before.value(Names[1]) + 1);
        // m_log holds what everyInstanceHasRows read from stderr while polling.
        QVERIFY2(!m_log.contains(SimInstances::Password.toUtf8()), m_log.constData());
    }

    // A second collector for an instance another one writes is refused for that instance,
    // in one clear line, and goes on writing its other instance; the first keeps writing.
    // The second takes the instance over when the first is gone.
    void secondCollectorForAnInstanceIsRefused()
    {
        // The claim on an instance is only checked against PostgreSQL.
        REQUIRE_POSTGRES();
        usePostgres();
        const QString shared = m_sims->add(Names[0]);
        const QString own = m_sims->add(Names[1]);
        // The first collector writes only Names[0]; the second below gets that same profile plus
        // one for Names[1].
        start({"--profile", shared, "--interval", "1", "--history", m_history});
        QTRY_VERIFY_WITH_TIMEOUT(rows().value(Names[0]) >= 2, 30000);

        m_second = std::make_unique<QProcess>();
        m_second->start(QStringLiteral(TOLVANE_COLLECTOR),
                        {"--profile", shared, "--profile", own, "--interval", "1", "--history", m_history});
        QVERIFY(m_second->waitForStarted());
        QByteArray secondLog;
        const QByteArray refusal =
            QStringLiteral("Instance %1 is already written by another collector").arg(Names[0]).toUtf8();
        // readAllStandardError returns only output that arrived since the previous read, so each
        // poll appends it to secondLog.
        QTRY_VERIFY_WITH_TIMEOUT((secondLog += m_second->readAllStandardError()).contains(refusal), 30000);
        const QHash<QString, int> atRefusal = rows();
        // After the refusal both instances must keep growing: Names[0] through the first
        // collector, Names[1] through the second.
        QTRY_VERIFY_WITH_TIMEOUT(rows().value(Names[0]) >= atRefusal.value(Names[0]) + 4 &&
                                     rows().value(Names[1]) >= atRefusal.value(Names[1]) + 4,
                                 20000);
        QCOMPARE(m_second->state(), QProcess::Running);
        secondLog += m_second->readAllStandardError();
        // Many intervals pass during the wait above, yet the refusal must have been logged exactly
        // once.
        QVERIFY2(secondLog.count(refusal) == 1, secondLog.constData());
        // readLog reads the first collector, which must report no error.
        QVERIFY2(!readLog().contains("error"), m_log.constData());

        // Once the first collector is gone, the second takes the instance over.
        m_collector->kill();
        QVERIFY(m_collector->waitForFinished(5000));
        const int afterKill = rows().value(Names[0]);
        // With the first collector dead, Names[0] gains rows only if the second has taken it over.
        QTRY_VERIFY_WITH_TIMEOUT(rows().value(Names[0]) >= afterKill + 2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT((secondLog += m_second->readAllStandardError()).contains("written again"),
                                 10000);
    }

    // A dropped connection is one line, its reconnect another, and sampling goes on.
    void droppedInstanceReconnectsByItself()
    {
        const QString profile = m_sims->add(Names[0]);
        start({"--profile", profile, "--interval", "1", "--history", m_history});
        // With a single instance, this waits for two samples before the sessions are dropped.
        QTRY_VERIFY_WITH_TIMEOUT(everyInstanceHasRows(2), 30000);
        m_sims->server(0).dropSessions();
        QTRY_VERIFY_WITH_TIMEOUT(readLog().contains("reconnected after"), 30000);
        // The baseline is taken after the reconnect was logged, so two further rows show that
        // sampling resumed; this test uses SQLite only and reads the file directly.
        const int rows = rowsPerInstance(m_history).value(Names[0]);
        QTRY_VERIFY_WITH_TIMEOUT(rowsPerInstance(m_history).value(Names[0]) >= rows + 2, 20000);
        // The counts use m_log as last filled by readLog inside the wait above.
        QCOMPARE(m_log.count("connection lost"), 1);
        QCOMPARE(m_log.count("reconnected after"), 1);
        // A dropped connection must be reported as a lost connection, not as a failed or resumed
        // sample.
        QVERIFY2(!m_log.contains("sample failed") && !m_log.contains("samples again"), m_log.constData());
        QVERIFY2(!m_log.contains(SimInstances::Password.toUtf8()), m_log.constData());
    }

    // SIGTERM ends the program with every sample it took in the file, also while a
    // server holds its answer; SIGKILL loses nothing committed and leaves a sound file.
    void stopsCleanlyOnSigterm()
    {
        const QString profile = m_sims->add(Names[0]);
        const QString second = m_sims->add(Names[1]);
        start({"--profile", profile, "--profile", second, "--interval", "1", "--history", m_history});
        QTRY_VERIFY_WITH_TIMEOUT(everyInstanceHasRows(3), 30000);
        // A server that holds its answer does not hold up the stop.
        m_sims->server(1).setFaults(SimFaults{.holdSeconds = 600});
        // Names[0] keeps sampling while Names[1] is held.
        QTRY_VERIFY_WITH_TIMEOUT(rowsPerInstance(m_history).value(Names[0]) >= 4, 10000);
        m_collector->terminate();
        QVERIFY(m_collector->waitForFinished(20000));
        // A normal exit with code 0, not death by the signal.
        QCOMPARE(m_collector->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_collector->exitCode(), 0);
        const QRegularExpressionMatch stopped =
            QRegularExpression(QStringLiteral("stopped; (\\d+) samples written"))
                .match(QString::fromUtf8(readLog()));
        QVERIFY2(stopped.hasMatch(), m_log.constData());
        const QHash<QString, int> rows = rowsPerInstance(m_history);
        // The rows of both instances must add up to the logged count: with 5 and 3 rows the log
        // has to say "stopped; 8 samples written".
        QCOMPARE(rows.value(Names[0]) + rows.value(Names[1]), stopped.captured(1).toInt());
    }

    // Runs once against a SQLite file and once against PostgreSQL.
    void killedMidRunKeepsWhatWasCommitted_data() { historyKinds(); }
    void killedMidRunKeepsWhatWasCommitted()
    {
        QFETCH(bool, postgres);
        if (postgres) {
            REQUIRE_POSTGRES();
            usePostgres();
        }
        const QString profile = m_sims->add(Names[0]);
        start({"--profile", profile, "--interval", "1", "--history", m_history});
        QTRY_VERIFY_WITH_TIMEOUT(everyInstanceHasRows(3), 30000);
        const int committed = rows().value(Names[0]);
        m_collector->kill();
        QVERIFY(m_collector->waitForFinished(5000));
        // Every row seen before the kill must still be present.
        QVERIFY(rows().value(Names[0]) >= committed);
        if (postgres) {
            // The killed collector's claim on the instance ended with its connection: a
            // new collector writes it at once.
            const int afterKill = rows().value(Names[0]);
            // start replaces m_collector and clears m_log, so the check below sees only the new
            // process's output.
            start({"--profile", profile, "--interval", "1", "--history", m_history});
            QTRY_VERIFY_WITH_TIMEOUT(rows().value(Names[0]) >= afterKill + 2, 30000);
            QVERIFY2(!readLog().contains("already written"), m_log.constData());
            return;
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(m_history);
        QVERIFY(db.open());
        {
            QSqlQuery q(db);
            // integrity_check gives a single row reading ok when the file is sound.
            QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
        }
        db.close();
        // The handle is released before removeDatabase so that the named connection has no users
        // left.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }

    // /metrics carries every instance's latest sample, passes promtool, and the server
    // answers nothing but that.
    void servesMetricsForEveryInstance()
    {
        // Port 0 lets the system pick a free port; the collector logs the resulting URL, which is
        // parsed out of m_log below.
        QStringList args{"--interval", "1", "--history", m_history, "--metrics-listen", "127.0.0.1:0"};
        for (const QString& name : Names)
            args << "--profile" << m_sims->add(name);
        start(args);
        QTRY_VERIFY_WITH_TIMEOUT(readLog().contains("/metrics"), 10000);
        const QRegularExpressionMatch address =
            QRegularExpression(QStringLiteral("http://127\\.0\\.0\\.1:(\\d+)/metrics"))
                .match(QString::fromUtf8(m_log));
        QVERIFY2(address.hasMatch(), m_log.constData());
        const quint16 port = quint16(address.captured(1).toUInt());

        QByteArray answer;
        // Refetches /metrics on each poll and keeps the last answer for the header and body checks
        // that follow.
        auto everyInstanceSampled = [&] {
            answer = httpGet(port, "GET /metrics HTTP/1.1\r\nHost: localhost\r\n\r\n");
            for (const QString& name : Names) {
                // Backslashes are doubled to match the escaped label: SIM\ALPHA must appear as
                // instance="SIM\\ALPHA".
                const QString label =
                    QStringLiteral("instance=\"%1\"")
                        .arg(QString(name).replace(QStringLiteral("\\"), QStringLiteral("\\\\")));
                // Each instance needs a batch rate, an up value of 1 and a Lock wait line before
                // the answer counts as complete.
                if (!answer.contains(
                        QStringLiteral("tolvane_batch_requests_per_second{%1}").arg(label).toUtf8()) ||
                    !answer.contains(QStringLiteral("tolvane_up{%1} 1").arg(label).toUtf8()) ||
                    !answer.contains(QStringLiteral("tolvane_wait_seconds_per_second{%1,category=\"Lock\"}")
                                         .arg(label)
                                         .toUtf8()))
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(everyInstanceSampled(), 30000);
        QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n"), answer.constData());
        QVERIFY(answer.contains("Content-Type: text/plain; version=0.0.4"));
        // The body starts after the blank line that ends the head.
        const QByteArray body = answer.mid(answer.indexOf("\r\n\r\n") + 4);

        // QSKIP ends the test here, so the refusal checks below run only when promtool is
        // available.
        if (QByteArray(TOLVANE_PROMTOOL).isEmpty())
            QSKIP("promtool is not installed (Debian package prometheus)");
        QProcess promtool;
        promtool.start(QStringLiteral(TOLVANE_PROMTOOL), {"check", "metrics"});
        QVERIFY(promtool.waitForStarted());
        promtool.write(body);
        promtool.closeWriteChannel();
        QVERIFY(promtool.waitForFinished(20000));
        const QByteArray verdict = promtool.readAllStandardOutput() + promtool.readAllStandardError();
        // promtool must both exit with 0 and print nothing at all.
        QVERIFY2(promtool.exitCode() == 0 && verdict.trimmed().isEmpty(), verdict.constData());

        // Other paths, other methods and oversized requests are refused.
        QVERIFY(httpGet(port, "GET /other HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 404"));
        QVERIFY(httpGet(port, "POST /metrics HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 405"));
        // A header line of 20000 bytes must be refused with status 431.
        QVERIFY(httpGet(port, "GET /metrics HTTP/1.1\r\nX: " + QByteArray(20000, 'a') + "\r\n\r\n")
                    .startsWith("HTTP/1.1 431"));
    }

    // Bad input stops the program at once with a line that names the problem.
    void badInputIsRefused_data()
    {
        // The test replaces PROFILE, CONFIG and DB in these arguments with paths in its temporary
        // folder; each message is a fragment that the single stderr line must contain.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        const QString db = QStringLiteral("DB");
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << "frobnicate";
        QTest::newRow("missing profile") << QStringList{"--profile", "/nonexistent/p.txt", "--history", db}
                                         << "cannot read the profile /nonexistent/p.txt";
        QTest::newRow("no instance") << QStringList{"--history", db} << "no instance";
        QTest::newRow("interval zero")
            << QStringList{"--profile", "PROFILE", "--interval", "0", "--history", db}
            << "interval must be a whole number";
        QTest::newRow("interval text")
            << QStringList{"--profile", "PROFILE", "--interval", "5s", "--history", db} << "not '5s'";
        QTest::newRow("no history") << QStringList{"--profile", "PROFILE"} << "no history";
        QTest::newRow("missing config")
            << QStringList{"--config", "/nonexistent/c.ini"} << "cannot read the configuration file";
        QTest::newRow("unknown config key") << QStringList{"--config", "CONFIG"} << "unknown key 'Intervall'";
        QTest::newRow("bad metrics address")
            << QStringList{"--profile", "PROFILE", "--history", db, "--metrics-listen", "127.0.0.1:99999"}
            << "no port";
        QTest::newRow("postgresql password in the URL")
            << QStringList{"--profile", "PROFILE", "--history", "postgresql://u:pw@localhost:5432/tolvane"}
            << "carries a password";
        QTest::newRow("postgresql no database")
            << QStringList{"--profile", "PROFILE", "--history", "postgresql://u@localhost:5432"}
            << "names no database";
        // Port 1 on loopback gives a PostgreSQL location that cannot be reached.
        QTest::newRow("postgresql unreachable")
            << QStringList{"--profile", "PROFILE", "--history", "postgresql://u@127.0.0.1:1/tolvane"}
            << "history: ";
        // An instance given by --profile takes the file's base name, so c.ini is reported as
        // instance c.
        QTest::newRow("not a profile")
            << QStringList{"--profile", "CONFIG", "--history", db} << "instance c:";
    }
    void badInputIsRefused()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        // The profile is well formed but points at port 1.
        const QString profile = m_dir->filePath(QStringLiteral("p.txt"));
        ConnectionProfile p;
        p.authentication = ConnectionProfile::Server;
        p.server = QStringLiteral("127.0.0.1");
        p.port = QStringLiteral("1");
        writeProfile(profile, p);
        const QString config = m_dir->filePath(QStringLiteral("c.ini"));
        QFile ini(config);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The misspelled key Intervall is what the unknown-config-key row expects.
        ini.write("[Collector]\nIntervall=5\n");
        ini.close();
        args.replaceInStrings(QStringLiteral("PROFILE"), profile);
        args.replaceInStrings(QStringLiteral("CONFIG"), config);
        args.replaceInStrings(QStringLiteral("DB"), m_dir->filePath(QStringLiteral("x.db")));

        QProcess collector;
        collector.start(QStringLiteral(TOLVANE_COLLECTOR), args);
        // Each case must end on its own within ten seconds.
        QVERIFY(collector.waitForFinished(10000));
        const QByteArray err = collector.readAllStandardError();
        QVERIFY2(collector.exitCode() != 0, err.constData());
        QVERIFY2(err.contains(message.toUtf8()), err.constData());
        // Exactly one line on stderr.
        QCOMPARE(err.count('\n'), 1);
    }

private:
    static void historyKinds()
    {
        QTest::addColumn<bool>("postgres");
        QTest::newRow("sqlite") << false;
        QTest::newRow("postgresql") << true;
    }

    // This test writes to a database of its own on the suite's PostgreSQL (the caller
    // skips without one: a skip here would not end the test).
    void usePostgres()
    {
        // m_raw is set only here, so rows() and registered() read PostgreSQL exactly when a test
        // has called usePostgres.
        m_pg = std::make_unique<PgTestServer::Database>();
        m_raw = std::make_unique<PgTestServer::RawPg>(m_pg->name());
        m_history = m_pg->location().toString();
    }

    QHash<QString, int> rows()
    {
        if (!m_raw)
            return rowsPerInstance(m_history);
        // Until the tables exist the query fails and the hash stays empty, which
        // everyInstanceHasRows treats as not ready.
        QHash<QString, int> counts;
        QSqlQuery q(m_raw->db());
        // The tables appear with the collector's first connection.
        if (q.exec(QStringLiteral("SELECT \"SQLInstance\", count(*) FROM \"SQLPerfTbl\" GROUP BY 1")))
            while (q.next())
                counts.insert(q.value(0).toString(), q.value(1).toInt());
        return counts;
    }

    QStringList registered()
    {
        if (!m_raw)
            return registeredInstances(m_history);
        QStringList names;
        for (const QVariant& name :
             m_raw->column(QStringLiteral("SELECT \"SQLInstance\" FROM \"SQLInstanceTbl\" ORDER BY 1")))
            names << name.toString();
        return names;
    }

    void start(const QStringList& args)
    {
        // m_log is cleared so that later log checks see only this process.
        m_collector = std::make_unique<QProcess>();
        m_log.clear();
        m_collector->start(QStringLiteral(TOLVANE_COLLECTOR), args);
        QVERIFY(m_collector->waitForStarted());
    }

    const QByteArray& readLog()
    {
        // Appends only newly arrived stderr, so m_log grows across polls until the next start.
        if (m_collector)
            m_log += m_collector->readAllStandardError();
        return m_log;
    }

    // Reads the log as a side effect, which keeps m_log current during waits. The result is true
    // only when every simulated instance has a count and each count reaches wanted: with wanted 3,
    // counts of 2, 3 and 3 are not ready.
    bool everyInstanceHasRows(int wanted)
    {
        readLog();
        const QHash<QString, int> counts = rows();
        if (counts.size() != int(m_sims->size()))
            return false;
        for (const int n : counts)
            if (n < wanted)
                return false;
        return true;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SimInstances> m_sims;
    std::unique_ptr<QProcess> m_collector;
    std::unique_ptr<QProcess> m_second;
    std::unique_ptr<PgTestServer::Database> m_pg;
    std::unique_ptr<PgTestServer::RawPg> m_raw;
    QString m_history;
    QByteArray m_log;
};

QTEST_GUILESS_MAIN(TestCollector)
#include "tst_collector.moc"
