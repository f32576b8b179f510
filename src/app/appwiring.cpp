#include "appwiring.h"

#include "connectsequence.h"
#include "dailyhistorypage.h"
#include "demoserver.h"
#include "historypages.h"
#include "logerror.h"
#include "mainpages.h"
#include "samplingcycle.h"
#include "startupsequence.h"
#include "summaryhistorypage.h"
#include "tdm.h"
#include "tfrmconnection.h"
#include "tfrmmain.h"
#include "tfrmsetting.h"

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
    connect(m_startup, &StartupSequence::defaultVerticalPosition, this,
            [main] { main->RzSplitterM01->setSizes({250, main->width() - 250}); });
    m_startup->setConnectStep([this](const QString& path) { m_connect->startupConnect(path); });

    connect(main, &TfrmMain::connectDialogRequested, this, &AppWiring::openConnectionDialog);
}

AppWiring::~AppWiring()
{
    delete m_connectionDialog;
}

TfrmConnection* AppWiring::createConnectionDialog()
{
    auto* dialog = new TfrmConnection(m_main.get());
    dialog->tryConnect = [this](TfrmConnection& d, const ConnectionProfile& fields) {
        m_connect->tryConnect(d, fields);
    };
    dialog->connectWithFile = [this](TfrmConnection& d, const QString& path) { m_connect->connectWithFile(d, path); };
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
