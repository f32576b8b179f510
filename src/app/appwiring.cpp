#include "appwiring.h"

#include "chartcatalog.h"
#include "chartpage.h"
#include "chartrefresher.h"
#include "connectsequence.h"
#include "currentvaluesgrid.h"
#include "dailyhistorypage.h"
#include "demoserver.h"
#include "historypages.h"
#include "inmemorydatapage.h"
#include "logerror.h"
#include "mainpages.h"
#include "samplingcycle.h"
#include "startupsequence.h"
#include "summaryhistorypage.h"
#include "tdm.h"
#include "tfrmconnection.h"
#include "tfrmmain.h"
#include "tfrmsetting.h"
#include "waitdetailpage.h"

#include <QLayout>
#include <QTabWidget>
#include <QToolButton>

#include <QSplitter>

AppWiring::AppWiring()
    : m_main(std::make_unique<TfrmMain>())
    , m_dm(std::make_unique<TDM>())
    , m_setting(new TfrmSetting(m_main.get()))
    , m_startup(new StartupSequence(m_main.get(), m_dm.get(), m_setting, this))
    , m_cycle(new SamplingCycle(m_main.get(), m_dm.get(), this))
    , m_connect(new ConnectSequence(m_main.get(), m_dm.get(), m_cycle, this))
    , m_history(new HistoryPages(m_dm->SQLLiteConnection1, this))
{
    TfrmMain* main = m_main.get();
    main->setSettingDialog(m_setting);
    main->pages->setPageContent(QStringLiteral("cxTabSheet11"), m_history->daily());
    main->pages->setPageContent(QStringLiteral("cxTabSheet12"), m_history->summary());
    connect(m_history, &HistoryPages::errorOccurred, this, [](const QString& message) { LogError(message); });
    connect(m_startup, &StartupSequence::resetHistoryDates, m_history, [this] { m_history->resetDates(); });
    connect(m_startup, &StartupSequence::defaultVerticalPosition, this, &AppWiring::VertPositionClick);
    connect(main->VertPosition, &QToolButton::clicked, this, &AppWiring::VertPositionClick);
    m_startup->setConnectStep([this](const QString& path) { m_connect->startupConnect(path); });

    connect(main, &TfrmMain::connectDialogRequested, this, &AppWiring::openConnectionDialog);
    buildLivePages();
}

void AppWiring::buildLivePages()
{
    TfrmMain* main = m_main.get();
    TDM* dm = m_dm.get();
    m_refresher = new ChartRefresher(dm->GraphMemTbl, dm->WaitsTbl, this);
    for (const ChartCatalog::Page& definition : ChartCatalog::pages()) {
        auto* page = new ChartPage(definition);
        main->pages->setPageContent(definition.name, page);
        m_refresher->addPage(page);
        m_chartPages.append(page);
    }
    m_refresher->setPageControl(main->pages->cxPageControl1);
    m_cycle->startChartRefresh = [this] { return m_refresher->startRefreshGraph(); };
    m_cycle->refreshChartsNow = [this] { m_refresher->refreshGraph(); };

    m_currentGrid = new CurrentValuesGrid;
    main->tbCurrent->layout()->addWidget(m_currentGrid);
    connect(dm, &TDM::perfRowChanged, m_currentGrid,
            [this] { m_currentGrid->showRecord(m_dm->perfFields, m_dm->perfValues); });

    m_waitDetail = new WaitDetailPage;
    main->pages->setPageContent(QStringLiteral("tbWaitStats"), m_waitDetail);
    m_cycle->waitDetailStep = [this] { refreshWaitDetail(); };

    m_inMemory = new InMemoryDataPage(dm->GraphMemTbl);
    main->pages->setPageContent(QStringLiteral("tbInMemory"), m_inMemory);
    m_cycle->showRowCount = [this](int rows) { m_inMemory->setRecordCount(rows); };
}

void AppWiring::refreshWaitDetail()
{
    if (m_main->pages->cxPageControl1->currentWidget() != m_main->pages->page(QStringLiteral("tbWaitStats")))
        return;
    const bool summary = m_waitDetail->summarySelected();
    const bool detail = m_waitDetail->detailSelected();
    if (!summary && !detail)
        return;
    auto rowsOf = [](const ServerDataSet& set) {
        GridRows rows;
        if (!set.results().isEmpty()) {
            rows.fields = set.results().last().columnNames();
            rows.rows = set.results().last().rows;
        }
        return rows;
    };
    m_dm->WaitStatsProc.close();
    m_dm->WaitStatsProc.open();
    m_waitDetail->showSummary(rowsOf(m_dm->WaitStatsProc));
    if (detail) {
        m_dm->WaitStatsAllProc.close();
        m_dm->WaitStatsAllProc.open();
        m_waitDetail->showDetail(rowsOf(m_dm->WaitStatsAllProc));
    }
}

void AppWiring::VertPositionClick()
{
    m_main->RzSplitterM01->setSizes({250, std::max(1, m_main->RzSplitterM01->width() - 250)});
    for (ChartPage* page : m_chartPages)
        page->defaultVerticalPosition();
}

AppWiring::~AppWiring()
{
    delete m_connectionDialog;
    // The pieces that point into the window and the data module go before them.
    delete m_refresher;
    delete m_history;
    delete m_connect;
    delete m_cycle;
    delete m_startup;
}

TfrmConnection* AppWiring::createConnectionDialog()
{
    auto* dialog = new TfrmConnection(m_main.get());
    dialog->tryConnect = [this](TfrmConnection& d, const ConnectionProfile& fields) {
        m_connect->tryConnect(d, fields);
    };
    dialog->connectWithFile = [this](TfrmConnection& d, const QString& path) {
        m_connect->connectWithFile(d, path);
    };
    dialog->closing = [this] { m_dm->connections.MSQuery1.close(); };
    return dialog;
}

TfrmConnection* AppWiring::showConnectionDialog()
{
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
