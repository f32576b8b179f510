// The program against `tolvane-simserver --model` in a process of its own, broken from
// outside through the server's command input: held answers, dropped connections,
// refused logins. Everything goes through the real client stack.
#include "app/appwiring.h"
#include "app/connectsequence.h"
#include "app/datamodule.h"
#include "app/mainwindow.h"
#include "app/reconnector.h"
#include "app/samplingcycle.h"
#include "app/startupsequence.h"
#include "connection/connectionworker.h"
#include "history/historywriter.h"
#include "sampling/memtable.h"
#include "settings/settings.h"
#include "simstartup.h"
#include "workerwait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

const QString Password = QStringLiteral("fault-test");

QByteArray logText(const QTemporaryDir& dir)
{
    QFile f(dir.filePath("Tolvane.log"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestServerFaults final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        qputenv("TOLVANE_HOME", m_dir->path().toLocal8Bit());
        m_server = std::make_unique<QProcess>();
        m_server->start(QStringLiteral(TOLVANE_SIMSERVER),
                        {"--model", "--port", "0", "--user", "tolvane_demo", "--password", Password});
        QVERIFY(m_server->waitForStarted());
        // Its banner ends with the faults in force; every later line answers a command.
        QByteArray banner;
        QVERIFY(WorkerWait::until(
            [&] {
                banner += m_server->readAll();
                return banner.contains("failing next");
            },
            10000));
        const QRegularExpressionMatch port =
            QRegularExpression(QStringLiteral("127.0.0.1:(\\d+)")).match(QString::fromLocal8Bit(banner));
        QVERIFY2(port.hasMatch(), banner.constData());
        QVERIFY(pointStartupAtSimulator(m_dir->path(), quint16(port.captured(1).toUInt()),
                                        QStringLiteral("tolvane_demo"), Password));

        m_app = std::make_unique<AppWiring>();
        m_app->cycle()->setClock([] { return QTime(12, 0); });
        m_app->settings()->setSampleTimeout(2);
        m_app->reconnector()->setSecondMs(50);
        m_app->startup()->run();
        QVERIFY(WorkerWait::until([this] { return !m_app->connectSequence()->isRunning(); }));
        QVERIFY(dm().monitorConnection.isOpen());
        QVERIFY2(logText(*m_dir).isEmpty(), logText(*m_dir).constData());
        sample();
    }
    void cleanup()
    {
        m_app.reset();
        if (m_server) {
            m_server->write("quit\n");
            if (!m_server->waitForFinished(3000))
                m_server->kill();
        }
        m_server.reset();
    }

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
        QCOMPARE(logText(*m_dir).count("\r\n"), 1);
        QVERIFY(logText(*m_dir).contains("timeout"));

        command("hold 0");
        const int rows = dm().samples->rowCount();
        sample();
        QCOMPARE(dm().samples->rowCount(), rows + 1);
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
        QCOMPARE(logText(*m_dir).count("\r\n"), 1);
        QVERIFY2(logText(*m_dir).contains("[ERROR]: snapshot: "), logText(*m_dir).constData());
        QVERIFY2(m_app->mainWindow()->panelText(2).startsWith("No sample since "),
                 qPrintable(m_app->mainWindow()->panelText(2)));
        command("hold 0");
        // The held answers may still be on their way: the server's own hold ends with them.
        QVERIFY(WorkerWait::until(
            [this] {
                sample();
                return logText(*m_dir).count("\r\n") == 2;
            },
            20000));
        const QByteArray log = logText(*m_dir);
        QVERIFY2(log.contains("[INFO]: snapshot: samples again after "), log.constData());
        // The three held ticks at least; one more when a held answer was still in the way.
        const QRegularExpressionMatch missed = QRegularExpression(QStringLiteral("; (\\d+) samples missed$"))
                                                   .match(QString::fromLocal8Bit(log.trimmed()));
        QVERIFY2(missed.hasMatch() && missed.captured(1).toInt() >= 3, log.constData());
    }

    void droppedConnectionIsSaidAndComesBack()
    {
        const int rows = dm().samples->rowCount();
        const qint64 stored = historyRows();
        QCOMPARE(stored, 1);
        command("slow 400");
        m_app->cycle()->runTick();
        QTest::qWait(100);
        command("drop");
        QVERIFY(WorkerWait::until([this] { return !m_app->cycle()->isSampling(); }));
        command("slow 0");
        QVERIFY(!dm().monitorConnection.isOpen());
        QVERIFY2(logText(*m_dir).contains("The connection to the server was lost"),
                 logText(*m_dir).constData());
        QCOMPARE(m_app->mainWindow()->panelText(0), QStringLiteral("Not Connected"));
        QCOMPARE(dm().samples->rowCount(), rows);
        QCOMPARE(historyRows(), stored);

        // Back by itself, with the rows it had.
        QVERIFY(m_app->reconnector()->isWaiting());
        QVERIFY(m_app->mainWindow()->panelText(2).startsWith("Reconnecting in "));
        QVERIFY(WorkerWait::until(
            [this] { return dm().monitorConnection.isOpen() && !m_app->reconnector()->isWaiting(); }));
        QCOMPARE(dm().samples->rowCount(), rows);
        sample();
        QCOMPARE(dm().samples->rowCount(), rows + 1);
        // The loss, and the first sample after it.
        QCOMPARE(logText(*m_dir).count("\r\n"), 2);
        QVERIFY2(logText(*m_dir).contains("[INFO]: snapshot: samples again after"),
                 logText(*m_dir).constData());
    }

    void disconnectByTheUserStaysDisconnected()
    {
        m_app->mainWindow()->findChild<QToolButton*>("dxBarButton2")->click();
        QVERIFY(WorkerWait::idle(dm().monitorConnection));
        m_app->cycle()->runTick();
        QTest::qWait(600); // longer than the first wait before a reconnect
        QVERIFY(!m_app->reconnector()->isWaiting());
        QCOMPARE(m_app->reconnector()->attempts(), 0);
        QVERIFY(!dm().monitorConnection.isOpen());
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
        const QByteArray log = logText(*m_dir);
        QCOMPARE(log.count("Login failed"), 1);
        QVERIFY(!dm().monitorConnection.isOpen());

        command("refuse off");
        QVERIFY(WorkerWait::until([this] { return dm().monitorConnection.isOpen(); }, 10000));
    }

    // A program started while its server refuses logins (a machine that boots before its
    // server) keeps trying with the reconnect's backoff and monitors once it may.
    void failedFirstConnectIsRetried()
    {
        m_app.reset();
        command("refuse on");
        m_app = std::make_unique<AppWiring>();
        m_app->cycle()->setClock([] { return QTime(12, 0); });
        m_app->reconnector()->setSecondMs(50);
        m_app->startup()->run();
        QVERIFY(WorkerWait::until([this] { return !m_app->connectSequence()->isRunning(); }));
        QVERIFY(!dm().monitorConnection.isOpen());
        QVERIFY(m_app->reconnector()->isWaiting());
        QVERIFY(WorkerWait::until([this] { return m_app->reconnector()->attempts() >= 2; }, 20000));
        command("refuse off");
        QVERIFY(WorkerWait::until(
            [this] { return dm().monitorConnection.isOpen() && !m_app->reconnector()->isWaiting(); }, 20000));
        const int rows = dm().samples->rowCount();
        sample();
        QCOMPARE(dm().samples->rowCount(), rows + 1);
        // The refusal is logged once, however often it was tried.
        QCOMPARE(logText(*m_dir).count("Login failed"), 1);
    }

    // An error after part of an answer (here after the snapshot's row, as a deadlock
    // victim): the sample is not taken, the error is said, the rows already there stay,
    // and the next answer is the next sample's own.
    void errorAfterPartOfAnAnswerKeepsWhatItHad()
    {
        const int rows = dm().samples->rowCount();
        const QVariant last = dm().samples->value(rows - 1, 1);
        command("fail-after 1 1 1205 Transaction was deadlocked on lock resources with another process");
        m_app->cycle()->runTick();
        QVERIFY(WorkerWait::until([this] { return !m_app->cycle()->isSampling(); }));
        // What the program was doing, and the server's error number in any language.
        QVERIFY2(logText(*m_dir).contains("[ERROR]: snapshot: error 1205 (Transaction was deadlocked"),
                 logText(*m_dir).constData());
        QCOMPARE(dm().samples->rowCount(), rows);
        QCOMPARE(dm().samples->value(rows - 1, 1), last);
        QVERIFY(dm().monitorConnection.isOpen());

        sample();
        QCOMPARE(dm().samples->rowCount(), rows + 1);
        const int batches = dm().samples->columnIndex(u"BatchRequestsPerSec");
        QVERIFY(dm().samples->value(rows, batches).toLongLong() > 0);
        QVERIFY(dm().samples->value(rows, 1).toDateTime() > last.toDateTime());
    }

    // A monthly patch: the instance restarts, every connection drops, tempdb empties, the
    // counters start again and logins are refused while it comes up.
    void restartIsRiddenOutWithoutGapsOrSpikes()
    {
        sample();
        const int rows = dm().samples->rowCount();
        command("restart 1");
        m_app->cycle()->runTick();
        QVERIFY(WorkerWait::until([this] { return !m_app->cycle()->isSampling(); }));
        QVERIFY(WorkerWait::until(
            [this] {
                return dm().monitorConnection.isOpen() && !m_app->reconnector()->isWaiting() &&
                       !m_app->connectSequence()->isRunning();
            },
            20000));

        // The procedures were installed again: the wait procedures answer on this session.
        bool answered = false;
        QString error;
        dm().monitorConnection.post(ServerRequest::procedure(QStringLiteral("zyn_get_waitstats")), this,
                                    [&](const ServerReply& reply) {
                                        answered = true;
                                        error = reply.error;
                                    });
        QVERIFY(WorkerWait::until([&] { return answered; }));
        QVERIFY2(error.isEmpty(), qPrintable(error));

        sample();
        sample();
        QCOMPARE(dm().samples->rowCount(), rows + 2);
        // Every rate after the restart is measured against a snapshot of the new session:
        // none is negative, and none is the empty first snapshot taken for a sample.
        const int batches = dm().samples->columnIndex(u"BatchRequestsPerSec");
        QVERIFY(batches >= 0);
        for (int row = rows; row < dm().samples->rowCount(); ++row) {
            QVERIFY2(dm().samples->value(row, batches).toLongLong() > 0, qPrintable(QString::number(row)));
            for (int column = 0; column < dm().samples->columnCount(); ++column) {
                const QVariant v = dm().samples->value(row, column);
                if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double ||
                    v.typeId() == QMetaType::Int)
                    QVERIFY2(v.toDouble() >= 0, qPrintable(QString::number(column)));
            }
        }
        QVERIFY2(!logText(*m_dir).contains("Could not find stored procedure"), logText(*m_dir).constData());
    }

private:
    DataModule& dm() const { return *m_app->dm(); }
    // Sends a command and waits for its answer, so that it is in force on return.
    void command(const char* line)
    {
        m_server->write(QByteArray(line) + '\n');
        m_server->waitForBytesWritten();
        QVERIFY(WorkerWait::until([this] { return m_server->canReadLine(); }));
        m_server->readAll();
    }
    void sample()
    {
        m_app->cycle()->runTick();
        QVERIFY(WorkerWait::until([this] { return !m_app->cycle()->isSampling(); }));
        QVERIFY(WorkerWait::until([this] { return dm().historyWriter->pendingCount() == 0; }));
    }
    qint64 historyRows() const
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("faults-check"));
        db.setDatabaseName(m_dir->filePath("Tolvane.db"));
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

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<AppWiring> m_app;
};

QTEST_MAIN(TestServerFaults)
#include "tst_serverfaults.moc"
