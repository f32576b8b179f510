#pragma once

#include "monitoring/sampleincidents.h"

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
    // Whether the program is connecting (or waiting to reconnect): a busy monitoring
    // connection then means the connect's own steps, not an analysis query.
    void setConnectingCheck(std::function<bool()> connecting) { m_connecting = std::move(connecting); }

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
    // A tick found the monitoring connection busy with other work and took no sample;
    // why says with what.
    void skippedWhileBusy(const QString& why);
    // A tick passed without a sample: the last one came at that time (the server's
    // clock); why, when known, says what holds them up.
    void sampleLate(const QDateTime& lastSample, const QString& why);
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
    // An incident starts with the first failing sample, which is logged, and ends with
    // the next good one, which logs its length and the samples missed.
    void sampleFailed(const QString& what, const QString& error);
    void tickMissed(const QString& why = {});
    void incidentOver();

    DataModule* m_dm;
    Settings* m_settings;
    QTimer* m_timer;
    Clock m_clock;
    bool m_sampling = false;
    std::function<bool()> m_connecting;
    SampleIncidents m_incidents;
    QDateTime m_lastSample;
    // The collection window's start and end texts last logged as unreadable.
    std::optional<std::pair<QString, QString>> m_unreadableWindow;
};
