/*
 * Runs each ServerRequest against one ServerConnection on a SerialWorker thread and brings the
 * outcome back to the owning thread. serve() runs on the worker's thread: it creates the
 * connection when first needed, turns exceptions into reply fields and snapshots the connection's
 * state. The reply callback in post() stores that snapshot before deciding whether the handler may
 * still run. The connection and its mutex sit in a shared block, so cancel() and the deletion at
 * the thread's end never meet a half-made or deleted connection.
 */
#include "connection/connectionworker.h"

#include "connection/odbcstatement.h"
#include "connection/scriptrunner.h"
#include "connection/serverconnection.h"
#include "core/serialworker.h"
#include "settings/logerror.h"
#include "settings/tolvaneerror.h"

#include <QPointer>

ServerRequest ServerRequest::batch(const QString& sql, const QList<QueryParameter>& parameters)
{
    ServerRequest r;
    r.kind = Kind::Batch;
    r.text = sql;
    r.parameters = parameters;
    return r;
}

ServerRequest ServerRequest::procedure(const QString& name, const QList<QueryParameter>& parameters)
{
    ServerRequest r;
    r.kind = Kind::Procedure;
    r.text = name;
    r.parameters = parameters;
    return r;
}

ServerRequest ServerRequest::script(const QString& script)
{
    ServerRequest r;
    r.kind = Kind::Script;
    r.text = script;
    return r;
}

ServerRequest ServerRequest::open(const ConnectionSettings& settings)
{
    ServerRequest r;
    r.kind = Kind::Open;
    r.settings = settings;
    return r;
}

const ResultTable& ServerReply::lastTable() const
{
    // A function-local static, so the returned reference stays valid when there are no results.
    static const ResultTable empty;
    return results.isEmpty() ? empty : results.last();
}

namespace {
// How long closing waits for a statement to end after its cancel.
constexpr int CloseWaitMs = 3000;
} // namespace

ConnectionWorker::Answer ConnectionWorker::serve(Connection& shared, const QString& name,
                                                 const ServerRequest& request, int timeout)
{
    if (!shared.connection) {
        // Only this thread sets or deletes it; the lock keeps a cancel from meeting a half-made one.
        auto* made = new ServerConnection(name);
        const QMutexLocker lock(&shared.mutex);
        shared.connection = made;
    }
    ServerConnection* connection = shared.connection;
    Answer answer;
    ServerReply& reply = answer.reply;
    try {
        // A positive per-request timeout wins; otherwise the worker's default applies, where 0
        // waits for ever.
        connection->setStatementTimeout(request.timeoutSeconds > 0 ? request.timeoutSeconds : timeout);
        switch (request.kind) {
        case ServerRequest::Kind::Open:
            connection->apply(request.settings);
            break;
        case ServerRequest::Kind::Close:
            connection->close();
            break;
        case ServerRequest::Kind::Batch:
            reply.results = connection->execute(request.text, request.parameters);
            break;
        case ServerRequest::Kind::Procedure:
            reply.results = connection->callProcedure(request.text, request.parameters);
            break;
        case ServerRequest::Kind::Script:
            runScript(*connection, request.text,
                      [&reply](const QString& message) { reply.batchErrors.append(message); });
            break;
        }
    } catch (const odbc::TimedOut& e) {
        reply.error = e.message();
        reply.timedOut = true;
    } catch (const odbc::Cancelled& e) {
        reply.error = e.message();
        reply.cancelled = true;
    } catch (const TolvaneError& e) {
        reply.error = e.message();
    } catch (const std::exception& e) {
        reply.error = QString::fromLocal8Bit(e.what());
    }
    // Read after failures too, so a failure that closed the connection still reaches takeState and
    // openChanged.
    answer.state.open = connection->isOpen();
    answer.state.settings = connection->settings();
    if (answer.state.open)
        answer.state.serverVersion = connection->serverVersion();
    return answer;
}

ConnectionWorker::ConnectionWorker(const QString& name, QObject* parent)
    : QObject(parent)
    , m_name(name)
    , m_connection(std::make_shared<Connection>())
    , m_worker(new SerialWorker(name, this))
{
    // The thread may outlive this object, so the cleanup holds the shared block, not this;
    // deleting under the lock keeps cancel() off a dying connection.
    m_worker->onThreadEnd([shared = m_connection] {
        const QMutexLocker lock(&shared->mutex);
        delete shared->connection;
        shared->connection = nullptr;
    });
}

ConnectionWorker::~ConnectionWorker()
{
    // Cancelling first lets a running statement end within the stop wait.
    cancel();
    // A login, which no driver can cancel, ends by itself at its timeout.
    m_worker->stop(CloseWaitMs);
}

int ConnectionWorker::pendingCount() const
{
    return m_worker->pendingCount();
}

quint64 ConnectionWorker::post(const ServerRequest& request, QObject* context, Handler handler)
{
    // Every answer updates the connection's state; only the handler is dropped when the
    // context has gone or the connection was taken down after the post.
    QPointer<QObject> guard(context);
    // A null context means the handler always runs; a guard that started non-null and is now null
    // means the context was destroyed.
    const bool hasContext = context != nullptr;
    return m_worker->post(
        this,
        [shared = m_connection, name = m_name, request, timeout = m_defaultTimeout] {
            return serve(*shared, name, request, timeout);
        },
        [this, guard, hasContext, generation = m_generation,
         handler = std::move(handler)](const Answer& answer) {
            takeState(answer.state);
            // Example: requests posted with generation 0, then closeNow() raises it to 1; their
            // replies still update the state but skip their handlers.
            if (generation != m_generation || (hasContext && !guard) || !handler)
                return;
            runGuarded([&] { handler(answer.reply); });
        });
}

void ConnectionWorker::cancel()
{
    const QMutexLocker lock(&m_connection->mutex);
    if (m_connection->connection)
        m_connection->connection->cancel();
}

void ConnectionWorker::closeNow()
{
    // The close request below is posted after the increment, so it carries the new generation; its
    // null handler only updates the state.
    ++m_generation;
    cancel();
    ServerRequest close;
    close.kind = ServerRequest::Kind::Close;
    post(close, this, nullptr);
}

void ConnectionWorker::takeState(const State& state)
{
    const bool wasOpen = m_open;
    m_open = state.open;
    m_settings = state.settings;
    m_serverVersion = state.serverVersion;
    // Emitted only on a change, not for every reply.
    if (wasOpen != m_open)
        Q_EMIT openChanged(m_open);
}
