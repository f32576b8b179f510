#pragma once

#include <QObject>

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

private:
    void runSteps();

    TfrmMain* m_main;
    TDM* m_dm;
    TfrmSetting* m_setting;
};
