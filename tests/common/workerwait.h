#pragma once

#include "connection/connectionworker.h"
#include "connection/serverconnections.h"
#include "connection/serverdataset.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <optional>

// Tests wait for the workers' replies here by running the event loop, as the program
// never does.
namespace WorkerWait {

constexpr int TimeoutMs = 30000;

// Runs the event loop until done() is true or the time runs out; false when it ran out.
template <typename Done> bool until(Done done, int timeoutMs = TimeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Every request posted to the worker has been answered.
inline bool idle(const ConnectionWorker& worker, int timeoutMs = TimeoutMs)
{
    return until([&worker] { return !worker.isBusy(); }, timeoutMs);
}

inline ServerReply post(ConnectionWorker& worker, const ServerRequest& request)
{
    std::optional<ServerReply> reply;
    QObject context;
    worker.post(request, &context, [&reply](const ServerReply& r) { reply = r; });
    if (!until([&reply] { return reply.has_value(); })) {
        ServerReply timedOut;
        timedOut.error = QStringLiteral("no reply in time");
        return timedOut;
    }
    return *reply;
}

inline ServerReply run(ConnectionWorker& worker, ServerDataSet& dataSet)
{
    std::optional<ServerReply> reply;
    QObject context;
    dataSet.runOn(worker, &context, [&reply](const ServerReply& r) { reply = r; });
    if (!until([&reply] { return reply.has_value(); })) {
        ServerReply timedOut;
        timedOut.error = QStringLiteral("no reply in time");
        return timedOut;
    }
    return *reply;
}

inline ServerReply close(ConnectionWorker& worker)
{
    ServerRequest request;
    request.kind = ServerRequest::Kind::Close;
    return post(worker, request);
}

// The error of a connect with the profile; empty on success.
inline QString connectWithProfile(ServerConnections& connections, const QString& path)
{
    std::optional<QString> error;
    QObject context;
    connections.connectWithProfile(path, &context, [&error](const QString& e) { error = e; });
    if (!until([&error] { return error.has_value(); }))
        return QStringLiteral("no reply in time");
    return *error;
}

} // namespace WorkerWait
