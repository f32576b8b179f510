#pragma once

#include <QObject>

#include <functional>

class TDM;
class TfrmMain;

// The sampling cycle: each timer tick inside the daily collection window takes one
// sample into the in-memory tables and the history, then starts a chart refresh.
// Everything runs on the GUI thread. A tick lets pending window messages run at two
// points, so the timer can fall due again while one is in progress: such a tick is
// skipped, never run nested inside the first.
class SamplingCycle final : public QObject {
    Q_OBJECT
public:
    SamplingCycle(TfrmMain* main, TDM* dm, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(SamplingCycle)

    // The pieces of the window the cycle drives; set by the window's wiring.
    std::function<bool()> startChartRefresh;    // on the worker; false when still busy
    std::function<void()> refreshChartsNow;     // on the GUI thread
    std::function<void()> blockingStep;         // "Auto collect?" of the blocking page
    std::function<void()> waitDetailStep;       // when "Wait Detail" is in front
    std::function<void()> updateMainWindow;     // after "Refresh Graph"
    std::function<void(int rows)> showRowCount; // "In-Memory Data" row count

    void GlobalTimerTimer();
    void MovePerfData();
    void PopulateMemTbl();
    void btnPauseClick();
    void btnStartClick();
    // Asks first; on Yes empties both tables and installs the session objects again.
    void btnClearClick();
    // "Refresh Graph": a sample now whatever the pause state and collection window.
    void dxBarLargeButton2Click();
    // "Refresh waittype graph": empties the wait table.
    void dxBarButton4Click();

    // The end of every connect: sampling runs, "Pause" enabled, "Restart" disabled.
    void enablePause();
    bool inTick() const { return m_inTick; }

private:
    void letMessagesRun();
    int duration() const;
    int interval() const;

    TfrmMain* m_main;
    TDM* m_dm;
    bool m_inTick = false;
};
