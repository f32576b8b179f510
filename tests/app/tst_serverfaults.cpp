// The program against the workload model, broken from outside with the simulated
// server's fault commands (those `tolvane-simserver --model` reads on its input): held
// answers, dropped connections, refused logins. Everything goes through the real client
// stack.
#include "app/mainwindow.h"
#include "app/reconnector.h"
#include "connection/connectionworker.h"
#include "history/historywriter.h"
#include "sampling/memtable.h"
#include "settings/settings.h"
#include "simapp.h"
#include "simserver/faultconsole.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QToolButton>

class TestServerFaults final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_sim = std::make_unique<SimApp>();
        // As `tolvane-simserver --model` serves it: one login may enter.
        m_sim->server().requireLogin(SimApp::UserName, SimApp::Password);
        QVERIFY(m_sim->start([](AppWiring& app) {
            app.settings()->setSampleTimeout(2);
            app.reconnector()->setSecondMs(50);
        }));
        m_app = &m_sim->app();
        QVERIFY(dm().monitorConnection().isOpen());
        QVERIFY2(m_sim->log().isEmpty(), m_sim->log().constData());
        sample();
    }
    void cleanup() { m_sim.reset(); }

    void heldAnswerEndsAtTheTimeout()
    {
        command("hold 10");
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 worstGap = 0;
        QTimer beat;
        connect(&beat, &QTimer::timeout, this, [&] {
            worstGap = std::max(worstGap, clock.elapsed() - last);
            last = clock.elapsed();
        });
        beat.start(50);
        m_app->cycle()->runTick();
        QVERIFY(WorkerWait::until([this] { return !m_app->cycle()->isSampling(); }, 9000));
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(worstGap < 200, qPrintable(QString::number(worstGap)));
        QCOMPARE(m_sim->log().count("\r\n"), 1);
        QVERIFY(m_sim->log().contains("timeout"));

        command("hold 0");
        const int rows = dm().samples()->rowCount();
        sample();
        QCOMPARE(dm().samples()->rowCount(), rows + 1);
    }

    // A held server: the first timeout is logged, the ticks after it only counted; the
    // status bar says since when no sample came and the end of it is logged once, with
    // the samples missed.
    void heldServerIsOneIncidentWithOneLineEachWay()
    {
        command("hold 30");
        for (int i = 0; i < 3; ++i) {
            m_app->cycle()->runTick();
            QVERIFY(WorkerWait::until([this] { return !m_app->cycle()->isSampling(); }, 9000));
        }
        QCOMPARE(m_sim->log().count("\r\n"), 1);
        QVERIFY2(m_sim->log().contains("[ERROR]: snapshot: "), m_sim->log().constData());
        QVERIFY2(m_app->mainWindow()->panelText(2).startsWith("No sample since "),
                 qPrintable(m_app->mainWindow()->panelText(2)));
        command("hold 0");
        // The held answers may still be on their way: the server's own hold ends with them.
        QVERIFY(WorkerWait::until(
            [this] {
                sample();
                return m_sim->log().count("\r\n") == 2;
            },
            20000));
        const QByteArray log = m_sim->log();
        QVERIFY2(log.contains("[INFO]: snapshot: samples again after "), log.constData());
        // The three held ticks at least; one more when a held answer was still in the way.
        const QRegularExpressionMatch missed = QRegularExpression(QStringLiteral("; (\\d+) samples missed$"))
                                                   .match(QString::fromLocal8Bit(log.trimmed()));
        QVERIFY2(missed.hasMatch() && missed.captured(1).toInt() >= 3, log.constData());
    }

    void droppedConnectionIsSaidAndComesBack()
    {
        const int rows = dm().samples()->rowCount();
        const qint64 stored = historyRows();
        QCOMPARE(stored, 1);
        command("slow 400");
        m_sim->server().clearLog();
        m_app->cycle()->runTick();
        // Dropped while the snapshot's answer is on its way.
        QVERIFY(WorkerWait::until([this] { return hasBatch("zyn_sqlperfmonQry"); }));
        command("drop");
        QVERIFY(WorkerWait::until([this] { return !m_app->cycle()->isSampling(); }));
        command("slow 0");
        QVERIFY(!dm().monitorConnection().isOpen());
        QVERIFY2(m_sim->log().contains("The connection to the server was lost"), m_sim->log().constData());
        QCOMPARE(m_app->mainWindow()->panelText(0), QStringLiteral("Not Connected"));
        QCOMPARE(dm().samples()->rowCount(), rows);
        QCOMPARE(historyRows(), stored);

        // Back by itself, with the rows it had.
        QVERIFY(m_app->reconnector()->isWaiting());
        QVERIFY(m_app->mainWindow()->panelText(2).startsWith("Reconnecting in "));
        QVERIFY(WorkerWait::until(
            [this] { return dm().monitorConnection().isOpen() && !m_app->reconnector()->isWaiting(); }));
        QCOMPARE(dm().samples()->rowCount(), rows);
        sample();
        QCOMPARE(dm().samples()->rowCount(), rows + 1);
        // The loss, and the first sample after it.
        QCOMPARE(m_sim->log().count("\r\n"), 2);
        QVERIFY2(m_sim->log().contains("[INFO]: snapshot: samples again after"), m_sim->log().constData());
    }

    void disconnectByTheUserStaysDisconnected()
    {
        m_app->mainWindow()->findChild<QToolButton*>("dxBarButton2")->click();
        QVERIFY(WorkerWait::idle(dm().monitorConnection()));
        m_app->cycle()->runTick();
        QVERIFY(WorkerWait::until([this] { return !m_app->cycle()->isSampling(); }));
        QVERIFY(WorkerWait::idle(dm().monitorConnection()));
        // A reconnect would try within its first wait (5 "seconds" of 50 ms): a little
        // longer than that proves none was started.
        QTest::qWait(300);
        QVERIFY(!m_app->reconnector()->isWaiting());
        QCOMPARE(m_app->reconnector()->attempts(), 0);
        QVERIFY(!dm().monitorConnection().isOpen());
    }

    void refusedLoginsAreSaidOnceWithoutAStorm()
    {
        command("refuse on");
        command("drop");
        QElapsedTimer clock;
        clock.start();
        m_app->cycle()->runTick();
        // The countdown says why the last try failed.
        QVERIFY(WorkerWait::until([this] { return m_app->reconnector()->attempts() >= 1; }));
        QVERIFY(WorkerWait::until(
            [this] { return m_app->mainWindow()->panelText(2).contains("refused the login"); }, 10000));
        QVERIFY2(m_app->mainWindow()->panelText(2).startsWith("Reconnecting in "),
                 qPrintable(m_app->mainWindow()->panelText(2)));
        // Waits of 5, 10 and 20 "seconds" of 50 ms come before the third try: it backs off.
        QVERIFY(WorkerWait::until([this] { return m_app->reconnector()->attempts() >= 3; }, 20000));
        // Timers may fire a little early; a storm would be far quicker.
        QVERIFY2(clock.elapsed() >= 1500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(WorkerWait::until([this] { return !m_app->connectSequence()->isRunning(); }));
        const QByteArray log = m_sim->log();
        QCOMPARE(log.count("Login failed"), 1);
        QVERIFY(!dm().monitorConnection().isOpen());

        command("refuse off");
        QVERIFY(WorkerWait::until([this] { return dm().monitorConnection().isOpen(); }, 10000));
    }

    // A program started while its server refuses logins (a machine that boots before its
    // server) keeps trying with the reconnect's backoff and monitors once it may.
    void failedFirstConnectIsRetried()
    {
        m_sim->stopApp();
        command("refuse on");
        QVERIFY(m_sim->startApp([](AppWiring& app) { app.reconnector()->setSecondMs(50); }));
        m_app = &m_sim->app();
        QVERIFY(!dm().monitorConnection().isOpen());
        QVERIFY(m_app->reconnector()->isWaiting());
        QVERIFY(WorkerWait::until([this] { return m_app->reconnector()->attempts() >= 2; }, 20000));
        command("refuse off");
        QVERIFY(WorkerWait::until(
            [this] { return dm().monitorConnection().isOpen() && !m_app->reconnector()->isWaiting(); },
            20000));
        const int rows = dm().samples()->rowCount();
        sample();
        QCOMPARE(dm().samples()->rowCount(), rows + 1);
        // The refusal is logged once, however often it was tried.
        QCOMPARE(m_sim->log().count("Login failed"), 1);
    }

    // An error after part of an answer (here after the snapshot's row, as a deadlock
    // victim): the sample is not taken, the error is said, the rows already there stay,
    // and the next answer is the next sample's own.
    void errorAfterPartOfAnAnswerKeepsWhatItHad()
    {
        const int rows = dm().samples()->rowCount();
        const QVariant last = dm().samples()->value(rows - 1, 1);
        command("fail-after 1 1 1205 Transaction was deadlocked on lock resources with another process");
        m_app->cycle()->runTick();
        QVERIFY(WorkerWait::until([this] { return !m_app->cycle()->isSampling(); }));
        // What the program was doing, and the server's error number in any language.
        QVERIFY2(m_sim->log().contains("[ERROR]: snapshot: error 1205 (Transaction was deadlocked"),
                 m_sim->log().constData());
        QCOMPARE(dm().samples()->rowCount(), rows);
        QCOMPARE(dm().samples()->value(rows - 1, 1), last);
        QVERIFY(dm().monitorConnection().isOpen());

        sample();
        QCOMPARE(dm().samples()->rowCount(), rows + 1);
        const int batches = dm().samples()->columnIndex(u"BatchRequestsPerSec");
        QVERIFY(dm().samples()->value(rows, batches).toLongLong() > 0);
        QVERIFY(dm().samples()->value(rows, 1).toDateTime() > last.toDateTime());
    }

    // A monthly patch: the instance restarts, every connection drops, tempdb empties, the
    // counters start again and logins are refused while it comes up.
    void restartIsRiddenOutWithoutGapsOrSpikes()
    {
        sample();
        const int rows = dm().samples()->rowCount();
        command("restart 1");
        m_app->cycle()->runTick();
        QVERIFY(WorkerWait::until([this] { return !m_app->cycle()->isSampling(); }));
        QVERIFY(WorkerWait::until(
            [this] {
                return dm().monitorConnection().isOpen() && !m_app->reconnector()->isWaiting() &&
                       !m_app->connectSequence()->isRunning();
            },
            20000));

        // The procedures were installed again: the wait procedures answer on this session.
        bool answered = false;
        QString error;
        dm().monitorConnection().post(ServerRequest::procedure(QStringLiteral("zyn_get_waitstats")), this,
                                      [&](const ServerReply& reply) {
                                          answered = true;
                                          error = reply.error;
                                      });
        QVERIFY(WorkerWait::until([&] { return answered; }));
        QVERIFY2(error.isEmpty(), qPrintable(error));

        sample();
        sample();
        QCOMPARE(dm().samples()->rowCount(), rows + 2);
        // Every rate after the restart is measured against a snapshot of the new session:
        // none is negative, and none is the empty first snapshot taken for a sample.
        const int batches = dm().samples()->columnIndex(u"BatchRequestsPerSec");
        QVERIFY(batches >= 0);
        for (int row = rows; row < dm().samples()->rowCount(); ++row) {
            QVERIFY2(dm().samples()->value(row, batches).toLongLong() > 0, qPrintable(QString::number(row)));
            for (int column = 0; column < dm().samples()->columnCount(); ++column) {
                const QVariant v = dm().samples()->value(row, column);
                if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double ||
                    v.typeId() == QMetaType::Int)
                    QVERIFY2(v.toDouble() >= 0, qPrintable(QString::number(column)));
            }
        }
        QVERIFY2(!m_sim->log().contains("Could not find stored procedure"), m_sim->log().constData());
    }

private:
    DataModule& dm() const { return *m_app->dm(); }
    // A fault command, in force on return.
    void command(const char* line)
    {
        const QString answer = FaultConsole::apply(m_sim->server(), QString::fromLatin1(line));
        QVERIFY2(!answer.startsWith(u"error"), qPrintable(answer));
    }
    bool hasBatch(const char* marker) const
    {
        for (const SimRequest& r : m_sim->server().batches())
            if (r.marker() == QLatin1String(marker))
                return true;
        return false;
    }
    void sample()
    {
        m_app->cycle()->runTick();
        QVERIFY(WorkerWait::until([this] { return !m_app->cycle()->isSampling(); }));
        QVERIFY(WorkerWait::until([this] { return dm().historyWriter()->pendingCount() == 0; }));
    }
    qint64 historyRows() const
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("faults-check"));
        db.setDatabaseName(m_sim->dataPath("Tolvane.db"));
        qint64 n = -1;
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM SQLPerfTbl")) && q.next())
                n = q.value(0).toLongLong();
        }
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("faults-check"));
        return n;
    }

    std::unique_ptr<SimApp> m_sim;
    AppWiring* m_app = nullptr;
};

QTEST_MAIN(TestServerFaults)
#include "tst_serverfaults.moc"
