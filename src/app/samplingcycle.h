#pragma once

#include <QDateTime>
#include <QObject>
#include <QTime>

#include <functional>
#include <optional>
#include <utility>

class DataModule;
class QTimer;
class Settings;

// The sampling cycle: each timer tick inside the daily collection window takes one
// sample into the in-memory tables and the history, then asks for a chart refresh. The
// server work runs on the monitoring connection's worker; a tick that falls due while
// the previous sample is still out is skipped, never queued. It knows no widgets: the
// window follows its signals and calls its slots.
class SamplingCycle final : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QTime()>;

    SamplingCycle(DataModule* dm, Settings* settings, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(SamplingCycle)

    // The time of day the collection window is checked against (tests fix it).
    void setClock(Clock clock) { m_clock = std::move(clock); }

    QTimer* timer() const { return m_timer; }
    // A sample is on its way to the server and back.
    bool isSampling() const { return m_sampling; }

    // The timer's period from the refresh interval; a running timer restarts its period.
    void applyRefreshInterval();

    // One tick: a sample when inside the collection window and none is out.
    void runTick();
    // Takes one sample; then runs when it is done, whatever the outcome.
    void takeSample(std::function<void()> then = {});
    // The placeholder rows of a fresh connect, stamped from the server's clock; the
    // timer is stopped meanwhile and started again at the end.
    void fillPlaceholders(std::function<void(const QString& error)> done);

    // "Pause data collection", "Restart data collection".
    void pause();
    void resume();
    // "Clear in-memory data", once the user agreed: empties both tables and installs the
    // session objects again.
    void clearSamples();
    // "Refresh Graph": a sample now whatever the pause state and collection window.
    void sampleNow();
    // "Refresh waittype graph": empties the wait table.
    void clearWaitSamples();

    // The end of every connect: sampling runs, "Pause" enabled, "Restart" disabled.
    void enablePause();

Q_SIGNALS:
    // A sample arrived: the newest row's instance and collection time.
    void sampleTaken(const QString& instance, const QDateTime& collectionTime);
    void notConnected();
    // A tick found the monitoring connection busy with other work and took no sample.
    void skippedWhileBusy();
    // A sample failed and took the monitoring connection with it.
    void connectionLost();
    void rowCountChanged(int rows);
    // The charts of the page in front should be redrawn on the chart worker, or at once.
    void chartRefreshDue();
    void chartsRedrawNow();
    // The "Wait Detail" page refreshes its grids here when it is in front.
    void waitDetailDue();
    // The blocking page's "Auto collect?" step of the tick.
    void blockingStepDue();
    // "Refresh Graph" also refreshes the server details and the database list.
    void serverDetailsDue();
    void pausedChanged(bool paused);

private:
    void storeSample(const QVariantList& row, const std::function<void()>& then);
    void finishSample(const QVariantList& row, const std::function<void()>& then);

    DataModule* m_dm;
    Settings* m_settings;
    QTimer* m_timer;
    Clock m_clock;
    bool m_sampling = false;
    // The collection window's start and end texts last logged as unreadable.
    std::optional<std::pair<QString, QString>> m_unreadableWindow;
};
