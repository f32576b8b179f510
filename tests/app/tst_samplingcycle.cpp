/*
 * Tests the sampling cycle against a simulator whose ServerDateQry answer carries a fixed server
 * clock. The tests cover the startup order of batches, the rows startup fills, the time window, a
 * history file that cannot grow, ticks while a sample is out, pause, failing batches, a dropped
 * connection, wait samples and clearing. The tick, takeSample and click helpers each end in
 * waitForSample, so the checks see a finished sample and a drained history writer. Each test gets
 * a fresh SimApp, and the log must be empty after start, so counts of "\r\n" are lines the test
 * caused.
 */
#include "app/mainwindow.h"
#include "history/historystore.h"
#include "history/historywriter.h"
#include "sampling/memtable.h"
#include "sampling/sampleschema.h"
#include "sampling/waitschema.h"
#include "settings/programsettings.h"
#include "settings/settings.h"
#include "settings/tolvaneerror.h"
#include "simapp.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Startup fills rows from this time: the check below expects row k at ServerClock plus 60 × (8 +
// k) seconds, so row 0 is at 21:13:09 and row 8 at 21:21:09.
const QDateTime ServerClock(QDate(2014, 3, 7), QTime(21, 5, 9));

SimResultSet serverDateRow()
{
    SimResultSet set;
    set.columns = {SimColumn::dateTime("ServerDate"), SimColumn::varChar("SQLInstance", 50),
                   SimColumn::nVarChar("ProductVersion", 128)};
    // One row whose values follow the column order: server date, instance name and product
    // version.
    set.rows = {{ServerClock, WorkloadModel::InstanceName, QStringLiteral("12")}};
    return set;
}

qint64 historyRows(DataModule& dm)
{
    QSqlQuery q(dm.historyStore()->database());
    q.exec(QStringLiteral("SELECT COUNT(*) FROM SQLPerfTbl"));
    // -1 when the count yields no row, so a failed query never equals an expected count.
    return q.next() ? q.value(0).toLongLong() : -1;
}

// qFatal stops the whole run when a widget is missing instead of handing back a null pointer.
template <typename T> T* child(QObject& parent, const char* name)
{
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no %s", name);
    return found;
}

} // namespace

class TestSamplingCycle final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_sim = std::make_unique<SimApp>();
        m_server = &m_sim->server();
        // Scripted before start, so the startup fill already uses ServerClock.
        m_server->script().onMarker("ServerDateQry", SimResponse::result(serverDateRow()));
        QVERIFY(m_sim->start());
        m_app = &m_sim->app();
        QVERIFY2(m_sim->log().isEmpty(), m_sim->log().constData());
    }
    void cleanup() { m_sim.reset(); }

    void startupInstallsPrimesAndFills()
    {
        DataModule& dm = *m_app->dm();
        QVERIFY(dm.monitorConnection().isOpen() && dm.analysisConnection().isOpen());
        QStringList markers;
        for (const SimRequest& r : m_server->batches())
            if (!r.marker().isEmpty())
                markers << r.marker();
        // The first install script must come before the priming snapshot, and only install scripts
        // may lie between them; the last ServerDateQry, the fill, must come after the priming.
        const int firstInstall = markers.indexOf(QRegularExpression("^MSScript1/.*"));
        const int priming = markers.indexOf("zyn_sqlperfmonQry");
        const int fill = markers.lastIndexOf("ServerDateQry");
        QVERIFY(firstInstall >= 0);
        QVERIFY(firstInstall < priming && priming < fill);
        for (int i = firstInstall; i < priming; ++i)
            QVERIFY2(markers[i].startsWith("MSScript1/"), qPrintable(markers[i]));

        MemTable& t = *dm.samples();
        // The nine filled rows leave column 2 null, while the row from a real sample at index 9
        // has it set.
        QCOMPARE(t.rowCount(), 9);
        for (int k = 0; k < 9; ++k) {
            QCOMPARE(t.value(k, SampleSchema::CollectionTime).toDateTime(),
                     ServerClock.addSecs(60 * (8 + k)));
            QCOMPARE(t.value(k, SampleSchema::SQLInstance).toString(), WorkloadModel::InstanceName);
            QVERIFY(t.isNull(k, 2));
        }
        QVERIFY(child<QToolButton>(*m_app->mainWindow(), "btnPause")->isEnabled());
        QVERIFY(!child<QToolButton>(*m_app->mainWindow(), "btnStart")->isEnabled());
        QVERIFY(m_app->cycle()->timer()->isActive());
        QCOMPARE(dm.historyStore()->instances(), QStringList{WorkloadModel::InstanceName});

        takeSample();
        QCOMPARE(t.rowCount(), 10);
        QVERIFY(!t.isNull(9, 2));
        // Only the real sample reaches the history: one row, none from the nine filled rows.
        QCOMPARE(historyRows(dm), 1);
        QCOMPARE(m_app->mainWindow()->panelText(0), WorkloadModel::InstanceName);
        QCOMPARE(m_app->mainWindow()->windowTitle(), WorkloadModel::InstanceName);
    }

    void tickInsideTheWindowSamples()
    {
        tick();
        QCOMPARE(m_app->dm()->samples()->rowCount(), 10);
        // Each setClock changes the time the next tick sees: 23:59:30 adds no row.
        m_app->cycle()->setClock([] { return QTime(23, 59, 30); });
        tick();
        QCOMPARE(m_app->dm()->samples()->rowCount(), 10);
        m_app->cycle()->setClock([] { return QTime(12, 0); });
        // With only an end time set, the tick at 12:00 adds no row and writes one log line; once
        // both times are empty the next tick writes no new line.
        setWindow(QString(), QStringLiteral("11:59 PM"));
        tick();
        QCOMPARE(m_app->dm()->samples()->rowCount(), 10);
        QCOMPARE(m_sim->log().count("\r\n"), 1);
        setWindow(QString(), QString());
        tick();
        QCOMPARE(m_sim->log().count("\r\n"), 1);
    }

    // A time that cannot be read fails every tick until it is corrected; the log gets it
    // once per setting, not once per tick.
    void unreadableWindowIsLoggedOncePerSetting()
    {
        // Each log line ends in CR LF, so the count is the number of lines.
        const auto logLines = [this] { return m_sim->log().count("\r\n"); };
        setWindow(QStringLiteral("25:99"), QStringLiteral("11:59 PM"));
        for (int i = 0; i < 3; ++i)
            tick();
        QCOMPARE(logLines(), 1);
        QVERIFY(m_sim->log().contains("'25:99' is not a valid time"));

        // A different setting that still fails logs once more: two lines, and none of the six
        // ticks added a row.
        setWindow(QStringLiteral("12:00 AM"), QString());
        for (int i = 0; i < 3; ++i)
            tick();
        QCOMPARE(logLines(), 2);
        QCOMPARE(m_app->dm()->samples()->rowCount(), 9);

        setWindow(QStringLiteral("12:00 AM"), QStringLiteral("11:59 PM"));
        tick();
        QCOMPARE(m_app->dm()->samples()->rowCount(), 10);
        // Going back to the unreadable time after a valid setting logs again, so any change of
        // setting starts a new once-only line.
        setWindow(QStringLiteral("25:99"), QStringLiteral("11:59 PM"));
        tick();
        tick();
        QCOMPARE(logLines(), 3);
    }

    // The disk holding the history is full: the file may not grow. Samples still reach the
    // in-memory table and are held for the history; the log says once that writing failed,
    // the status bar says how many are held for as long as it lasts, and once there is room
    // they are written in order and the log says so with the count.
    void fullHistoryDiskHoldsSamplesUntilThereIsRoom()
    {
        DataModule& dm = *m_app->dm();
        // The file is filled first; the writer's own connection then gets the one-page cap, so no
        // sample fits.
        QVERIFY(fillHistoryPages(dm));
        const qint64 stored = historyRows(dm);
        dm.historyWriter()->setConnectionPragma(QStringLiteral("PRAGMA max_page_count=1"));
        for (int i = 0; i < 3; ++i)
            tick();
        // 9 filled rows plus 3 ticks make 12 in memory, while the history count stays where it
        // was.
        QCOMPARE(dm.samples()->rowCount(), 12);
        QCOMPARE(historyRows(dm), stored);
        QByteArray log = m_sim->log();
        QCOMPARE(log.count("\r\n"), 1);
        QVERIFY2(log.contains("[ERROR]: Tolvane.db: database or disk is full"), log.constData());
        auto* warning = m_app->mainWindow()->findChild<QLabel*>(QStringLiteral("StatusHistoryWarning"));
        QVERIFY(warning && warning->isVisibleTo(m_app->mainWindow()));
        QVERIFY2(warning->text().endsWith(": 3 samples held"), qPrintable(warning->text()));
        QVERIFY(warning->toolTip().contains("database or disk is full"));

        dm.historyWriter()->setConnectionPragma(QString());
        tick();
        tick();
        QCOMPARE(dm.samples()->rowCount(), 14);
        // Five rows reach the history: the 3 held samples plus the 2 new ones, in order, so the
        // log reports 3 written late.
        QCOMPARE(historyRows(dm), stored + 5);
        QVERIFY(!warning->isVisibleTo(m_app->mainWindow()));
        log = m_sim->log();
        QCOMPARE(log.count("\r\n"), 2);
        QVERIFY2(log.contains("[INFO]: Samples are written to the history again"), log.constData());
        QVERIFY2(log.trimmed().endsWith("3 written late, 0 lost."), log.constData());
    }

    void tickWhileASampleIsOutIsSkipped()
    {
        // A 300 ms hold keeps the first sample out while the next two ticks run.
        m_server->script().onMarker("zyn_sqlperfmonQry", SimResponse::empty().delayed(300));
        // Clearing the server log leaves the startup priming snapshot out of the count below.
        m_server->clearLog();
        m_app->cycle()->runTick();
        QVERIFY(m_app->cycle()->isSampling());
        m_app->cycle()->runTick();
        m_app->cycle()->runTick();
        waitForSample();
        int snapshots = 0;
        for (const SimRequest& r : m_server->batches())
            snapshots += r.marker() == QLatin1String("zyn_sqlperfmonQry");
        // One snapshot batch means the two ticks while the sample was out sent nothing.
        QCOMPARE(snapshots, 1);
    }

    void refreshGraphWhilePaused()
    {
        MainWindow& w = *m_app->mainWindow();
        click("btnPause");
        QVERIFY(!m_app->cycle()->timer()->isActive());
        QVERIFY(child<QToolButton>(w, "btnStart")->isEnabled() &&
                !child<QToolButton>(w, "btnPause")->isEnabled());
        // While paused, clicking dxBarLargeButton2 still takes one sample: 10 rows, and 1 row in
        // the history.
        click("dxBarLargeButton2");
        QCOMPARE(m_app->dm()->samples()->rowCount(), 10);
        QCOMPARE(historyRows(*m_app->dm()), 1);
        click("btnStart");
        QVERIFY(m_app->cycle()->timer()->isActive());
    }

    void batchErrorAppendsNothing()
    {
        m_server->script().onMarker("zyn_sqlperfmonQry",
                                    SimResponse::failure(8134, "Divide by zero error encountered."));
        tick();
        // The failing batch adds no row to memory and none to the history, and it writes one log
        // line.
        QCOMPARE(m_app->dm()->samples()->rowCount(), 9);
        QCOMPARE(historyRows(*m_app->dm()), 0);
        const QByteArray log = m_sim->log();
        QCOMPARE(log.count("\r\n"), 1);
        QVERIFY(log.contains("Divide by zero"));
        QVERIFY(m_app->mainWindow()->panelText(2).startsWith("ERROR: "));
    }

    void droppedConnectionShowsNotConnected()
    {
        m_server->script().onMarker("zyn_sqlperfmonQry", SimResponse::drop());
        takeSample();
        QCOMPARE(m_sim->log().count("\r\n"), 1);
        QCOMPARE(m_app->dm()->samples()->rowCount(), 9);
        QVERIFY(!m_app->dm()->monitorConnection().isOpen());
        QCOMPARE(m_app->mainWindow()->panelText(0), QStringLiteral("Not Connected"));
        // The panel is cleared before the second sample, so getting "Not Connected" back shows
        // that each failing sample sets it again.
        m_app->mainWindow()->setPanelText(0, QString());
        takeSample();
        QCOMPARE(m_app->mainWindow()->panelText(0), QStringLiteral("Not Connected"));
    }

    void waitsFromTheNextStep()
    {
        MainWindow& w = *m_app->mainWindow();
        DataModule& dm = *m_app->dm();
        QCOMPARE(dm.waitSamples()->rowCount(), 0);
        child<QCheckBox>(w, "chkWaittype")->setChecked(true);
        takeSample();
        QCOMPARE(dm.waitSamples()->rowCount(), 1);
        QVERIFY(!dm.waitSamples()->isNull(0, WaitSchema::AvgWaitingTask));

        // When the wait procedure fails, the whole sample stays out of the history, and no wait
        // row is added.
        m_server->script().onProcedure("zyn_avg_waiting_task",
                                       SimResponse::failure(208, "Invalid object name"));
        const qint64 before = historyRows(dm);
        takeSample();
        QVERIFY(m_sim->log().contains("Invalid object name"));
        QCOMPARE(dm.waitSamples()->rowCount(), 1);
        QCOMPARE(historyRows(dm), before);

        // Clicking dxBarButton4 empties the wait samples.
        click("dxBarButton4");
        QCOMPARE(dm.waitSamples()->rowCount(), 0);
    }

    void clearAsksThenEmpties()
    {
        MainWindow& w = *m_app->mainWindow();
        QString asked;
        QMessageBox::StandardButton answer = QMessageBox::No;
        // The lambda stands in for the dialog and returns whatever answer holds at the time of the
        // click, since answer is captured by reference.
        w.setConfirm([&](const QString&, const QString& text, QMessageBox::Icon) {
            asked = text;
            return answer;
        });
        click("btnClear");
        QCOMPARE(asked, QStringLiteral("You are about to clear all in-memory data!\n\nAre you sure? "));
        QCOMPARE(m_app->dm()->samples()->rowCount(), 9);
        // Clearing the server log shows that after Yes the first batch sent is an install script.
        m_server->clearLog();
        answer = QMessageBox::Yes;
        click("btnClear");
        QCOMPARE(m_app->dm()->samples()->rowCount(), 0);
        QVERIFY(!m_server->batches().isEmpty());
        QVERIFY(m_server->batches().first().marker().startsWith("MSScript1/"));
    }

private:
    // Waits until the sample the last step sent has come back or failed.
    void waitForSample()
    {
        // Waits in this order: the cycle stops sampling, the monitor connection goes idle, and the
        // history writer has nothing pending.
        QVERIFY(WorkerWait::until([this] { return !m_app->cycle()->isSampling(); }));
        QVERIFY(WorkerWait::idle(m_app->dm()->monitorConnection()));
        QVERIFY(WorkerWait::until([this] { return m_app->dm()->historyWriter()->pendingCount() == 0; }));
    }
    void takeSample()
    {
        m_app->cycle()->takeSample();
        waitForSample();
    }
    void tick()
    {
        m_app->cycle()->runTick();
        waitForSample();
    }
    void click(const char* name)
    {
        child<QToolButton>(*m_app->mainWindow(), name)->click();
        waitForSample();
    }
    void setWindow(const QString& start, const QString& end)
    {
        ConnectionSetting s;
        s.startTime = start;
        s.endTime = end;
        // Only the start and end times are set on this connection setting; an empty string leaves
        // that side of the window unset.
        m_app->settings()->setConnection(s, false);
    }

    // Fills the history file with the smallest rows it takes until one more would need a
    // new page: a file that may not grow then has no room for any sample.
    static bool fillHistoryPages(DataModule& dm)
    {
        // Only NotNull columns get a value, so each insert is the smallest row the table accepts.
        QStringList columns;
        for (const SchemaColumn& c : SampleSchema::columns())
            if (c.nullRule == NullRule::NotNull)
                columns << c.columnName();
        const QString insert =
            QStringLiteral("INSERT INTO SQLPerfTbl (%1) VALUES (%2)")
                .arg(columns.join(u','), QStringList(columns.size(), QStringLiteral("0")).join(u','));
        QSqlQuery q(dm.historyStore()->database());
        if (!q.exec(QStringLiteral("PRAGMA max_page_count=1")))
            return false;
        int added = 0;
        // Inserts until the first failure, with at most 100000 tries.
        while (added < 100000 && q.exec(insert))
            ++added;
        // The file counts as full only if the last failure says so; any other error returns false.
        const bool full = q.lastError().databaseText().contains(QLatin1String("full"));
        // Raises the cap again on this connection so later writes are not blocked by it.
        q.exec(QStringLiteral("PRAGMA max_page_count=1073741823"));
        return full;
    }

    std::unique_ptr<SimApp> m_sim;
    // Both point into m_sim, so they stay valid only from init until cleanup resets it.
    SimServer* m_server = nullptr;
    AppWiring* m_app = nullptr;
};

QTEST_MAIN(TestSamplingCycle)
#include "tst_samplingcycle.moc"
