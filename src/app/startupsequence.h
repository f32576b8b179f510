#pragma once

#include <QObject>

#include <functional>

class TDM;
class TfrmMain;
class TfrmSetting;

// What showing the main window sets in motion: settings, history, in-memory tables,
// the collection window and, when a start-up profile is named, the connect. A failing
// step ends the sequence there and goes to LogError; the window stays open.
class StartupSequence final : public QObject {
    Q_OBJECT
public:
    StartupSequence(TfrmMain* main, TDM* dm, TfrmSetting* setting, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(StartupSequence)

    void FormShow();

    // Connects with the start-up profile; a failure throws and ends the sequence there.
    // With always set, it runs even when no start-up profile is named (the demo).
    void setConnectStep(std::function<void(const QString& profilePath)> step, bool always = false)
    {
        m_connect = std::move(step);
        m_connectAlways = always;
    }

Q_SIGNALS:
    // The steps that belong to other parts of the window, in the order they run.
    void historyOpened();
    void resetHistoryDates();
    void defaultVerticalPosition();

private:
    void runSteps();

    TfrmMain* m_main;
    TDM* m_dm;
    TfrmSetting* m_setting;
    std::function<void(const QString&)> m_connect;
    bool m_connectAlways = false;
};
