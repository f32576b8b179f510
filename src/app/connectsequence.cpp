#include "connectsequence.h"

#include "connectionsettings.h"
#include "samplingcycle.h"
#include "tdm.h"
#include "tfrmconnection.h"
#include "tfrmmain.h"

#include <QCoreApplication>
#include <QToolButton>

ConnectSequence::ConnectSequence(TfrmMain* main, TDM* dm, SamplingCycle* cycle, QObject* parent)
    : QObject(parent)
    , m_main(main)
    , m_dm(dm)
    , m_cycle(cycle)
{
    connect(main->dxBarButton2, &QToolButton::clicked, this, &ConnectSequence::Disconnect);
}

void ConnectSequence::letMessagesRun()
{
    QCoreApplication::processEvents();
}

void ConnectSequence::primeAndFill()
{
    // The priming run stores the first counters on the server, so that the first real
    // sample has a previous snapshot to subtract.
    m_dm->runSnapshotBatch();
    m_cycle->PopulateMemTbl();
}

void ConnectSequence::startupConnect(const QString& profilePath)
{
    m_dm->connections.SQLConnect(profilePath);
    UpdateMainWindow();
    m_dm->installSessionObjects();
    primeAndFill();
    letMessagesRun();
    m_cycle->enablePause();
}

void ConnectSequence::connectWith(const ConnectionProfile& profile)
{
    m_dm->connections.MSQuery1.close();
    m_dm->connections.applySettings(ConnectionSettings::fromProfile(profile));
    m_dm->connections.MSQuery1.open();
    UpdateMainWindow();
    m_dm->installSessionObjects();
    primeAndFill();
    letMessagesRun();
    m_cycle->enablePause();
}

void ConnectSequence::connectWithFile(TfrmConnection&, const QString& profilePath)
{
    m_dm->connections.ConnectToDB(profilePath);
    m_dm->installSessionObjects();
    primeAndFill();
    letMessagesRun();
    m_cycle->enablePause();
    UpdateMainWindow();
}

void ConnectSequence::tryConnect(TfrmConnection& dialog, const ConnectionProfile& fields)
{
    m_dm->MSConnection1.close();
    m_dm->connections.MSQuery1.close();
    m_dm->connections.applySettings(ConnectionSettings::fromProfile(fields));
    if (m_dm->MSConnection1.isOpen()) {
        m_dm->installSessionObjects();
        m_dm->connections.MSQuery1.open();
        dialog.showBanner(m_dm->connections.MSQuery1.fieldValue(QStringLiteral("Server")).toString());
        dialog.suggestFileName();
        primeAndFill();
        letMessagesRun();
        UpdateMainWindow();
    }
    m_cycle->enablePause();
}

void ConnectSequence::UpdateMainWindow()
{
    ServerConnection& c = m_dm->MSConnection1;
    if (!c.isOpen())
        return;
    m_main->setPanelText(0, c.serverName());
    m_main->setPanelText(1, c.serverVersion());
    m_main->setWindowTitle(c.serverName());

    m_dm->ServerDateQry.close();
    m_dm->ServerDateQry.open();
    const QString productVersion =
        m_dm->ServerDateQry.fieldValue(QStringLiteral("ProductVersion")).toString();
    if (refreshServerInfo)
        refreshServerInfo(productVersion);

    ServerDataSet& dbQry = m_dm->connections.dbQry;
    dbQry.close();
    dbQry.open();
    QStringList names;
    for (const QVariantList& row : dbQry.table().rows)
        names << row.value(0).toString();
    if (setDatabases)
        setDatabases(names);
}

void ConnectSequence::Disconnect()
{
    m_dm->connections.Disconnect();
}
