#include "startupsequence.h"

#include "historystore.h"
#include "logerror.h"
#include "mainpages.h"
#include "memtable.h"
#include "programsettings.h"
#include "tdm.h"
#include "tfrmmain.h"
#include "tfrmsetting.h"
#include "tolvaneerror.h"

StartupSequence::StartupSequence(TfrmMain* main, TDM* dm, TfrmSetting* setting, QObject* parent)
    : QObject(parent)
    , m_main(main)
    , m_dm(dm)
    , m_setting(setting)
{
    connect(main, &TfrmMain::formShown, this, &StartupSequence::FormShow);
}

void StartupSequence::FormShow()
{
    try {
        runSteps();
    } catch (const TolvaneError& e) {
        LogError(e.message());
    } catch (const std::exception& e) {
        LogError(QString::fromLocal8Bit(e.what()));
    }
}

void StartupSequence::runSteps()
{
    if (m_dm->SQLLiteConnection1->isOpen())
        m_dm->SQLLiteConnection1->close();
    m_main->LoadSettings();
    m_dm->SQLLiteConnection1->CheckDBExists();
    m_dm->GraphMemTbl->open();
    m_dm->WaitsTbl->open();
    Q_EMIT historyOpened();
    m_main->pages->selectFirstSubPages();
    m_main->pgLeft->setCurrentIndex(0);
    Q_EMIT resetHistoryDates();
    m_dm->WaitsTbl->setDisplayUpdatesEnabled(false);

    m_setting->loadFields();
    ConnectionSetting s = ConnectionSetting::read(m_setting->ini());
    s.applyDefaults();
    m_main->sConnectionFile = s.connectionFile;
    m_main->tStartTime = s.startTime;
    m_main->tEndTime = s.endTime;

    if ((m_connectAlways || !m_main->sConnectionFile.isEmpty()) && m_connect)
        m_connect(m_main->sConnectionFile);
    Q_EMIT defaultVerticalPosition();
}
