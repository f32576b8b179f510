#pragma once

#include "collector/collectorconfig.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class CollectorHistory;
class InstanceSampler;
class MetricsServer;

// The headless collector: one sampler per configured instance, all writing into one
// history, and optionally a metrics server showing their latest samples.
class Collector final : public QObject {
    Q_OBJECT
public:
    explicit Collector(CollectorConfig config, QObject* parent = nullptr);
    ~Collector() override;
    Q_DISABLE_COPY_MOVE(Collector)

    // Reads the profiles, opens the history and the metrics server, and starts every
    // sampler. Returns the error that stops the program, or empty.
    QString start();
    // Stops sampling, writes every sample queued for the history, and closes it.
    void stop();

    const QList<InstanceSampler*>& samplers() const { return m_samplers; }
    quint16 metricsPort() const;
    // Samples handed to the history so far.
    qint64 samplesAppended() const { return m_appended; }
    // The latency of the samples so far (from the tick to the last reply), as the
    // quantile q (0..1) in milliseconds; -1 before any sample.
    qint64 latencyQuantileMs(double q) const;

    QString renderMetrics() const;

private:
    CollectorConfig m_config;
    std::unique_ptr<CollectorHistory> m_history;
    QList<InstanceSampler*> m_samplers;
    MetricsServer* m_metrics = nullptr;
    std::vector<qint64> m_latencies;
    qint64 m_appended = 0;
    bool m_stopped = false;
};
