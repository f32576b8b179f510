/*
 * Sets up and runs the monitoring steps against one server. The prepare functions load SQL text or
 * a procedure name into a data set, and the run functions send that data set, or a request built
 * here, through the connection worker. Each run function turns the reply into an error string plus
 * a result for its callback. The error is empty on success, and on failure the result is a
 * default, empty value. The prepare call sets what a later run of the same data set executes.
 */
#include "monitoring/monitorsteps.h"

#include "connection/serverdataset.h"
#include "settings/settings.h"
#include "sql/sqlresource.h"

namespace MonitorSteps {

// The permission query goes out as a single batch; done gets (error, denial), and both are empty
// when monitoring may go on.
void checkViewServerState(ConnectionWorker& connection, QObject* context,
                          std::function<void(const QString& error, const QString& denial)> done)
{
    const ServerRequest query =
        ServerRequest::batch(SqlResource::text(QStringLiteral("view_server_state_permission")));
    connection.post(query, context, [done](const ServerReply& reply) {
        if (!reply.ok()) {
            done(reply.error, QString());
            return;
        }
        // Only a definite "no" stops here.
        const QVariant granted = reply.lastTable().value(0, QStringLiteral("HasViewServerState"));
        // Example: a missing column, a NULL or a value of 1 passes with both strings empty; only a
        // value of 0 goes on to build the denial.
        if (!granted.isValid() || granted.isNull() || granted.toInt() != 0) {
            done(QString(), QString());
            return;
        }
        // The login fills both %1 places, in the sentence and in the GRANT statement; an empty
        // name falls back to a bracketed placeholder so the statement still reads whole.
        QString login = reply.lastTable().value(0, QStringLiteral("LoginName")).toString();
        if (login.isEmpty())
            login = QStringLiteral("[login]");
        done(QString(),
             QStringLiteral("The login %1 lacks the server permission VIEW SERVER STATE, which monitoring "
                            "needs to read the server's state; sampling was not started. An administrator "
                            "grants it with: GRANT VIEW SERVER STATE TO %1;")
                 .arg(login));
    });
}

void installSessionObjects(ConnectionWorker& connection, QObject* context, Report report, Done done)
{
    // Sent as a script, not a single batch, and given the analysis timeout from Settings rather
    // than whatever the request carries by default.
    ServerRequest script =
        ServerRequest::script(SqlResource::text(QStringLiteral("install_session_objects")));
    script.timeoutSeconds = Settings::DefaultAnalysisTimeout;
    connection.post(script, context, [report, done](const ServerReply& reply) {
        // Every batch error is reported, even when the script as a whole ran. Then done, when
        // given, gets reply.error, which is empty on success. Without a done, a whole-script
        // failure goes to report instead, so it is not dropped.
        for (const QString& message : reply.batchErrors)
            report(message);
        if (done)
            done(reply.error);
        else if (!reply.ok())
            report(reply.error);
    });
}

void runSnapshotBatch(ConnectionWorker& connection, ServerDataSet& snapshot, QObject* context,
                      std::function<void(const QString& error, const ResultTable& table)> done)
{
    // The snapshot data set must already hold its SQL from prepareSnapshot.
    snapshot.runOn(connection, context, [done](const ServerReply& reply) {
        if (!reply.ok()) {
            done(reply.error, ResultTable());
            return;
        }
        // The batch's row is its last result set; the steps before it return nothing.
        if (reply.lastTable().rows.isEmpty()) {
            done(QStringLiteral("The performance snapshot batch returned no row."), ResultTable());
            return;
        }
        done(QString(), reply.lastTable());
    });
}

void readWaitSample(ConnectionWorker& connection, ServerDataSet& call, QObject* context,
                    std::function<void(const QString& error, const QVariantList& row)> done)
{
    call.runOn(connection, context, [done](const ServerReply& reply) {
        const ResultTable& table = reply.lastTable();
        // Two failures share this exit: a failed reply passes its own error, and an ok reply with
        // no rows passes "no row returned". Only the first row of the last table is handed on.
        if (!reply.ok() || table.rows.isEmpty()) {
            done(reply.ok() ? QStringLiteral("no row returned") : reply.error, QVariantList());
            return;
        }
        done(QString(), table.rows.first());
    });
}

void readServerDate(ConnectionWorker& connection, ServerDataSet& query, QObject* context,
                    std::function<void(const QString& error, const ServerDate& date)> done)
{
    // query is captured by reference and its fields are read after the run, so the data set has to
    // outlive the reply.
    query.runOn(connection, context, [&query, done](const ServerReply& reply) {
        if (!reply.ok()) {
            done(reply.error, ServerDate());
            return;
        }
        // A field that does not convert leaves an invalid clock or an empty string, yet done still
        // gets an empty error.
        ServerDate date;
        date.clock = query.fieldValue(QStringLiteral("ServerDate")).toDateTime();
        date.instance = query.fieldValue(QStringLiteral("SQLInstance")).toString();
        date.productVersion = query.fieldValue(QStringLiteral("ProductVersion")).toString();
        done(QString(), date);
    });
}

void prepareSnapshot(ServerDataSet& snapshot)
{
    snapshot.setSql(SqlResource::text(QStringLiteral("snapshot")));
}

void prepareServerDate(ServerDataSet& query)
{
    query.setSql(SqlResource::text(QStringLiteral("server_clock")));
}

void prepareWaitCall(ServerDataSet& call)
{
    call.setProcedure(QStringLiteral("zyn_avg_waiting_task"));
}

} // namespace MonitorSteps
