#include "appwiring.h"
#include "historystore.h"
#include "memtable.h"
#include "sampleschema.h"
#include "samplingcycle.h"
#include "simserver.h"
#include "simstartup.h"
#include "startupsequence.h"
#include "tdm.h"
#include "tfrmmain.h"
#include "tolvaneerror.h"
#include "waitschema.h"
#include "workloadmodel.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

const QDateTime kServerClock(QDate(2014, 3, 7), QTime(21, 5, 9));

SimResultSet serverDateRow()
{
    SimResultSet set;
    set.columns = {SimColumn::dateTime("ServerDate"), SimColumn::varChar("SQLInstance", 50),
                   SimColumn::nVarChar("ProductVersion", 128)};
    set.rows = {{kServerClock, WorkloadModel::InstanceName, QStringLiteral("12")}};
    return set;
}

QByteArray logText(const QTemporaryDir& dir)
{
    QFile f(dir.filePath("Tolvane.log"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

qint64 historyRows(TDM& dm)
{
    QSqlQuery q(dm.SQLLiteConnection1->database());
    q.exec(QStringLiteral("SELECT COUNT(*) FROM SQLPerfTbl"));
    return q.next() ? q.value(0).toLongLong() : -1;
}

} // namespace

class TestSamplingCycle final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        qputenv("TOLVANE_HOME", m_dir->path().toLocal8Bit());
        m_server = std::make_unique<SimServer>();
        m_server->setResponder(std::make_shared<WorkloadModel>());
        m_server->script().onMarker("ServerDateQry", SimResponse::result(serverDateRow()));
        QVERIFY(m_server->start());

        QVERIFY(pointStartupAtSimulator(m_dir->path(), m_server->port()));

        m_app = std::make_unique<AppWiring>();
        m_app->startup()->FormShow();
        QVERIFY2(logText(*m_dir).isEmpty(), logText(*m_dir).constData());
    }
    void cleanup()
    {
        m_app.reset();
        m_server.reset();
    }

    void startupInstallsPrimesAndFills()
    {
        TDM& dm = *m_app->dm();
        QVERIFY(dm.MSConnection1.isOpen() && dm.MSConnection2.isOpen());
        QStringList markers;
        for (const SimRequest& r : m_server->batches())
            if (!r.marker().isEmpty())
                markers << r.marker();
        const int firstInstall = markers.indexOf(QRegularExpression("^MSScript1/.*"));
        const int priming = markers.indexOf("zyn_sqlperfmonQry");
        const int fill = markers.lastIndexOf("ServerDateQry");
        QVERIFY(firstInstall >= 0);
        QVERIFY(firstInstall < priming && priming < fill);
        for (int i = firstInstall; i < priming; ++i)
            QVERIFY2(markers[i].startsWith("MSScript1/"), qPrintable(markers[i]));

        MemTable& t = *dm.GraphMemTbl;
        QCOMPARE(t.rowCount(), 9);
        for (int k = 0; k < 9; ++k) {
            QCOMPARE(t.value(k, SampleSchema::CollectionTime).toDateTime(),
                     kServerClock.addSecs(60 * (8 + k)));
            QCOMPARE(t.value(k, SampleSchema::SQLInstance).toString(), WorkloadModel::InstanceName);
            QVERIFY(t.isNull(k, 2));
        }
        QVERIFY(m_app->frmMain()->btnPause->isEnabled());
        QVERIFY(!m_app->frmMain()->btnStart->isEnabled());
        QVERIFY(m_app->frmMain()->GlobalTimer->isActive());
        QCOMPARE(dm.SQLLiteConnection1->instances(), QStringList{WorkloadModel::InstanceName});

        m_app->cycle()->MovePerfData();
        QCOMPARE(t.rowCount(), 10);
        QVERIFY(!t.isNull(9, 2));
        QCOMPARE(historyRows(dm), 1);
        QCOMPARE(m_app->frmMain()->panelText(0), WorkloadModel::InstanceName);
        QCOMPARE(m_app->frmMain()->windowTitle(), WorkloadModel::InstanceName);
    }

    void tickInsideTheWindowSamples()
    {
        if (QTime::currentTime() >= QTime(23, 58))
            QSKIP("too close to the end of the collection window");
        m_app->cycle()->GlobalTimerTimer();
        QCOMPARE(m_app->dm()->GraphMemTbl->rowCount(), 10);
        m_app->frmMain()->tStartTime.clear();
        m_app->cycle()->GlobalTimerTimer();
        QCOMPARE(m_app->dm()->GraphMemTbl->rowCount(), 10);
        QCOMPARE(logText(*m_dir).count("\r\n"), 1);
        m_app->frmMain()->tEndTime.clear();
        m_app->cycle()->GlobalTimerTimer();
        QCOMPARE(logText(*m_dir).count("\r\n"), 1);
    }

    void refreshGraphWhilePaused()
    {
        TfrmMain& w = *m_app->frmMain();
        w.btnPause->click();
        QVERIFY(!w.GlobalTimer->isActive());
        QVERIFY(w.btnStart->isEnabled() && !w.btnPause->isEnabled());
        w.dxBarLargeButton2->click();
        QCOMPARE(m_app->dm()->GraphMemTbl->rowCount(), 10);
        QCOMPARE(historyRows(*m_app->dm()), 1);
        w.btnStart->click();
        QVERIFY(w.GlobalTimer->isActive());
    }

    void batchErrorAppendsNothing()
    {
        m_server->script().onMarker("zyn_sqlperfmonQry",
                                    SimResponse::failure(8134, "Divide by zero error encountered."));
        m_app->cycle()->GlobalTimerTimer();
        QCOMPARE(m_app->dm()->GraphMemTbl->rowCount(), 9);
        QCOMPARE(historyRows(*m_app->dm()), 0);
        const QByteArray log = logText(*m_dir);
        QCOMPARE(log.count("\r\n"), 1);
        QVERIFY(log.contains("Divide by zero"));
        QVERIFY(m_app->frmMain()->panelText(2).startsWith("ERROR: "));
    }

    void droppedConnectionShowsNotConnected()
    {
        m_server->script().onMarker("zyn_sqlperfmonQry", SimResponse::drop());
        QVERIFY_THROWS_EXCEPTION(TolvaneError, m_app->cycle()->MovePerfData());
        QCOMPARE(m_app->dm()->GraphMemTbl->rowCount(), 9);
        QVERIFY(!m_app->dm()->MSConnection1.isOpen());
        m_app->cycle()->MovePerfData();
        QCOMPARE(m_app->frmMain()->panelText(0), QStringLiteral("Not Connected"));
    }

    void waitsFromTheNextStep()
    {
        TfrmMain& w = *m_app->frmMain();
        TDM& dm = *m_app->dm();
        QCOMPARE(dm.WaitsTbl->rowCount(), 0);
        w.chkWaittype->setChecked(true);
        m_app->cycle()->MovePerfData();
        QCOMPARE(dm.WaitsTbl->rowCount(), 1);
        QVERIFY(!dm.WaitsTbl->isNull(0, WaitSchema::AvgWaitingTask));

        m_server->script().onProcedure("zyn_avg_waiting_task",
                                       SimResponse::failure(208, "Invalid object name"));
        const qint64 before = historyRows(dm);
        try {
            m_app->cycle()->MovePerfData();
            QFAIL("the failing procedure must raise");
        } catch (const std::exception&) {
        }
        QCOMPARE(dm.WaitsTbl->rowCount(), 1);
        QCOMPARE(historyRows(dm), before);

        w.dxBarButton4->click();
        QCOMPARE(dm.WaitsTbl->rowCount(), 0);
    }

    void clearAsksThenEmpties()
    {
        TfrmMain& w = *m_app->frmMain();
        QString asked;
        QMessageBox::StandardButton answer = QMessageBox::No;
        w.setConfirm([&](const QString&, const QString& text, QMessageBox::Icon) {
            asked = text;
            return answer;
        });
        w.btnClear->click();
        QCOMPARE(asked, QStringLiteral("You are about to clear all in-memory data!\n\nAre you sure? "));
        QCOMPARE(m_app->dm()->GraphMemTbl->rowCount(), 9);
        m_server->clearLog();
        answer = QMessageBox::Yes;
        w.btnClear->click();
        QCOMPARE(m_app->dm()->GraphMemTbl->rowCount(), 0);
        QVERIFY(!m_server->batches().isEmpty());
        QVERIFY(m_server->batches().first().marker().startsWith("MSScript1/"));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SimServer> m_server;
    std::unique_ptr<AppWiring> m_app;
};

QTEST_MAIN(TestSamplingCycle)
#include "tst_samplingcycle.moc"
