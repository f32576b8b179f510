/*
 * Builds the program's object graph and connects its signals. The constructor makes the settings,
 * main window, data module and settings dialog, then the start-up, sampling, connect and reconnect
 * pieces, each of which takes ones made before it. It then ties settings changes to history
 * retention and history location, and the window's and cycle's signals to each other. Finally it
 * builds the live pages, the activity pages and the database pages, in that order, because each
 * later builder uses objects an earlier one created. The destructor removes the controllers by
 * hand before the window and data module go. The connection dialog is made on first use and
 * tracked through a QPointer.
 */
#include "app/appwiring.h"

#include "app/activitycontroller.h"
#include "app/compacthistorydialog.h"
#include "app/connectiondialog.h"
#include "app/connectsequence.h"
#include "app/databasecontroller.h"
#include "app/datamodule.h"
#include "app/deadlockcontroller.h"
#include "app/demoserver.h"
#include "app/mainpages.h"
#include "app/mainwindow.h"
#include "app/pageexports.h"
#include "app/reconnector.h"
#include "app/samplingcycle.h"
#include "app/sessiondetailcontroller.h"
#include "app/sessionkiller.h"
#include "app/settingsdialog.h"
#include "app/startupsequence.h"
#include "export/exporter.h"
#include "history/historylocation.h"
#include "history/historystore.h"
#include "history/historywriter.h"
#include "history/rollupbuilder.h"
#include "sampling/memtable.h"
#include "settings/logerror.h"
#include "settings/settings.h"
#include "views/chartcatalog.h"
#include "views/chartpage.h"
#include "views/chartrefresher.h"
#include "views/currentvaluesgrid.h"
#include "views/database/databasepages.h"
#include "views/database/databasetoolbar.h"
#include "views/history/dailyhistorypage.h"
#include "views/history/historypages.h"
#include "views/history/summaryhistorypage.h"
#include "views/inmemorydatapage.h"
#include "views/serverinfogrid.h"
#include "views/sessions/activesessionspage.h"
#include "views/sessions/allsessionspage.h"
#include "views/sessions/blockingpage.h"
#include "views/sessions/deadlockpage.h"
#include "views/waitdetailpage.h"

#include <QBoxLayout>
#include <QLayout>
#include <QMessageBox>
#include <QTabWidget>

// Members are initialised in the header's declaration order, which this list follows: m_setting
// exists before m_startup takes it, m_cycle before m_connect, and m_connect before m_reconnector.
// The settings dialog has the main window as its parent.
AppWiring::AppWiring()
    : m_settings(std::make_unique<Settings>())
    , m_main(std::make_unique<MainWindow>(m_settings.get()))
    , m_dm(std::make_unique<DataModule>())
    , m_setting(new SettingsDialog(m_main.get()))
    , m_startup(new StartupSequence(m_main.get(), m_dm.get(), m_setting, m_settings.get(), this))
    , m_cycle(new SamplingCycle(m_dm.get(), m_settings.get(), this))
    , m_connect(new ConnectSequence(m_dm.get(), m_cycle, this))
    , m_reconnector(new Reconnector(m_connect, m_settings.get(), this))
    , m_history(new HistoryPages(m_dm->historyStore(), this))
{
    MainWindow* main = m_main.get();
    main->setSettingDialog(m_setting);
    // The history pages object owns the two history views; here they are only placed into their
    // page slots.
    main->pages()->setPageContent(PageId::DailyHistory, m_history->daily());
    main->pages()->setPageContent(PageId::SummaryHistory, m_history->summary());
    connect(m_history, &HistoryPages::errorOccurred, this, [](const QString& message) { logError(message); });
    // A retention change in the settings reaches both the writer, which applies it, and the
    // dialog, which shows it.
    connect(m_settings.get(), &Settings::historyKeepDaysChanged, this, [this](int days) {
        m_dm->historyWriter()->setRetentionDays(days);
        m_setting->setHistoryKeepDays(days);
    });
    connect(m_setting, &SettingsDialog::historyRetentionSaved, this, [this](int days) {
        // An unchanged value stops here, so nothing is written. Otherwise setHistoryKeepDays fires
        // the handler above, which updates the writer and the dialog, and then the settings are
        // saved inside runGuarded.
        if (days == m_settings->historyKeepDays())
            return;
        m_settings->setHistoryKeepDays(days);
        runGuarded([this] { m_main->saveSettings(); });
    });
    connect(m_settings.get(), &Settings::historyServerChanged, this, [this] {
        m_setting->setHistoryServer(m_settings->historyServer());
        // A new history server moves the data module's history store to the location built from
        // it, inside runGuarded.
        runGuarded([this] { m_dm->setHistoryLocation(historyLocationOf(m_settings->historyServer())); });
    });
    connect(m_setting, &SettingsDialog::historyServerSaved, this, [this](const HistoryServer& server) {
        if (server == m_settings->historyServer())
            return;
        m_settings->setHistoryServer(server);
        runGuarded([this] { m_main->saveSettings(); });
    });
    connect(m_setting, &SettingsDialog::compactHistoryRequested, this, [this] {
        // Compaction applies only to an open store kept in a file; a PostgreSQL location gets an
        // explanation and no dialog.
        if (!m_dm->historyStore()->isOpen())
            return;
        if (m_dm->historyStore()->location().isPostgres()) {
            QMessageBox::information(
                m_setting, QStringLiteral("Compact history"),
                QStringLiteral("The history is kept on a PostgreSQL server, which gives free "
                               "space back by itself; retention removes whole months."));
            return;
        }
        auto* dialog =
            new CompactHistoryDialog(m_dm->historyStore()->path(), m_dm->historyWriter(), m_setting);
        // The dialog deletes itself when closed, and open() returns at once, so this handler does
        // not wait for the compaction.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &CompactHistoryDialog::compactionEnded, this, [](const QString& error) {
            // An empty error means the compaction succeeded, so only failures are logged.
            if (!error.isEmpty())
                logError(error);
        });
        dialog->open();
    });
    connect(m_dm->rollupBuilder(), &RollupBuilder::progress, main, &MainWindow::showHistoryBuild);
    // Both a finished and a failed build call showHistoryBuild with the same -1 value.
    connect(m_dm->rollupBuilder(), &RollupBuilder::finished, main, [main] { main->showHistoryBuild(-1); });
    connect(m_dm->rollupBuilder(), &RollupBuilder::failed, main, [main] { main->showHistoryBuild(-1); });
    connect(m_startup, &StartupSequence::resetHistoryDates, m_history, [this] { m_history->resetDates(); });
    connect(m_startup, &StartupSequence::defaultVerticalPosition, this, &AppWiring::resetSplitters);
    connect(m_startup, &StartupSequence::settingsLoaded, m_cycle, &SamplingCycle::applyRefreshInterval);
    // The connect step is a replaceable callback: useDemoServer swaps it for one that connects to
    // the simulated server.
    m_startup->setConnectStep([this](const QString& path) { m_connect->startupConnect(path); });

    // The timeouts follow the settings: the tick's statements a few refresh intervals,
    // the analysis connection's queries much longer.
    auto applyTimeouts = [this] {
        m_dm->monitorConnection().setDefaultTimeout(m_settings->sampleTimeout());
        m_dm->analysisConnection().setDefaultTimeout(m_settings->analysisTimeout());
    };
    // The call applies the timeouts once before any connection exists; afterwards only a change of
    // the refresh interval applies them again.
    applyTimeouts();
    connect(m_settings.get(), &Settings::refreshIntervalChanged, this, applyTimeouts);

    connect(main, &MainWindow::connectDialogRequested, this, &AppWiring::openConnectionDialog);
    connect(main, &MainWindow::disconnectRequested, m_connect, &ConnectSequence::disconnectServer);
    connect(main, &MainWindow::defaultPositionRequested, this, &AppWiring::resetSplitters);
    connect(main, &MainWindow::pauseRequested, m_cycle, &SamplingCycle::pause);
    connect(main, &MainWindow::restartRequested, m_cycle, &SamplingCycle::resume);
    connect(main, &MainWindow::clearSamplesRequested, m_cycle, &SamplingCycle::clearSamples);
    connect(main, &MainWindow::refreshGraphRequested, m_cycle, &SamplingCycle::sampleNow);
    connect(main, &MainWindow::clearWaitSamplesRequested, m_cycle, &SamplingCycle::clearWaitSamples);

    connect(m_cycle, &SamplingCycle::sampleTaken, main, &MainWindow::showLatestSample);
    connect(m_cycle, &SamplingCycle::notConnected, main, &MainWindow::showNotConnected);
    connect(m_cycle, &SamplingCycle::sampleLate, main, &MainWindow::showSampleLate);
    // The cycle is given a check that is true while a connect sequence runs or the reconnector
    // waits between attempts.
    m_cycle->setConnectingCheck([this] { return m_connect->isRunning() || m_reconnector->isWaiting(); });
    connect(m_dm->historyWriter(), &HistoryWriter::heldChanged, main, &MainWindow::showHistoryWarning);
    connect(m_cycle, &SamplingCycle::pausedChanged, main, &MainWindow::setCollectionPaused);
    connect(m_cycle, &SamplingCycle::serverDetailsDue, m_connect, &ConnectSequence::refreshServerDetails);

    connect(m_connect, &ConnectSequence::progress, main, &MainWindow::showProgress);
    // Both a lost connection during sampling and a failed connect at start-up hand control to the
    // reconnector.
    connect(m_cycle, &SamplingCycle::connectionLost, m_reconnector, &Reconnector::connectionLost);
    connect(m_connect, &ConnectSequence::startupConnectFailed, m_reconnector,
            &Reconnector::firstConnectFailed);
    connect(m_reconnector, &Reconnector::statusChanged, main, &MainWindow::showProgress);
    connect(m_connect, &ConnectSequence::serverDetailsChanged, main, &MainWindow::showServerDetails);
    connect(m_connect, &ConnectSequence::failed, main, [this] {
        // A failed attempt while the monitoring connection is still open leaves the window as it
        // is; only a closed connection is shown as gone. The connection dialog gets the same
        // signal separately.
        if (!m_dm->monitorConnection().isOpen())
            m_main->showConnectionGone();
    });
    // The order matters: buildActivityPages passes m_inMemory, set by buildLivePages, to
    // wirePageExports. buildDatabasePages then hands over m_exporter, which buildActivityPages
    // creates.
    buildLivePages();
    buildActivityPages();
    buildDatabasePages();
}

void AppWiring::buildActivityPages()
{
    MainWindow* main = m_main.get();
    // A single exporter serves the activity, deadlock, database and page exports; each written
    // file is reported in the status line.
    m_exporter = new Exporter(this);
    connect(m_exporter, &Exporter::written, main,
            [main](const QString& file) { main->showProgress(QStringLiteral("Saved %1").arg(file)); });

    m_activeSessions = new ActiveSessionsPage;
    m_allSessions = new AllSessionsPage;
    m_blocking = new BlockingPage;
    main->pages()->setPageContent(PageId::ActiveSessions, m_activeSessions);
    main->pages()->setPageContent(PageId::Blocking, m_blocking);
    main->pages()->setPageContent(PageId::AllSessions, m_allSessions);
    m_activity =
        new ActivityController(m_dm.get(), m_exporter, m_activeSessions, m_allSessions, m_blocking, this);
    // Both steps hang on the same blockingStepDue tick, and each decides by its own state whether
    // to run on it.
    connect(m_cycle, &SamplingCycle::blockingStepDue, m_activity, &ActivityController::blockingStep);
    connect(m_cycle, &SamplingCycle::blockingStepDue, m_activity, &ActivityController::activeSessionsStep);
    connect(main, &MainWindow::blockingRunRequested, m_activity, &ActivityController::rerunAndSaveBlocking);
    connect(main, &MainWindow::blockingSaveRequested, m_activity, &ActivityController::saveBlocking);

    // The kill requests of all three session pages go to one killer. After a kill,
    // refreshAfterKill queries the session lists again.
    m_killer = new SessionKiller(m_dm.get(), main, this);
    connect(m_activeSessions, &ActiveSessionsPage::killRequested, m_killer, &SessionKiller::kill);
    connect(m_allSessions, &AllSessionsPage::killRequested, m_killer, &SessionKiller::kill);
    connect(m_blocking, &BlockingPage::killRequested, m_killer, &SessionKiller::kill);
    connect(m_killer, &SessionKiller::statusMessage, main, &MainWindow::showProgress);
    connect(m_killer, &SessionKiller::killed, m_activity, &ActivityController::refreshAfterKill);

    // One detail controller serves the detail panes of all three session pages.
    m_sessionDetail = new SessionDetailController(
        m_dm.get(), {m_activeSessions->detailPane(), m_allSessions->detailPane(), m_blocking->detailPane()},
        this);
    connect(m_sessionDetail, &SessionDetailController::statusMessage, main, &MainWindow::showProgress);

    m_deadlockPage = new DeadlockPage;
    main->pages()->setPageContent(PageId::Deadlocks, m_deadlockPage);
    m_deadlocks = new DeadlockController(m_dm.get(), m_exporter, m_deadlockPage, this);
    connect(m_deadlocks, &DeadlockController::statusMessage, main, &MainWindow::showProgress);

    wirePageExports(m_exporter, m_dm.get(), m_inMemory, m_history);

    m_serverInfo = new ServerInfoGrid;
    main->serverPane()->layout()->addWidget(m_serverInfo);
    // An empty result clears the grid; otherwise only the first row is shown, against the table's
    // column names.
    connect(m_connect, &ConnectSequence::serverInfoChanged, m_serverInfo, [this](const ResultTable& info) {
        if (info.rows.isEmpty())
            m_serverInfo->clearRecord();
        else
            m_serverInfo->showRecord(info.columnNames(), info.rows.first());
    });
}

void AppWiring::buildDatabasePages()
{
    MainWindow* main = m_main.get();
    MainPages* pages = main->pages();
    m_databasePages = new DatabasePages(this);
    // Each analysis page's content goes into the page id that AnalysisPages maps it to.
    for (AnalysisPage page : AnalysisPages::all())
        pages->setPageContent(AnalysisPages::pageId(page), m_databasePages->content(page));
    // The toolbar goes above the analysis pages' tabs.
    if (auto* host = qobject_cast<QBoxLayout*>(pages->page(PageId::DatabaseUsage)->layout()))
        host->insertWidget(0, m_databasePages->toolbar());
    m_database = new DatabaseController(m_dm.get(), m_settings.get(), m_exporter, m_databasePages,
                                        pages->subPages(PageId::DatabaseUsage), this);
    connect(m_connect, &ConnectSequence::databasesChanged, m_database, &DatabaseController::setDatabases);
    connect(m_database, &DatabaseController::statusMessage, main, &MainWindow::showProgress);
    connect(m_databasePages, &DatabasePages::statusMessage, main, &MainWindow::showProgress);
}

void AppWiring::buildLivePages()
{
    MainWindow* main = m_main.get();
    DataModule* dm = m_dm.get();
    // Each chart page from the catalog is registered with the refresher, which reads the samples
    // and wait samples. The pages are also kept in m_chartPages so resetSplitters can reach them.
    m_refresher = new ChartRefresher(dm->samples(), dm->waitSamples(), this);
    for (const ChartCatalog::Page& definition : ChartCatalog::pages()) {
        auto* page = new ChartPage(definition);
        main->pages()->setPageContent(definition.id, page);
        m_refresher->addPage(page);
        m_chartPages.append(page);
    }
    m_refresher->setPageControl(main->pages()->subPages(PageId::Realtime));
    // chartRefreshDue starts a refresh through startRefreshGraph, while chartsRedrawNow calls
    // refreshGraph to redraw at once.
    connect(m_cycle, &SamplingCycle::chartRefreshDue, m_refresher,
            [this] { m_refresher->startRefreshGraph(); });
    connect(m_cycle, &SamplingCycle::chartsRedrawNow, m_refresher, [this] { m_refresher->refreshGraph(); });

    m_currentGrid = new CurrentValuesGrid;
    main->currentPane()->layout()->addWidget(m_currentGrid);
    // Each change of the performance row makes the grid read the data module's current fields and
    // values again.
    connect(dm, &DataModule::perfRowChanged, m_currentGrid,
            [this] { m_currentGrid->showRecord(m_dm->perfFields(), m_dm->perfValues()); });

    m_waitDetail = new WaitDetailPage;
    main->pages()->setPageContent(PageId::WaitDetail, m_waitDetail);
    connect(m_cycle, &SamplingCycle::waitDetailDue, this, &AppWiring::refreshWaitDetail);

    m_inMemory = new InMemoryDataPage(dm->samples());
    main->pages()->setPageContent(PageId::InMemory, m_inMemory);
    connect(m_cycle, &SamplingCycle::rowCountChanged, m_inMemory, &InMemoryDataPage::setRecordCount);
}

void AppWiring::refreshWaitDetail()
{
    // Nothing is queried unless the Realtime tab shows Wait Detail and at least one of its two
    // options is selected.
    if (m_main->pages()->currentSubPage(PageId::Realtime) != PageId::WaitDetail)
        return;
    const bool summary = m_waitDetail->summarySelected();
    const bool detail = m_waitDetail->detailSelected();
    if (!summary && !detail)
        return;
    // Copies a query result into the grid's form: the column names as fields and the rows
    // unchanged.
    auto rowsOf = [](const ResultTable& table) {
        GridRows rows;
        rows.fields = table.columnNames();
        rows.rows = table.rows;
        return rows;
    };
    // The summary, then the detail when its page is in front; an error ends the refresh.
    const Step summaryStep = [this, rowsOf](Done next) {
        // The false argument asks for the summary and the true one below for the detail. The page
        // is updated only on an empty error, but next is always called, so runSteps learns of a
        // failure and stops there.
        m_dm->readWaitStats(false, m_waitDetail,
                            [this, rowsOf, next](const QString& error, const ResultTable& table) {
                                if (error.isEmpty())
                                    m_waitDetail->showSummary(rowsOf(table));
                                next(error);
                            });
    };
    const Step detailStep = [this, rowsOf](Done next) {
        m_dm->readWaitStats(true, m_waitDetail,
                            [this, rowsOf, next](const QString& error, const ResultTable& table) {
                                if (error.isEmpty())
                                    m_waitDetail->showDetail(rowsOf(table));
                                next(error);
                            });
    };
    // The summary step is always in the list and the detail step is added only when detail is
    // selected. For example, detail alone gives summary then detail, and summary alone gives just
    // the summary.
    QList<Step> steps{summaryStep};
    if (detail)
        steps.append(detailStep);
    // Whatever error ended the steps is logged; success logs nothing.
    runSteps(steps, [](const QString& error) {
        if (!error.isEmpty())
            logError(error);
    });
}

void AppWiring::resetSplitters()
{
    m_main->resetMainSplitter();
    // Only the pages kept in m_chartPages are reset; these are the ones built from the chart
    // catalog.
    for (ChartPage* page : m_chartPages)
        page->defaultVerticalPosition();
}

AppWiring::~AppWiring()
{
    // Qt deletes an object's children only in ~QObject, after the unique_ptr members have already
    // destroyed the data module and the window. Deleting these pieces here first keeps them from
    // outliving the objects they point into. Deleting a null QPointer does nothing.
    delete m_connectionDialog;
    // The pieces that point into the window and the data module go before them.
    delete m_database;
    delete m_deadlocks;
    delete m_sessionDetail;
    delete m_activity;
    delete m_refresher;
    delete m_history;
    delete m_reconnector;
    delete m_connect;
    delete m_cycle;
    delete m_startup;
}

ConnectionDialog* AppWiring::createConnectionDialog()
{
    // The dialog's parent is the main window. Connect-sequence failures and banners are routed to
    // it, and closing it closes the data module's version-query connection.
    auto* dialog = new ConnectionDialog(m_main.get());
    connect(dialog, &ConnectionDialog::tryConnectRequested, m_connect, &ConnectSequence::tryConnect);
    connect(dialog, &ConnectionDialog::profileChosen, m_connect, &ConnectSequence::connectWithFile);
    connect(m_connect, &ConnectSequence::failed, dialog, &ConnectionDialog::showFailure);
    connect(m_connect, &ConnectSequence::bannerReceived, dialog, [dialog](const QString& banner) {
        dialog->showBanner(banner);
        // After a banner arrives, the dialog also gets a suggested file name.
        dialog->suggestFileName();
    });
    connect(dialog, &ConnectionDialog::closing, this, [this] { m_dm->connections().versionQuery().close(); });
    return dialog;
}

ConnectionDialog* AppWiring::showConnectionDialog()
{
    // An existing dialog is reused, restored from minimised if needed, so only one exists at a
    // time.
    if (m_connectionDialog) {
        if (m_connectionDialog->isMinimized())
            m_connectionDialog->showNormal();
    } else {
        m_connectionDialog = createConnectionDialog();
    }
    m_connectionDialog->show();
    return m_connectionDialog;
}

void AppWiring::openConnectionDialog()
{
    try {
        // exec runs the dialog's own modal loop until it closes.
        showConnectionDialog()->exec();
    } catch (...) {
        // A dialog that cannot be built or shown is dropped without a word.
        delete m_connectionDialog;
    }
}

void AppWiring::useDemoServer()
{
    m_demo = std::make_unique<DemoServer>();
    m_demo->start();
    m_startup->setConnectStep(
        [this](const QString&) {
            ConnectionProfile p;
            p.authentication = ConnectionProfile::Server;
            p.server = m_demo->host();
            p.port = QString::number(m_demo->port());
            p.userName = DemoServer::UserName;
            p.password = m_demo->password();
            m_connect->connectWith(p);
        },
        true);
}
