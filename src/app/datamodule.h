#pragma once

#include "connection/serverconnections.h"
#include "connection/serverdataset.h"
#include "core/steps.h"
#include "monitoring/monitorsteps.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <functional>

class HistoryLocation;
class HistoryStore;
struct HistoryServer;
class HistoryWriter;
class RollupBuilder;
class MemTable;

// The data module: owns the server connections, the data sets, the history store and
// the in-memory tables for the whole run. It knows no widgets. Its server work runs on
// the connections' workers; every operation reports back through a callback on the
// GUI thread, unless the context object given is gone by then.
class DataModule final : public QObject {
    Q_OBJECT
public:
    explicit DataModule(QObject* parent = nullptr);
    ~DataModule() override;
    Q_DISABLE_COPY_MOVE(DataModule)

    ServerConnections& connections() { return m_connections; }
    ConnectionWorker& monitorConnection() { return m_connections.monitorConnection(); }
    ConnectionWorker& analysisConnection() { return m_connections.analysisConnection(); }

    HistoryStore* historyStore() const { return m_historyStore; } // Tolvane.db or a server
    // Appends the samples to the history off the GUI thread.
    HistoryWriter* historyWriter() const { return m_historyWriter; }
    // Gives an older file its summaries once, in the background.
    RollupBuilder* rollupBuilder() const { return m_rollupBuilder; }
    MemTable* samples() const { return m_samples; }
    MemTable* waitSamples() const { return m_waitSamples; }

    // Moves the history there: the store closes, and opens at the new place when it was
    // open. Throws TolvaneError when it cannot be opened.
    void setHistoryLocation(const HistoryLocation& location);

    // Installs the session objects in tempdb on the monitoring connection: the install
    // script, batch by batch; a failing batch is reported through logError and the next
    // one is sent. done's error is set only when the script could not run at all.
    void installSessionObjects(QObject* context, Done done);

    // Runs the snapshot batch and hands its one row to done; the row also becomes the
    // current-values grid's record.
    using SnapshotDone = std::function<void(const QString& error, const ResultTable& snapshot)>;
    void runSnapshotBatch(QObject* context, SnapshotDone done);
    // The snapshot batch's last result row, shown by the current-values grid.
    const QStringList& perfFields() const { return m_perfFields; }
    const QVariantList& perfValues() const { return m_perfValues; }

    // The server's clock, name and version; the version is kept for the pages below.
    void readServerDate(QObject* context,
                        std::function<void(const QString& error, const MonitorSteps::ServerDate& date)> done);
    // The server's major version as last read ("16" is SQL Server 2022); 0 until then.
    // The pages that read views of newer servers choose by it.
    int serverMajorVersion() const { return m_serverMajorVersion; }
    QString productVersion() const { return m_productVersion; }

    // One row of the wait table (ms/sec per category).
    void readWaitSample(QObject* context,
                        std::function<void(const QString& error, const QVariantList& row)> done);
    // The wait statistics summary, or every wait type, for "Wait Detail".
    void readWaitStats(bool allTypes, QObject* context,
                       std::function<void(const QString& error, const ResultTable& table)> done);

Q_SIGNALS:
    void perfRowChanged();

private:
    ServerConnections m_connections;
    ServerDataSet m_snapshotQuery; // the performance snapshot batch
    ServerDataSet m_serverDateQuery;
    ServerDataSet m_avgWaitingTaskCall; // zyn_avg_waiting_task
    HistoryStore* m_historyStore;
    HistoryWriter* m_historyWriter;
    RollupBuilder* m_rollupBuilder;
    MemTable* m_samples;
    MemTable* m_waitSamples;
    QStringList m_perfFields;
    QVariantList m_perfValues;
    int m_serverMajorVersion = 0;
    QString m_productVersion;
};

// The history the settings choose: the server when one is set, else Tolvane.db in the data
// folder. Throws TolvaneError for a server without a database or a user.
HistoryLocation historyLocationOf(const HistoryServer& server);
