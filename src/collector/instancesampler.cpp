/*
 * Keeps one SQL Server instance sampled: connectNow() runs the connect steps as a chain of
 * asynchronous calls (open, permission check, server name, session objects, snapshot priming),
 * then a repeating timer triggers tick(), which runs the snapshot batch and the wait call and
 * emits the finished sample. Each step's reply handler compares the generation it captured with
 * m_generation, which stop() and each new connect attempt increase, so replies from an abandoned
 * attempt or a stopped sampler are ignored. Connect failures and lost connections go through
 * m_backoff to a single-shot retry timer, and m_incidents decides which sample failures get a log
 * line.
 */
#include "collector/instancesampler.h"

#include "monitoring/monitorsteps.h"
#include "settings/logerror.h"
#include "settings/settings.h"

#include <QTimer>

#include <algorithm>

InstanceSampler::InstanceSampler(QString name, ConnectionSettings settings, int intervalSeconds,
                                 QObject* parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_settings(std::move(settings))
    , m_connection(QStringLiteral("MSConnection1"))
    , m_snapshot(QStringLiteral("zyn_sqlperfmonQry"))
    , m_serverDate(QStringLiteral("ServerDateQry"))
    , m_waitCall(QStringLiteral("zyn_avg_waiting_task"))
    , m_tickTimer(new QTimer(this))
    , m_retryTimer(new QTimer(this))
{
    MonitorSteps::prepareSnapshot(m_snapshot);
    MonitorSteps::prepareServerDate(m_serverDate);
    MonitorSteps::prepareWaitCall(m_waitCall);
    // A slow server costs a few skipped ticks, as in the window.
    m_connection.setDefaultTimeout(std::max(Settings::MinimumSampleTimeout, 3 * intervalSeconds));
    m_tickTimer->setInterval(intervalSeconds * 1000);
    m_tickTimer->setTimerType(Qt::PreciseTimer);
    connect(m_tickTimer, &QTimer::timeout, this, &InstanceSampler::tick);
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &InstanceSampler::connectNow);
}

InstanceSampler::~InstanceSampler()
{
    stop();
}

void InstanceSampler::log(const QString& text, bool error) const
{
    // Every line is prefixed with the sampler's name and passed through withoutSecrets with the
    // connection settings before logging.
    const QString line = QStringLiteral("%1: %2").arg(m_name, withoutSecrets(text, m_settings));
    if (error)
        logError(line);
    else
        logInfo(line);
}

void InstanceSampler::start()
{
    m_stopped = false;
    m_backoff.begin();
    connectNow();
}

void InstanceSampler::stop()
{
    m_stopped = true;
    // Raising the generation makes every reply still in flight return without effect, including a
    // pending connect chain.
    ++m_generation;
    m_tickTimer->stop();
    m_retryTimer->stop();
    // Cleared so that a later start() is not blocked by a sample that was out when stopping.
    m_sampling = false;
    m_connected = false;
    m_connection.closeNow();
}

// The window's reconnect steps: open, check the permission, learn the server's name,
// install the session objects and prime the snapshot batch.
void InstanceSampler::connectNow()
{
    if (m_stopped)
        return;
    // Each attempt takes a new generation; current() is true only while no later attempt or stop()
    // has replaced it.
    const quint64 generation = ++m_generation;
    auto current = [this, generation] { return generation == m_generation; };
    // The steps are defined last-to-first because each lambda captures the one after it; the chain
    // starts with the open request at the bottom.
    auto prime = [this, current] {
        MonitorSteps::runSnapshotBatch(m_connection, m_snapshot, this,
                                       [this, current](const QString& error, const ResultTable&) {
                                           if (!current())
                                               return;
                                           if (!error.isEmpty())
                                               connectFailed(error);
                                           else
                                               connected();
                                       });
    };
    auto install = [this, current, prime] {
        MonitorSteps::installSessionObjects(
            m_connection, this, [this](const QString& message) { log(message); },
            [this, current, prime](const QString& error) {
                if (!current())
                    return;
                if (!error.isEmpty())
                    connectFailed(error);
                else
                    prime();
            });
    };
    auto serverName = [this, current, install] {
        MonitorSteps::readServerDate(
            m_connection, m_serverDate, this,
            [this, current, install](const QString& error, const MonitorSteps::ServerDate& d) {
                if (!current())
                    return;
                if (!error.isEmpty()) {
                    connectFailed(error);
                    return;
                }
                // instanceKnown fires only when the server reports a non-empty name that differs
                // from the last one, so reconnecting to the same server does not register it
                // again.
                if (!d.instance.isEmpty() && d.instance != m_instance) {
                    m_instance = d.instance;
                    Q_EMIT instanceKnown(m_instance);
                }
                install();
            });
    };
    auto permission = [this, current, serverName] {
        MonitorSteps::checkViewServerState(
            m_connection, this, [this, current, serverName](const QString& error, const QString& denial) {
                if (!current())
                    return;
                if (!denial.isEmpty()) {
                    m_connection.closeNow();
                    connectFailed(denial);
                } else if (!error.isEmpty()) {
                    connectFailed(error);
                } else {
                    serverName();
                }
            });
    };
    m_connection.post(ServerRequest::open(m_settings), this,
                      [this, current, permission](const ServerReply& reply) {
                          if (!current())
                              return;
                          if (!reply.ok())
                              connectFailed(reply.error);
                          else
                              permission();
                      });
}

void InstanceSampler::connectFailed(const QString& error)
{
    m_connected = false;
    // Logged only when m_backoff.failed returns true for this error; the retry is scheduled either
    // way.
    if (m_backoff.failed(error))
        log(QStringLiteral("cannot connect: %1").arg(error));
    scheduleReconnect();
}

void InstanceSampler::scheduleReconnect()
{
    // After stop() no retry is armed, so a late failure cannot restart the sampler.
    if (m_stopped)
        return;
    m_retryTimer->start(m_backoff.delaySeconds() * m_secondMs);
}

void InstanceSampler::connected()
{
    m_connected = true;
    // Choice of line: after a loss, 'reconnected after N s' (lost at 10:00:00, connected at
    // 10:00:42 gives 42 s); on the first connection, 'sampling' with the instance; after failed
    // attempts with no prior loss, nothing.
    if (m_lostAt.isValid())
        log(QStringLiteral("reconnected after %1 s").arg(m_lostAt.secsTo(QDateTime::currentDateTime())),
            false);
    else if (!m_everConnected)
        log(QStringLiteral("sampling %1").arg(instance()), false);
    m_lostAt = QDateTime();
    m_everConnected = true;
    m_backoff.begin();
    m_tickTimer->start();
}

void InstanceSampler::tick()
{
    if (!m_connected)
        return;
    // The previous sample is still out (a held server): this tick is skipped, not queued.
    if (m_sampling) {
        m_incidents.countMissed();
        return;
    }
    m_sampling = true;
    m_sampleClock.start();
    const quint64 generation = m_generation;
    MonitorSteps::runSnapshotBatch(
        m_connection, m_snapshot, this, [this, generation](const QString& error, const ResultTable& table) {
            if (generation != m_generation)
                return;
            if (!error.isEmpty()) {
                sampleFailed(QStringLiteral("snapshot"), error);
                return;
            }
            const QVariantList row = table.rows.first();
            MonitorSteps::readWaitSample(
                m_connection, m_waitCall, this,
                [this, generation, row](const QString& waitError, const QVariantList& waits) {
                    if (generation != m_generation)
                        return;
                    if (!waitError.isEmpty()) {
                        sampleFailed(QStringLiteral("zyn_avg_waiting_task"), waitError);
                        return;
                    }
                    // m_sampling is cleared only once both calls succeed, or in sampleFailed, so a
                    // tick that lands between them is counted as missed.
                    m_sampling = false;
                    // After a lost connection, "reconnected" has told the end already.
                    const std::optional<QString> line = m_incidents.sampled();
                    if (line && !m_lossIncident)
                        log(*line, false);
                    m_lossIncident = false;
                    // The latency is measured from the tick to the wait call's reply; the arrival
                    // time is in UTC.
                    m_latest = Sample{row, waits, QDateTime::currentDateTimeUtc(), m_sampleClock.elapsed()};
                    Q_EMIT sampled(m_latest);
                });
        });
}

void InstanceSampler::sampleFailed(const QString& what, const QString& error)
{
    m_sampling = false;
    const std::optional<QString> line = m_incidents.failed(what, error);
    // A failure that m_incidents does not report with a line is still counted as a missed sample.
    if (!line)
        m_incidents.countMissed();
    // A failure that took the connection is one incident, told by one line.
    if (!m_connection.isOpen()) {
        // If the connection is gone, the failure becomes the loss cause, using the incident line
        // or 'what: error' when there is none.
        lost(line.value_or(QStringLiteral("%1: %2").arg(what, error)));
        return;
    }
    if (line)
        log(QStringLiteral("sample failed: %1").arg(*line));
}

void InstanceSampler::lost(const QString& cause)
{
    m_connected = false;
    m_lossIncident = true;
    m_tickTimer->stop();
    m_lostAt = QDateTime::currentDateTime();
    // The backoff restarts before its delay is read, so the logged and scheduled delay is the
    // first one of a fresh sequence.
    m_backoff.begin();
    log(QStringLiteral("connection lost (%1); reconnecting in %2 s")
            .arg(cause)
            .arg(m_backoff.delaySeconds()));
    scheduleReconnect();
}
