/*
 * Runs the start-up steps once the main window reports it has been shown. The steps are settings,
 * history store, in-memory tables, pages, the settings dialog's fields and connection, then an
 * optional connect. Each signal is emitted at its place in that order so listeners act between the
 * steps.
 */
#include "app/startupsequence.h"

#include "app/datamodule.h"
#include "app/mainpages.h"
#include "app/mainwindow.h"
#include "app/settingsdialog.h"
#include "history/historystore.h"
#include "sampling/memtable.h"
#include "settings/logerror.h"
#include "settings/programsettings.h"
#include "settings/settings.h"
#include "settings/tolvaneerror.h"

StartupSequence::StartupSequence(MainWindow* main, DataModule* dm, SettingsDialog* setting,
                                 Settings* settings, QObject* parent)
    : QObject(parent)
    , m_main(main)
    , m_dm(dm)
    , m_setting(setting)
    , m_settings(settings)
{
    connect(main, &MainWindow::formShown, this, &StartupSequence::run);
}

void StartupSequence::run()
{
    runGuarded([this] { runSteps(); });
}

void StartupSequence::runSteps()
{
    // An already open store is closed first, so a repeated run reopens it after the new settings
    // are read.
    if (m_dm->historyStore()->isOpen())
        m_dm->historyStore()->close();
    m_main->loadSettings();
    Q_EMIT settingsLoaded();
    m_dm->historyStore()->openOrCreate();
    m_dm->samples()->open();
    m_dm->waitSamples()->open();
    Q_EMIT historyOpened();
    m_main->pages()->selectFirstSubPages();
    m_main->showCurrentPane();
    Q_EMIT resetHistoryDates();
    m_dm->waitSamples()->setDisplayUpdatesEnabled(false);

    m_setting->loadFields();
    m_settings->loadConnection(m_setting->ini());

    // The connect runs only when a step is set and either always is set or a profile is named.
    // With no profile and always unset, no connect happens, but defaultVerticalPosition is still
    // emitted.
    if ((m_connectAlways || !m_settings->connectionFile().isEmpty()) && m_connect)
        m_connect(m_settings->connectionFile());
    Q_EMIT defaultVerticalPosition();
}
