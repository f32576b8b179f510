/*
 * Drives headless sampling: start() validates every instance profile, opens the history and the
 * optional metrics server, then creates one InstanceSampler per instance, whose samples are
 * appended to the shared history and whose latencies feed the quantile figures. stop() halts the
 * samplers before finishing the history, and the destructor calls it, so queued samples are
 * written either way. The metrics server pulls renderMetrics() on demand, built from each
 * sampler's latest sample.
 */
#include "collector/collector.h"

#include "collector/collectorhistory.h"
#include "collector/instancesampler.h"
#include "collector/metricsserver.h"
#include "collector/metricstext.h"
#include "connection/connectionsettings.h"
#include "connection/profile.h"
#include "settings/logerror.h"
#include "settings/tolvaneerror.h"

#include <algorithm>

namespace {
// Latencies kept for the quantiles: the most recent ones, a few hours of 50 instances.
constexpr size_t KeptLatencies = 200000;
} // namespace

Collector::Collector(CollectorConfig config, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
{}

Collector::~Collector()
{
    stop();
}

QString Collector::start()
{
    // All profiles are read before the history is opened or any sampler starts, so the first bad
    // profile returns its error with nothing running.
    QList<std::pair<QString, ConnectionSettings>> instances;
    for (const CollectorConfig::Instance& instance : m_config.instances) {
        try {
            const ConnectionProfile profile = readProfile(instance.profilePath);
            if (profile.authentication != ConnectionProfile::Windows &&
                profile.authentication != ConnectionProfile::Server)
                return QStringLiteral("instance %1: the profile %2 names no known authentication")
                    .arg(instance.name, instance.profilePath);
            ConnectionSettings settings = ConnectionSettings::fromProfile(profile);
            settings.portNumber(); // a bad port is the configuration's error, not a server's
            instances.append({instance.name, settings});
        } catch (const TolvaneError& e) {
            return QStringLiteral("instance %1: %2").arg(instance.name, e.message());
        }
    }
    try {
        m_history = openCollectorHistory(m_config.history);
    } catch (const TolvaneError& e) {
        return QStringLiteral("history: %1").arg(e.message());
    }
    if (!m_config.metricsListen.isEmpty()) {
        m_metrics = new MetricsServer([this] { return renderMetrics(); }, this);
        // On a listen error the opened history stays open; the destructor's stop() still finishes
        // it.
        if (const QString error = m_metrics->listen(m_config.metricsListen); !error.isEmpty())
            return error;
    }
    logInfo(QStringLiteral("collecting %1 instance(s) every %2 s into %3%4")
                .arg(instances.size())
                .arg(m_config.intervalSeconds)
                .arg(m_history->describe(),
                     m_metrics ? QStringLiteral("; metrics on http://%1/metrics").arg(m_metrics->address())
                               : QString()));
    for (const auto& [name, settings] : instances) {
        auto* sampler = new InstanceSampler(name, settings, m_config.intervalSeconds, this);
        connect(sampler, &InstanceSampler::instanceKnown, this, [this, sampler](const QString& instance) {
            try {
                m_history->registerInstance(instance);
            } catch (const TolvaneError& e) {
                logError(QStringLiteral("%1: history: %2").arg(sampler->name(), e.message()));
            }
        });
        connect(sampler, &InstanceSampler::sampled, this,
                [this, sampler](const InstanceSampler::Sample& sample) {
                    // Samples that arrive after stop() are dropped, since the history takes
                    // nothing after finish().
                    if (m_stopped)
                        return;
                    m_history->append(sampler->instance(), sample.row);
                    ++m_appended;
                    // Keeps between 100000 and 200000 recent latencies: at the limit the oldest
                    // half is erased, so 200000 becomes 100000 plus the new one.
                    if (m_latencies.size() == KeptLatencies)
                        m_latencies.erase(m_latencies.begin(), m_latencies.begin() + KeptLatencies / 2);
                    m_latencies.push_back(sample.latencyMs);
                });
        m_samplers.append(sampler);
        sampler->start();
    }
    return QString();
}

void Collector::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    // Samplers stop first so that no new sample can reach the history while it writes its queue
    // and closes.
    for (InstanceSampler* sampler : std::as_const(m_samplers))
        sampler->stop();
    if (m_history)
        m_history->finish();
}

quint16 Collector::metricsPort() const
{
    return m_metrics ? m_metrics->port() : 0;
}

qint64 Collector::latencyQuantileMs(double q) const
{
    if (m_latencies.empty())
        return -1;
    // A copy, because nth_element reorders its range, and the kept order must stay oldest first
    // for the trimming above.
    std::vector<qint64> sorted = m_latencies;
    // Example: with 10 latencies, q 0.5 gives k 5 (the sixth smallest) and q 0.95 gives 9, the
    // largest; q 1 would give 10, clamped to 9.
    const size_t k = std::min(sorted.size() - 1, size_t(q * double(sorted.size())));
    std::nth_element(sorted.begin(), sorted.begin() + qsizetype(k), sorted.end());
    return sorted[k];
}

QString Collector::renderMetrics() const
{
    QList<MetricsText::InstanceState> states;
    for (const InstanceSampler* sampler : m_samplers) {
        const InstanceSampler::Sample& s = sampler->latest();
        states.append({sampler->instance(), sampler->isUp(), s.row, s.waits, s.arrivedAt});
    }
    return MetricsText::render(states);
}
