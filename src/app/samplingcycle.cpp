/*
 * Runs the periodic sampling. A QTimer fires runTick, which checks the collection window from the
 * settings, skips the tick while a sample or other monitoring work is out, and otherwise calls
 * takeSample. takeSample posts the snapshot batch on the monitoring connection. storeSample
 * appends the row to the samples table and, when the wait chart is on, reads and appends a wait
 * row. finishSample then hands the row to the history writer and emits the signals the window
 * follows. The m_sampling flag is set before the batch and cleared on each reply path and on
 * disconnect, and it keeps at most one sample out at a time.
 */
#include "app/samplingcycle.h"

#include "app/datamodule.h"
#include "history/historystore.h"
#include "history/historywriter.h"
#include "monitoring/monitorsteps.h"
#include "sampling/collectionwindow.h"
#include "sampling/firstfill.h"
#include "sampling/memtable.h"
#include "sampling/sampleschema.h"
#include "settings/logerror.h"
#include "settings/settings.h"
#include "settings/tolvaneerror.h"

#include <QTimer>

namespace {
// In milliseconds. The constructor does not call applyRefreshInterval, so ticks come every 10
// seconds until refreshIntervalChanged fires.
constexpr int InitialIntervalMs = 10000;
}

SamplingCycle::SamplingCycle(DataModule* dm, Settings* settings, QObject* parent)
    : QObject(parent)
    , m_dm(dm)
    , m_settings(settings)
    , m_timer(new QTimer(this))
    , m_clock([] { return QTime::currentTime(); })
{
    m_timer->setObjectName(QStringLiteral("GlobalTimer"));
    m_timer->setInterval(InitialIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &SamplingCycle::runTick);
    connect(settings, &Settings::refreshIntervalChanged, this, &SamplingCycle::applyRefreshInterval);
    // A disconnect drops the reply of a sample still out: the next connect samples afresh.
    connect(&dm->monitorConnection(), &ConnectionWorker::openChanged, this, [this](bool open) {
        if (!open)
            m_sampling = false;
    });
    // Ticks start at construction. Before any connect, a tick inside the window reaches
    // takeSample, which emits notConnected.
    m_timer->start();
}

void SamplingCycle::applyRefreshInterval()
{
    // The setting is in seconds and QTimer wants milliseconds: a refresh interval of 15 gives
    // 15000.
    m_timer->setInterval(m_settings->refreshInterval() * 1000);
}

void SamplingCycle::runTick()
{
    // The previous sample is still out: this tick is skipped, the next comes a period later.
    if (m_sampling) {
        // No reason is given, so sampleLate carries an empty why. The tick still counts toward the
        // current incident.
        tickMissed();
        return;
    }
    const QString start = m_settings->collectionStart();
    const QString end = m_settings->collectionEnd();
    CollectionWindow::Decision decision = CollectionWindow::Decision::Skip;
    try {
        // check throws TolvaneError for an unreadable start or end. A readable pair clears the
        // remembered window, so a later unreadable one is logged again.
        decision = CollectionWindow::check(start, end, m_clock());
        m_unreadableWindow.reset();
    } catch (const TolvaneError& e) {
        // An unreadable time fails every tick until the setting is corrected: it is logged
        // once, and again only when the setting has changed.
        const std::pair<QString, QString> window{start, end};
        // An unset optional never equals a pair, so the first unreadable window is always logged.
        if (m_unreadableWindow != window) {
            m_unreadableWindow = window;
            logError(e.message());
        }
        return;
    }
    // Any other decision ends the tick quietly: nothing is counted as missed and no sampleLate is
    // emitted.
    if (decision != CollectionWindow::Decision::Sample)
        return;
    runGuarded([this] {
        // A long analysis holds the monitoring connection: this tick waits for none.
        if (m_dm->monitorConnection().isBusy() && !m_sampling) {
            // m_connecting may be unset. The message then blames an analysis query.
            const bool connecting = m_connecting && m_connecting();
            const QString why = connecting ? QStringLiteral("Sampling waits while the program connects")
                                           : QStringLiteral("Sampling waits while an analysis query runs");
            Q_EMIT skippedWhileBusy(why);
            tickMissed(why);
            return;
        }
        // This callback is only run from finishSample. The blocking step and chart refresh follow
        // only a sample that reached it.
        takeSample([this] {
            Q_EMIT blockingStepDue();
            Q_EMIT chartRefreshDue();
        });
    });
}

void SamplingCycle::takeSample(std::function<void()> then)
{
    // finishSample calls then() unchecked, and an empty std::function would throw
    // bad_function_call when called.
    if (!then)
        then = [] {};
    // A closed connection also emits notConnected. A sample already out just returns, and then is
    // not run.
    if (!m_dm->monitorConnection().isOpen() || m_sampling) {
        if (!m_dm->monitorConnection().isOpen())
            Q_EMIT notConnected();
        return;
    }
    // Set before posting, so a tick that fires before the reply arrives returns at the top of
    // runTick.
    m_sampling = true;
    m_dm->monitorConnection().setDefaultTimeout(m_settings->sampleTimeout());
    m_dm->runSnapshotBatch(this, [this, then](const QString& error, const ResultTable& snapshot) {
        // Failure clears the flag first, so the next tick can try again. notConnected and
        // connectionLost are emitted only if the error also closed the connection.
        if (!error.isEmpty()) {
            m_sampling = false;
            sampleFailed(QStringLiteral("snapshot"), error);
            if (!m_dm->monitorConnection().isOpen()) {
                Q_EMIT notConnected();
                Q_EMIT connectionLost();
            }
            return;
        }
        // The sample is the snapshot's first row.
        storeSample(snapshot.rows.first(), then);
    });
}

void SamplingCycle::storeSample(const QVariantList& row, const std::function<void()>& then)
{
    const int duration = m_settings->displayDuration();
    const int interval = m_settings->refreshInterval();
    // Without an open samples table, the in-memory tables and the wait read are passed over, but
    // the row still reaches the history in finishSample.
    if (!m_dm->samples()->isOpen()) {
        finishSample(row, then);
        return;
    }
    m_dm->samples()->trimAndAppend(row, duration, interval);
    // With the wait chart off there is no second round trip to the server.
    if (!m_settings->waitChartEnabled()) {
        finishSample(row, then);
        return;
    }
    // row, then, duration and interval are captured by value because the reply arrives after this
    // call has returned.
    m_dm->readWaitSample(
        this, [this, row, then, duration, interval](const QString& error, const QVariantList& waitRow) {
            // The snapshot row is already in the samples table here. This path does not reach
            // finishSample, so the history append, the signals and then are not run for this tick.
            if (!error.isEmpty()) {
                m_sampling = false;
                sampleFailed(QStringLiteral("zyn_avg_waiting_task"), error);
                return;
            }
            m_dm->waitSamples()->trimAndAppend(waitRow, duration, interval);
            finishSample(row, then);
        });
}

void SamplingCycle::finishSample(const QVariantList& row, const std::function<void()>& then)
{
    // Whatever fails below, the next tick may sample again.
    m_sampling = false;
    // Samples the history cannot take yet are held: at least the display duration's worth.
    const int shown = (m_settings->displayDuration() * 60 + m_settings->refreshInterval() - 1) /
                      std::max(1, m_settings->refreshInterval());
    // Never fewer than HistoryWriter::MinimumHeld, however short the display duration.
    m_dm->historyWriter()->setHoldCapacity(std::max(HistoryWriter::MinimumHeld, shown));
    m_dm->historyWriter()->append(row);
    // A good sample closes an open incident before the signals go out.
    incidentOver();
    MemTable* t = m_dm->samples();
    // m_lastSample moves only when the table has rows. It is the time sampleLate reports on every
    // later miss.
    if (t->rowCount() > 0) {
        const int last = t->rowCount() - 1;
        m_lastSample = t->value(last, SampleSchema::CollectionTime).toDateTime();
        Q_EMIT sampleTaken(t->value(last, SampleSchema::SQLInstance).toString(), m_lastSample);
    }
    Q_EMIT rowCountChanged(t->rowCount());
    Q_EMIT waitDetailDue();
    then();
}

void SamplingCycle::sampleFailed(const QString& what, const QString& error)
{
    // The first failure is logged and shown as it is; the ones after it only count.
    if (const std::optional<QString> line = m_incidents.failed(what, error)) {
        logError(*line);
        return;
    }
    tickMissed(QStringLiteral("%1 fails, see Tolvane.log").arg(what));
}

void SamplingCycle::tickMissed(const QString& why)
{
    m_incidents.countMissed();
    Q_EMIT sampleLate(m_lastSample, why);
}

void SamplingCycle::incidentOver()
{
    // sampled() gives a line only when an incident was open, so routine samples log nothing.
    if (const std::optional<QString> line = m_incidents.sampled())
        logInfo(*line);
}

void SamplingCycle::fillPlaceholders(std::function<void(const QString& error)> done)
{
    // No connection means nothing to stamp from. done gets an empty error at once, and the timer
    // is left as it is.
    if (!m_dm->monitorConnection().isOpen()) {
        done(QString());
        return;
    }
    // Stopped so that no tick samples into the tables while they are reset and filled. On a read
    // error done gets the error, and the timer is not restarted here.
    m_timer->stop();
    m_dm->readServerDate(this, [this, done](const QString& error, const MonitorSteps::ServerDate& date) {
        if (!error.isEmpty()) {
            done(error);
            return;
        }
        const QDateTime serverClock = date.clock;
        const QString instance = date.instance;
        m_dm->historyStore()->registerInstance(instance);

        // begin and finish bracket the placeholder rows. The charts are redrawn right after begin,
        // before any row is appended.
        FirstFill::begin(*m_dm->samples(), *m_dm->waitSamples());
        Q_EMIT chartsRedrawNow();
        const bool withWaits = m_settings->waitChartEnabled();
        // FirstFill::PlaceholderRows rows. Each gets its index k, with the server clock and
        // instance read above.
        for (int k = 0; k < FirstFill::PlaceholderRows; ++k)
            FirstFill::appendPlaceholder(*m_dm->samples(), *m_dm->waitSamples(), withWaits, instance,
                                         serverClock, k);
        FirstFill::finish(*m_dm->samples());
        m_timer->start();
        done(QString());
    });
}

void SamplingCycle::enablePause()
{
    // Emits the state only. The timer is not touched, which is why resume starts it first.
    Q_EMIT pausedChanged(false);
}

void SamplingCycle::pause()
{
    // A sample already out still completes after the pause.
    m_timer->stop();
    Q_EMIT pausedChanged(true);
}

void SamplingCycle::resume()
{
    m_timer->start();
    enablePause();
}

void SamplingCycle::clearSamples()
{
    m_dm->samples()->clear();
    m_dm->waitSamples()->clear();
    // Session objects are reinstalled only on an open monitoring connection, with an empty
    // callback.
    if (m_dm->monitorConnection().isOpen())
        m_dm->installSessionObjects(this, {});
}

void SamplingCycle::sampleNow()
{
    // Unlike takeSample, a closed connection returns silently here. The collection window and
    // pause state are not checked, and a sample already out makes takeSample return without
    // running the refresh callback.
    if (!m_dm->monitorConnection().isOpen())
        return;
    takeSample([this] {
        Q_EMIT serverDetailsDue();
        m_dm->samples()->refresh();
        Q_EMIT chartsRedrawNow();
    });
}

void SamplingCycle::clearWaitSamples()
{
    m_dm->waitSamples()->clear();
}
