#pragma once

#include "connection/serverconnections.h"
#include "connection/serverdataset.h"
#include "core/steps.h"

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

    ServerConnections connections;
    ConnectionWorker& monitorConnection;
    ConnectionWorker& analysisConnection;

    ServerDataSet snapshotQuery; // the performance snapshot batch
    ServerDataSet serverDateQuery;
    // The server's major version as the connect sequence last read it ("16" is SQL Server
    // 2022); 0 until then. The pages that read views of newer servers choose by it.
    int serverMajorVersion = 0;
    ServerDataSet avgWaitingTaskCall; // zyn_avg_waiting_task
    ServerDataSet waitStatsCall;      // zyn_get_waitstats
    ServerDataSet waitStatsAllCall;   // zyn_get_waitstats_all

    HistoryStore* historyStore;   // Tolvane.db
    HistoryWriter* historyWriter; // appends the samples to it off the GUI thread
    RollupBuilder* rollupBuilder; // gives an older file its summaries once, in the background
    MemTable* samples;
    MemTable* waitSamples;

    // Moves the history there: the store closes, and opens at the new place when it was
    // open. Throws TolvaneError when it cannot be opened.
    void setHistoryLocation(const HistoryLocation& location);

    // Installs the session objects in tempdb on the monitoring connection: the install
    // script, batch by batch; a failing batch is reported through logError and the next
    // one is sent. done's error is set only when the script could not run at all.
    void installSessionObjects(QObject* context, Done done);

    // Runs the snapshot batch; its row becomes the current-values grid's record.
    void runSnapshotBatch(QObject* context, Done done);

    // The snapshot batch's last result row, shown by the current-values grid.
    QStringList perfFields;
    QVariantList perfValues;

Q_SIGNALS:
    void perfRowChanged();
};

// The history the settings choose: the server when one is set, else Tolvane.db in the data
// folder. Throws TolvaneError for a server without a database or a user.
HistoryLocation historyLocationOf(const HistoryServer& server);
