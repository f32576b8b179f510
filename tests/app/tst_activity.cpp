// The session pages and the server grid against a scripted simulated server: which
// connection each query runs on, which variant runs, what is saved and when.
#include "app/activitycontroller.h"
#include "app/appwiring.h"
#include "app/connectsequence.h"
#include "app/datamodule.h"
#include "app/mainwindow.h"
#include "app/samplingcycle.h"
#include "app/startupsequence.h"
#include "export/exporter.h"
#include "history/historywriter.h"
#include "settings/settings.h"
#include "simapp.h"
#include "simmodel/workloadmodel.h"
#include "simserver/simserver.h"
#include "simstartup.h"
#include "views/bandedgrid.h"
#include "views/history/dailyhistorypage.h"
#include "views/history/historypages.h"
#include "views/history/historyresultpane.h"
#include "views/history/instancebox.h"
#include "views/history/summaryhistorypage.h"
#include "views/propertygridmodel.h"
#include "views/serverinfogrid.h"
#include "views/sessions/activesessionspage.h"
#include "views/sessions/allsessionspage.h"
#include "views/sessions/blockingpage.h"
#include "views/timeserieschart.h"
#include "workerwait.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Builds a blocking result with the given number of rows; row i shows session 60+i blocked by 61+i
// for 1000*(i+1) ms, so two rows give 1000 and 2000. Zero rows give the columns alone, which is an
// empty list.
SimResultSet blockingRows(int rows)
{
    SimResultSet set;
    set.columns = {SimColumn::dateTime("collection_time"), SimColumn::smallInt("blocked_spid"),
                   SimColumn::smallInt("blocking_spid"), SimColumn::bigInt("blocking_duration_ms"),
                   SimColumn::nVarChar("wait_type", 60)};
    const QDateTime now(QDate(2026, 12, 13), QTime(10, 0));
    for (int i = 0; i < rows; ++i)
        set.rows.append({now, 60 + i, 61 + i, 1000LL * (i + 1), QStringLiteral("LCK_M_X")});
    return set;
}

// One active session with its batch and statement text. With withPlan, a fourth column carries a
// small plan whose only operator is a table scan, the text the plan test looks for.
SimResultSet activeRows(bool withPlan)
{
    SimResultSet set;
    set.columns = {SimColumn::smallInt("SessionID"), SimColumn::nVarChar("BatchText"),
                   SimColumn::nVarChar("StatementText")};
    QVariantList row{61, QStringLiteral("EXEC dbo.Orders"), QStringLiteral("SELECT 1")};
    if (withPlan) {
        set.columns.append(SimColumn::nVarChar("QueryPlan"));
        row.append(QStringLiteral(
            "<ShowPlanXML xmlns=\"http://schemas.microsoft.com/sqlserver/2004/07/showplan\">"
            "<RelOp PhysicalOp=\"Table Scan\" EstimatedTotalSubtreeCost=\"1\" EstimateRows=\"5\"/>"
            "</ShowPlanXML>"));
    }
    set.rows.append(row);
    return set;
}

// Builds the server date result; its ProductVersion decides which variant of the server query
// runs, as the version test shows.
SimResultSet serverDate(const QString& productVersion)
{
    SimResultSet set;
    set.columns = {SimColumn::dateTime("ServerDate"), SimColumn::varChar("SQLInstance", 50),
                   SimColumn::nVarChar("ProductVersion", 128)};
    set.rows = {{QDateTime(QDate(2026, 12, 13), QTime(10, 0)), WorkloadModel::InstanceName, productVersion}};
    return set;
}

} // namespace

// init gives each test a freshly started simulated application with its own script, and cleanup
// destroys it, so nothing a test scripts carries over to the next one.
class TestActivity final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_sim = std::make_unique<SimApp>();
        ScriptedResponder& script = m_sim->server().script();
        // A major version of 16 makes the current server query the default.
        script.onMarker("ServerDateQry", SimResponse::result(serverDate("16.0.1000.6")));
        script.onMarker("ActiveQuery", SimResponse::result(activeRows(false)));
        script.onMarker("ActiveQueryPlan", SimResponse::result(activeRows(true)));
        // Blocking starts empty so the saving test can show that an empty list writes nothing.
        script.onMarker("BlockingQry", SimResponse::result(blockingRows(0)));
        QVERIFY(m_sim->start());
        QVERIFY(m_sim->dm().analysisConnection().isOpen());
        // The start must log nothing, because the tests that count log lines expect only their
        // own.
        QVERIFY2(m_sim->log().isEmpty(), m_sim->log().constData());
    }
    void cleanup() { m_sim.reset(); }

    void queriesRunOnTheirConnections()
    {
        // Two logins are expected, and the checks below tie each query to the session of the first
        // or of the second.
        const QList<SimLogin> logins = m_sim->server().logins();
        QCOMPARE(logins.size(), 2);
        // Clearing the server's log leaves only this test's batches, so sessionOf finds these runs
        // and not the start-up ones.
        m_sim->server().clearLog();
        m_sim->app().activity()->runAllSessions();
        m_sim->app().activity()->runBlocking();
        idle();
        // The all-sessions query must run on the first login's session and the blocking query on
        // the second; a marker that never ran gives -1 and fails.
        QCOMPARE(sessionOf("SessionAllQry"), logins[0].sessionId);
        QCOMPARE(sessionOf("BlockingQry"), logins[1].sessionId);
    }

    void includePlanSwitchesTheQueryAndTheMemos()
    {
        ActiveSessionsPage* page = m_sim->app().activeSessionsPage();
        m_sim->app().activity()->runActiveSessions();
        idle();
        QCOMPARE(lastMarker(), QStringLiteral("ActiveQuery"));
        QCOMPARE(page->statementText(), QStringLiteral("SELECT 1"));
        QCOMPARE(page->planText(), QString());

        // Without plans, "Properties" has nothing to save.
        page->findChild<QCheckBox*>("chkIncludePlan")->setChecked(true);
        page->findChild<QToolButton*>("btnXMLQueryPlan")->click();
        QCOMPARE(exportedFiles(), QStringList());

        // The rerun sends the plan variant, as the last batch's marker shows.
        m_sim->app().activity()->runActiveSessions();
        idle();
        QCOMPARE(lastMarker(), QStringLiteral("ActiveQueryPlan"));
        QVERIFY(page->planText().contains("Table Scan"));
        page->findChild<QToolButton*>("btnXMLQueryPlan")->click();
        QCOMPARE(exportedFiles().size(), 1);
        QVERIFY(exportedFiles().first().endsWith(".sqlplan"));
    }

    void blockingSavesAsEachTriggerSays()
    {
        BlockingPage* page = m_sim->app().blockingPage();
        // With the "Auto save?" box cleared, only the keys and buttons write files.
        page->findChild<QCheckBox*>("chkBlockSave")->setChecked(false);
        // The keys are the window's own: it must be the active one.
        MainWindow* window = m_sim->app().mainWindow();
        // Every confirmation is answered Yes, so no message box stops the key handlers.
        window->setConfirm(
            [](const QString&, const QString&, QMessageBox::Icon) { return QMessageBox::Yes; });
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // F6 with an empty list writes nothing.
        QTest::keyClick(m_sim->app().mainWindow(), Qt::Key_F6);
        QCOMPARE(exportedFiles(), QStringList());

        // From here on, the blocking query answers with two rows.
        m_sim->server().script().onMarker("BlockingQry", SimResponse::result(blockingRows(2)));
        // "Execute Query" without "Auto save?" does not save ...
        m_sim->app().activity()->runBlocking();
        idle();
        QCOMPARE(page->rows().rows.size(), 2);
        QCOMPARE(exportedFiles(), QStringList());
        // ... F5 saves whenever there are rows.
        QTest::keyClick(m_sim->app().mainWindow(), Qt::Key_F5);
        idle();
        QCOMPARE(exportedFiles().size(), 1);
        QVERIFY(exportedFiles().first().contains("SQLBlocking"));
        QVERIFY(exportedFiles().first().endsWith(".xls"));
    }

    void failedQueryEmptiesTheGridAndLogsOnce()
    {
        m_sim->server().script().onMarker("BlockingQry", SimResponse::result(blockingRows(2)));
        m_sim->app().activity()->runBlocking();
        idle();
        QCOMPARE(m_sim->app().blockingPage()->rows().rows.size(), 2);
        m_sim->server().script().onMarker("BlockingQry",
                                          SimResponse::failure(297, "The user does not have permission"));
        m_sim->app().activity()->runBlocking();
        idle();
        QCOMPARE(m_sim->app().blockingPage()->rows().rows.size(), 0);
        // A single CRLF-terminated line means the failure was logged once.
        QCOMPARE(m_sim->log().count("\r\n"), 1);
        QVERIFY(m_sim->log().contains("does not have permission"));
    }

    void blockingStepStillOutIsSkipped()
    {
        m_sim->app().blockingPage()->findChild<QCheckBox*>("chkAutoCollect")->setChecked(true);
        // The 300 ms delay keeps the first run outstanding while the next two steps come in.
        m_sim->server().script().onMarker("BlockingQry", SimResponse::result(blockingRows(1)).delayed(300));
        m_sim->server().clearLog();
        m_sim->app().activity()->blockingStep();
        QVERIFY(m_sim->app().activity()->isBlockingRunning());
        // Both steps come while the first run is still out, so each is skipped and only one
        // blocking batch reaches the server.
        m_sim->app().activity()->blockingStep();
        m_sim->app().activity()->blockingStep();
        idle();
        int runs = 0;
        for (const SimRequest& r : m_sim->server().batches())
            runs += r.marker() == QLatin1String("BlockingQry");
        QCOMPARE(runs, 1);
        // Without "Auto collect?" the step does nothing.
        m_sim->app().blockingPage()->findChild<QCheckBox*>("chkAutoCollect")->setChecked(false);
        m_sim->app().activity()->blockingStep();
        QVERIFY(!m_sim->app().activity()->isBlockingRunning());
    }

    void serverQueryFollowsTheMajorVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("query");
        // Version 9 picks the 2005 variant and version 16 the current one; each row scripts the
        // query it expects.
        QTest::newRow("2005") << "9.00.5000.00"
                              << "ServerQry2005";
        QTest::newRow("2022") << "16.0.1000.6"
                              << "ServerQry";
    }
    void serverQueryFollowsTheMajorVersion()
    {
        QFETCH(QString, version);
        QFETCH(QString, query);
        SimResultSet info;
        info.columns = {SimColumn::nVarChar("Version", 300), SimColumn::integer("MAXDOP")};
        // The Version text names the query that answered, so the property grid shows which variant
        // ran.
        info.rows = {{QStringLiteral("Microsoft SQL Server (%1)").arg(query), 4}};
        m_sim->server().script().onMarker(query, SimResponse::result(info));
        m_sim->server().script().onMarker("ServerDateQry", SimResponse::result(serverDate(version)));
        m_sim->server().clearLog();
        m_sim->app().connectSequence()->refreshServerDetails();
        idle();
        // The server information query is the second of the three batches, which is checked next.
        QCOMPARE(m_sim->server().batches().size(), 3); // server date, server information, database list
        QCOMPARE(m_sim->server().batches().at(1).marker(), query);
        const PropertyGridModel* model = m_sim->app().serverInfo()->model();
        // Column 1 of the first child under the first group holds the version text.
        QCOMPARE(model->index(0, 1, model->index(0, 0)).data().toString(),
                 QStringLiteral("Microsoft SQL Server (%1)").arg(query));

        // A failing query leaves no record and ends the refresh before the database list.
        m_sim->server().script().onMarker(query,
                                          SimResponse::failure(15247, "User does not have permission"));
        m_sim->server().clearLog();
        m_sim->app().connectSequence()->refreshServerDetails();
        idle();
        // Only the server date and the failing query reach the server; the database list never
        // runs.
        QCOMPARE(m_sim->server().batches().size(), 2);
        // The failed refresh leaves the version cell empty.
        QCOMPARE(model->index(0, 1, model->index(0, 0)).data().toString(), QString());
        QCOMPARE(m_sim->log().count("\r\n"), 1);
    }

    void liveAndHistorySavesWriteTheirFiles()
    {
        m_sim->app().cycle()->takeSample();
        // Waiting for the sample to end and then for the history writer's queue to drain makes the
        // sample visible to the daily query below.
        QVERIFY(WorkerWait::until([this] { return !m_sim->app().cycle()->isSampling(); }));
        QVERIFY(
            WorkerWait::until([this] { return m_sim->app().dm()->historyWriter()->pendingCount() == 0; }));
        m_sim->app().mainWindow()->findChild<QToolButton*>("btnExportTxt")->click();
        idle();
        QCOMPARE(exportedFiles().size(), 1);
        QVERIFY(exportedFiles().first().contains("CurrentPerf"));

        DailyHistoryPage* daily = m_sim->app().historyPages()->daily();
        daily->instanceBox()->setEditText(WorkloadModel::InstanceName);
        // A range from yesterday to two days ahead holds today's sample whatever the time of day.
        daily->fromDate()->setDate(QDate::currentDate().addDays(-1));
        daily->untilDate()->setDate(QDate::currentDate().addDays(2));
        QSignalSpy done(daily, &DailyHistoryPage::queryFinished);
        daily->runQuery();
        // Waits at most 10 s for the history query to finish.
        QVERIFY(done.wait(10000));
        QVERIFY(daily->result()->hasRows());
        daily->findChild<QToolButton*>("btnExportDaily")->click();
        daily->findChild<QToolButton*>("BtnInsertImage")->click();
        idle();
        QStringList files = exportedFiles();
        files.sort();
        // The CurrentPerf file plus the daily CSV and picture make three files.
        QCOMPARE(files.size(), 3);
        QVERIFY(files.filter("DailyPerf").size() == 2);
        QVERIFY(!files.filter(QRegularExpression("DailyPerf.*\\.jpeg$")).isEmpty());
        QVERIFY(!files.filter(QRegularExpression("DailyPerf.*\\.CSV$")).isEmpty());

        // The picture is on white, although the page draws its chart on black; the chart
        // itself is in it (its title and area are not white).
        const QImage picture(files.filter(QRegularExpression("\\.jpeg$")).first());
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.size(), daily->result()->chart()->size());
        // Samples every fourth pixel in each direction; a grey above 235 counts as light and one
        // below 128 as dark.
        int light = 0, dark = 0;
        for (int y = 0; y < picture.height(); y += 4)
            for (int x = 0; x < picture.width(); x += 4) {
                const int grey = qGray(picture.pixel(x, y));
                light += grey > 235;
                dark += grey < 128;
            }
        // The number of sampled pixels, rounded up in each direction: a 600x801 picture gives 150
        // rows times 201 columns, which is 30150 samples.
        const int samples = ((picture.height() + 3) / 4) * ((picture.width() + 3) / 4);
        // More than 60 percent light samples show a white background.
        QVERIFY2(light > samples * 6 / 10,
                 qPrintable(QStringLiteral("%1 of %2 light").arg(light).arg(samples)));
        QVERIFY(dark > 0);
    }

private:
    // Waits until both connections have no work left and the exporter has stopped writing, so
    // grids and files are final. A failing QVERIFY here returns only from idle, not from the
    // calling test.
    void idle()
    {
        QVERIFY(WorkerWait::idle(m_sim->app().dm()->monitorConnection()));
        QVERIFY(WorkerWait::idle(m_sim->app().dm()->analysisConnection()));
        QVERIFY(WorkerWait::until([this] { return !m_sim->app().exporter()->isWriting(); }));
    }
    // Returns the session of the first batch sent with the marker, or -1 when no batch carries it.
    int sessionOf(const char* marker) const
    {
        for (const SimRequest& r : m_sim->server().batches())
            if (r.marker() == QLatin1String(marker))
                return r.sessionId;
        return -1;
    }
    // Returns an empty string when no batch has been sent since the log was last cleared.
    QString lastMarker() const
    {
        return m_sim->server().batches().isEmpty() ? QString() : m_sim->server().batches().last().marker();
    }
    // Lists every file under the data path's Export folder, subfolders included, in the iterator's
    // order; callers sort when the order matters.
    QStringList exportedFiles() const
    {
        QStringList files;
        QDirIterator it(m_sim->dataPath("Export"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    std::unique_ptr<SimApp> m_sim;
};

QTEST_MAIN(TestActivity)
#include "tst_activity.moc"
