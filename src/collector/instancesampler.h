#pragma once

#include "connection/connectionsettings.h"
#include "connection/connectionworker.h"
#include "connection/serverdataset.h"
#include "monitoring/reconnectbackoff.h"
#include "monitoring/sampleincidents.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QVariantList>

class QTimer;

// One monitored instance in the collector: its own monitoring connection on a worker
// thread of its own, so a held or lost server never delays another. It connects as the
// window does (permission check, session objects installed in tempdb, a priming
// snapshot), samples at every tick with the window's snapshot batch and wait call, and
// after a lost connection tries again with the window's backoff. Incidents go to the
// log, one line each; the program's threads meet it through its signals.
class InstanceSampler final : public QObject {
    Q_OBJECT
public:
    // A sample as it arrived.
    struct Sample {
        QVariantList row;   // the sample schema's 71 values
        QVariantList waits; // the wait table's row
        QDateTime arrivedAt;
        qint64 latencyMs = 0; // from the tick to the last reply
    };

    InstanceSampler(QString name, ConnectionSettings settings, int intervalSeconds,
                    QObject* parent = nullptr);
    ~InstanceSampler() override;
    Q_DISABLE_COPY_MOVE(InstanceSampler)

    // The name in the configuration, for the log.
    const QString& name() const { return m_name; }
    // The server's own name (@@SERVERNAME) once it has answered, else the configured name.
    QString instance() const { return m_instance.isEmpty() ? m_name : m_instance; }
    // Connected, and the last sample (if any since) succeeded.
    bool isUp() const { return m_connected && !m_incidents.isRunning(); }
    const Sample& latest() const { return m_latest; }

    // Connects and samples; tries again by itself until stop().
    void start();
    // Stops sampling and closes the connection; a reply still due is dropped.
    void stop();

    // The backoff's "second", in milliseconds (tests shorten it).
    void setSecondMs(int ms) { m_secondMs = ms; }

Q_SIGNALS:
    // The server said its name: the history lists it.
    void instanceKnown(const QString& instance);
    void sampled(const InstanceSampler::Sample& sample);

private:
    void connectNow();
    void connectFailed(const QString& error);
    void connected();
    void tick();
    void sampleFailed(const QString& what, const QString& error);
    void lost(const QString& cause);
    void scheduleReconnect();
    void log(const QString& text, bool error = true) const;

    QString m_name;
    QString m_instance;
    ConnectionSettings m_settings;
    ConnectionWorker m_connection;
    ServerDataSet m_snapshot;
    ServerDataSet m_serverDate;
    ServerDataSet m_waitCall;
    QTimer* m_tickTimer;
    QTimer* m_retryTimer;
    ReconnectBackoff m_backoff;
    SampleIncidents m_incidents;
    QElapsedTimer m_sampleClock;
    QDateTime m_lostAt;
    Sample m_latest;
    int m_secondMs = 1000;
    quint64 m_generation = 0; // a stop or a new connect drops the steps under way
    bool m_connected = false;
    bool m_sampling = false;
    bool m_everConnected = false;
    bool m_lossIncident = false; // the running incident began with a lost connection
    bool m_stopped = true;
};
