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
#include "simmodel/workloadmodel.h"
#include "simserver/simserver.h"
#include "simstartup.h"
#include "workerwait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int HoldMs = 10000;
constexpr int TimeoutSeconds = 2;

QByteArray logText(const QTemporaryDir& dir)
{
    QFile f(dir.filePath("Tolvane.log"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The longest pause between two beats of a 50 ms timer on the GUI thread.
class Heartbeat final {
public:
    Heartbeat()
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_worstGap = std::max(m_worstGap, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    qint64 worstGap() const { return m_worstGap; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worstGap = 0;
};

} // namespace

class TestHeldResponse final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        qputenv("TOLVANE_HOME", m_dir->path().toLocal8Bit());
        m_server = std::make_unique<SimServer>();
        m_server->setResponder(std::make_shared<WorkloadModel>());
        QVERIFY(m_server->start());
        QVERIFY(pointStartupAtSimulator(m_dir->path(), m_server->port()));
        m_app = std::make_unique<AppWiring>();
        m_app->cycle()->setClock([] { return QTime(12, 0); });
        m_app->settings()->setSampleTimeout(TimeoutSeconds);
        m_app->startup()->run();
        QVERIFY(WorkerWait::until([this] { return !m_app->connectSequence()->isRunning(); }));
        QVERIFY(m_app->dm()->monitorConnection.isOpen());
        QVERIFY2(logText(*m_dir).isEmpty(), logText(*m_dir).constData());
        m_server->script().onMarker("zyn_sqlperfmonQry", SimResponse::empty().delayed(HoldMs));
    }
    void cleanup()
    {
        m_app.reset();
        m_server.reset();
    }

    void heldSampleEndsAtItsTimeout()
    {
        Heartbeat beat;
        QElapsedTimer clock;
        clock.start();
        m_app->cycle()->runTick();
        QVERIFY(m_app->cycle()->isSampling());
        QVERIFY(WorkerWait::until([this] { return !m_app->cycle()->isSampling(); }, HoldMs));
        const qint64 took = clock.elapsed();
        QVERIFY2(beat.worstGap() < 200, qPrintable(QString::number(beat.worstGap())));
        QVERIFY2(took < HoldMs - 2000, qPrintable(QString::number(took)));

        const QByteArray log = logText(*m_dir);
        QCOMPARE(log.count("\r\n"), 1);
        QVERIFY2(log.contains("timeout of 2 s"), log.constData());
        QVERIFY(m_app->mainWindow()->panelText(2).startsWith("ERROR: "));

        // The next tick samples as usual on the same connection.
        m_server->script().clear();
        const int rows = m_app->dm()->samples->rowCount();
        m_app->cycle()->runTick();
        QVERIFY(WorkerWait::until([this] { return !m_app->cycle()->isSampling(); }));
        QCOMPARE(m_app->dm()->samples->rowCount(), rows + 1);
        QVERIFY(m_app->dm()->monitorConnection.isOpen());
        QCOMPARE(logText(*m_dir).count("\r\n"), 1);
    }

    void disconnectDuringAHeldSample()
    {
        const int rows = m_app->dm()->samples->rowCount();
        m_app->cycle()->runTick();
        QVERIFY(m_app->cycle()->isSampling());
        QTest::qWait(100);
        QElapsedTimer clock;
        clock.start();
        m_app->mainWindow()->findChild<QToolButton*>("dxBarButton2")->click();
        QVERIFY(WorkerWait::idle(m_app->dm()->monitorConnection, 3000));
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!m_app->dm()->monitorConnection.isOpen());
        QVERIFY(!m_app->cycle()->isSampling());
        QTest::qWait(200);
        QCOMPARE(m_app->dm()->samples->rowCount(), rows);
        QVERIFY(m_server->waitForOpenSessions(0));
    }

    void closeDuringAHeldSample()
    {
        m_app->cycle()->runTick();
        QVERIFY(m_app->cycle()->isSampling());
        QTest::qWait(100);
        QElapsedTimer clock;
        clock.start();
        m_app.reset();
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(m_server->waitForOpenSessions(0));
    }

    void loginThatNeverAnswers()
    {
        // Accepts the connection (the kernel does, with the listener up) and never answers.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        ConnectionProfile p;
        p.authentication = ConnectionProfile::Server;
        p.server = QStringLiteral("127.0.0.1");
        p.port = QString::number(silent.serverPort());
        p.userName = QStringLiteral("monitor");
        p.password = QStringLiteral("secret");
        Heartbeat beat;
        m_app->connectSequence()->connectWith(p);
        QVERIFY(m_app->connectSequence()->isRunning());
        QTest::qWait(1500);
        QVERIFY2(beat.worstGap() < 200, qPrintable(QString::number(beat.worstGap())));
        QVERIFY(m_app->connectSequence()->isRunning());
        QElapsedTimer clock;
        clock.start();
        m_app.reset();
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SimServer> m_server;
    std::unique_ptr<AppWiring> m_app;
};

QTEST_MAIN(TestHeldResponse)
#include "tst_heldresponse.moc"
