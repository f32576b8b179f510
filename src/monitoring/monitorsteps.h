#pragma once

#include "connection/connectionworker.h"
#include "connection/resulttable.h"
#include "core/steps.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>

#include <functional>

class ServerDataSet;

// The server steps of monitoring one instance, shared by the window and the collector:
// the permission check, the install of the session objects in tempdb, the snapshot
// batch and the wait sample. Each posts its request to the monitoring connection's
// worker and reports on the caller's thread, unless the context object is gone by then.
namespace MonitorSteps {

// Where a step reports what went wrong without ending it (a failing install batch).
using Report = std::function<void(const QString& message)>;

// Whether the login may read the server's state (VIEW SERVER STATE). denial is the
// message for a login that definitely lacks it; a server that cannot tell passes, and
// reports its own errors at the first sample. error is set when the query failed.
void checkViewServerState(ConnectionWorker& connection, QObject* context,
                          std::function<void(const QString& error, const QString& denial)> done);

// Installs the session objects: the install script, batch by batch; a failing batch is
// reported and the next one sent. done's error is set only when the script could not
// run at all.
void installSessionObjects(ConnectionWorker& connection, QObject* context, Report report, Done done);

// Runs the snapshot batch in the data set; its row is the batch's last result set.
void runSnapshotBatch(ConnectionWorker& connection, ServerDataSet& snapshot, QObject* context,
                      std::function<void(const QString& error, const ResultTable& table)> done);

// Calls zyn_avg_waiting_task: one row of the wait table (ms/sec per category).
void readWaitSample(ConnectionWorker& connection, ServerDataSet& call, QObject* context,
                    std::function<void(const QString& error, const QVariantList& row)> done);

// The server's clock, its instance name and its major product version.
struct ServerDate {
    QDateTime clock;
    QString instance;
    QString productVersion;
};
void readServerDate(ConnectionWorker& connection, ServerDataSet& query, QObject* context,
                    std::function<void(const QString& error, const ServerDate& date)> done);

// Sets up the data sets the steps run: the snapshot batch, the server date query and
// the wait call.
void prepareSnapshot(ServerDataSet& snapshot);
void prepareServerDate(ServerDataSet& query);
void prepareWaitCall(ServerDataSet& call);

} // namespace MonitorSteps
