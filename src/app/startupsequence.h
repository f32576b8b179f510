#pragma once

#include <QObject>

#include <functional>

class DataModule;
class MainWindow;
class Settings;
class SettingsDialog;

// What showing the main window sets in motion: settings, history, in-memory tables,
// the collection window and, when a start-up profile is named, the connect. A failing
// step ends the sequence there and goes to logError; the window stays open.
class StartupSequence final : public QObject {
    Q_OBJECT
public:
    StartupSequence(MainWindow* main, DataModule* dm, SettingsDialog* setting, Settings* settings,
                    QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(StartupSequence)

    void run();

    // Connects with the start-up profile; the connect goes on after the sequence ends.
    // With always set, it runs even when no start-up profile is named (the demo).
    void setConnectStep(std::function<void(const QString& profilePath)> step, bool always = false)
    {
        m_connect = std::move(step);
        m_connectAlways = always;
    }

Q_SIGNALS:
    // The steps that belong to other parts of the window, in the order they run.
    // Tolvane.ini is read: the timer takes its interval even when the value did not change.
    void settingsLoaded();
    void historyOpened();
    void resetHistoryDates();
    void defaultVerticalPosition();

private:
    void runSteps();

    MainWindow* m_main;
    DataModule* m_dm;
    SettingsDialog* m_setting;
    Settings* m_settings;
    std::function<void(const QString&)> m_connect;
    bool m_connectAlways = false;
};
