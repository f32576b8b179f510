// A server that holds its answer: the window keeps turning, the statement ends at its
// timeout with one log line, and a disconnect or a close during the hold ends cleanly.
#include "app/appwiring.h"
#include "app/connectsequence.h"
#include "app/datamodule.h"
#include "app/mainwindow.h"
#include "app/samplingcycle.h"
#include "app/startupsequence.h"
#include "connection/profile.h"
#include "sampling/memtable.h"
#include "settings/settings.h"
#include "simapp.h"
#include "simserver/simserver.h"
#include "workerwait.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Runs the app against a simulated server that holds its answer to the "zyn_sqlperfmonQry" batch
// for HoldMs, with the sample timeout cut to TimeoutSeconds. Each test gets a fresh SimApp from
// init, and cleanup drops it. Heartbeat measures how long the GUI thread goes without running its
// event loop while a sample or a login is out. WorkerWait polls until the cycle stops sampling or
// a connection goes idle. The tests then check elapsed times, log lines, sample rows and that the
// server is left with no open sessions.
constexpr int HoldMs = 10000;
// The timeout is far below HoldMs, so a sample that ends near 2 s was cut by the timeout and not
// by the answer: with a 10000 ms hold, the check after the wait needs less than 8000 ms.
constexpr int TimeoutSeconds = 2;

// The longest pause between two beats of a 50 ms timer on the GUI thread.
class Heartbeat final {
public:
    // Measuring starts at construction, and the timer beats only while the constructing thread
    // runs its event loop, so a blocked GUI thread shows as a gap well above 50 ms.
    Heartbeat()
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            // Keeps the largest interval seen so far: beats at 50, 100 and 320 ms give a worst gap
            // of 220. The first gap is counted from the clock's start, since m_last begins at 0.
            m_worstGap = std::max(m_worstGap, now - m_last);
            m_last = now;
            ++m_beats;
        });
        m_clock.start();
        m_timer.start();
    }
    qint64 worstGap() const { return m_worstGap; }
    int beats() const { return m_beats; }

private:
    // Owned as a member, so the timer and its connection die with the Heartbeat and the lambda
    // never runs on a destroyed object.
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worstGap = 0;
    int m_beats = 0;
};

} // namespace

class TestHeldResponse final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_sim = std::make_unique<SimApp>();
        // The callback puts the timeout of TimeoutSeconds into the settings of the app this test
        // starts.
        QVERIFY(m_sim->start([](AppWiring& app) { app.settings()->setSampleTimeout(TimeoutSeconds); }));
        QVERIFY(m_sim->dm().monitorConnection().isOpen());
        // An empty log here means every later count of "\r\n" counts only the lines the test
        // itself caused.
        QVERIFY2(m_sim->log().isEmpty(), m_sim->log().constData());
        // Scripted after start, so the startup batches answer at once and only the samples sent
        // later are held.
        m_sim->server().script().onMarker("zyn_sqlperfmonQry", SimResponse::empty().delayed(HoldMs));
    }
    void cleanup() { m_sim.reset(); }

    void heldSampleEndsAtItsTimeout()
    {
        Heartbeat beat;
        QElapsedTimer clock;
        clock.start();
        m_sim->app().cycle()->runTick();
        // Still sampling right after runTick, so the tick sends the batch and returns without
        // waiting for the answer.
        QVERIFY(m_sim->app().cycle()->isSampling());
        QVERIFY(WorkerWait::until([this] { return !m_sim->app().cycle()->isSampling(); }, HoldMs));
        const qint64 took = clock.elapsed();
        // 200 ms is four timer intervals, so the window kept turning through the whole hold.
        QVERIFY2(beat.worstGap() < 200, qPrintable(QString::number(beat.worstGap())));
        QVERIFY2(took < HoldMs - 2000, qPrintable(QString::number(took)));

        const QByteArray log = m_sim->log();
        // One CR LF means the timeout wrote exactly one log line.
        QCOMPARE(log.count("\r\n"), 1);
        QVERIFY2(log.contains("[ERROR]: snapshot: The statement ran past its timeout of 2 s"),
                 log.constData());
        QVERIFY(m_sim->app().mainWindow()->panelText(2).startsWith("ERROR: "));

        // The next tick samples as usual on the same connection.
        m_sim->server().script().clear();
        const int rows = m_sim->app().dm()->samples()->rowCount();
        m_sim->app().cycle()->runTick();
        QVERIFY(WorkerWait::until([this] { return !m_sim->app().cycle()->isSampling(); }));
        QCOMPARE(m_sim->app().dm()->samples()->rowCount(), rows + 1);
        QVERIFY(m_sim->app().dm()->monitorConnection().isOpen());
        // The incident's end, with the samples it cost.
        QCOMPARE(m_sim->log().count("\r\n"), 2);
        QVERIFY2(m_sim->log().contains("[INFO]: snapshot: samples again after "), m_sim->log().constData());
        QVERIFY2(m_sim->log().trimmed().endsWith("1 sample missed"), m_sim->log().constData());
    }

    void disconnectDuringAHeldSample()
    {
        const int rows = m_sim->app().dm()->samples()->rowCount();
        // Clearing the server log leaves only this tick's batches, so snapshotArrived tells that
        // the held batch has reached the server.
        m_sim->server().clearLog();
        m_sim->app().cycle()->runTick();
        QVERIFY(m_sim->app().cycle()->isSampling());
        QVERIFY(WorkerWait::until([this] { return snapshotArrived(); }));
        QElapsedTimer clock;
        clock.start();
        m_sim->app().mainWindow()->findChild<QToolButton*>("dxBarButton2")->click();
        QVERIFY(WorkerWait::idle(m_sim->app().dm()->monitorConnection(), 3000));
        // The disconnect must finish far inside the 10 s hold instead of waiting for the answer.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!m_sim->app().dm()->monitorConnection().isOpen());
        QVERIFY(!m_sim->app().cycle()->isSampling());
        // A late answer would come with the events already queued: a short wait lets it.
        QTest::qWait(50);
        // No row has come from the held answer after the disconnect.
        QCOMPARE(m_sim->app().dm()->samples()->rowCount(), rows);
        QVERIFY(m_sim->server().waitForOpenSessions(0));
    }

    void closeDuringAHeldSample()
    {
        m_sim->server().clearLog();
        m_sim->app().cycle()->runTick();
        QVERIFY(m_sim->app().cycle()->isSampling());
        QVERIFY(WorkerWait::until([this] { return snapshotArrived(); }));
        QElapsedTimer clock;
        clock.start();
        // Stopping the app must not wait out the held answer: it has to finish in under 3 s.
        m_sim->stopApp();
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(m_sim->server().waitForOpenSessions(0));
    }

    void loginThatNeverAnswers()
    {
        // Accepts the connection (the kernel does, with the listener up) and never answers.
        QTcpServer silent;
        // Port 0 by default, so the listener takes a free loopback port, and the profile below
        // uses serverPort().
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        ConnectionProfile p;
        p.authentication = ConnectionProfile::Server;
        p.server = QStringLiteral("127.0.0.1");
        p.port = QString::number(silent.serverPort());
        p.userName = QStringLiteral("monitor");
        p.password = QStringLiteral("secret");
        Heartbeat beat;
        m_sim->app().connectSequence()->connectWith(p);
        QVERIFY(m_sim->app().connectSequence()->isRunning());
        // The login has reached the server, and the window turns while it waits there.
        QTRY_VERIFY(silent.hasPendingConnections());
        const int beats = beat.beats();
        // Waiting for ten more beats, about 500 ms, makes the gap check cover time while the login
        // is stuck at the server.
        QTRY_VERIFY(beat.beats() >= beats + 10);
        QVERIFY2(beat.worstGap() < 200, qPrintable(QString::number(beat.worstGap())));
        QVERIFY(m_sim->app().connectSequence()->isRunning());
        QElapsedTimer clock;
        clock.start();
        m_sim->stopApp();
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }

private:
    // Scans the batches the server logged for the snapshot marker; init's startup batches count
    // too unless the test has cleared the server log first.
    bool snapshotArrived() const
    {
        for (const SimRequest& r : m_sim->server().batches())
            if (r.marker() == QLatin1String("zyn_sqlperfmonQry"))
                return true;
        return false;
    }

    std::unique_ptr<SimApp> m_sim;
};

QTEST_MAIN(TestHeldResponse)
#include "tst_heldresponse.moc"
