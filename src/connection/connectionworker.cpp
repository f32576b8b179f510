#include "connection/connectionworker.h"

#include "connection/odbcstatement.h"
#include "connection/scriptrunner.h"
#include "connection/serverconnection.h"
#include "connection/serverdataset.h"
#include "settings/logerror.h"
#include "settings/tolvaneerror.h"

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
    static const ResultTable empty;
    return results.isEmpty() ? empty : results.last();
}

// Lives on the worker's thread and runs the requests there, one at a time.
class ConnectionWorker::Runner final : public QObject {
public:
    Runner(std::shared_ptr<Shared> shared, QString name)
        : m_shared(std::move(shared))
        , m_name(std::move(name))
    {}
    ~Runner() override
    {
        QMutexLocker lock(&m_shared->mutex);
        delete m_shared->connection;
        m_shared->connection = nullptr;
    }
    Q_DISABLE_COPY_MOVE(Runner)

    void run(quint64 id, const ServerRequest& request, int timeout)
    {
        ServerConnection* connection = this->connection();
        ServerReply reply;
        try {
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
        State state;
        state.open = connection->isOpen();
        state.settings = connection->settings();
        if (state.open)
            state.serverVersion = connection->serverVersion();
        QMutexLocker lock(&m_shared->mutex);
        if (ConnectionWorker* worker = m_shared->worker)
            QMetaObject::invokeMethod(
                worker, [worker, id, reply, state] { worker->deliver(id, reply, state); },
                Qt::QueuedConnection);
    }

private:
    ServerConnection* connection()
    {
        // Only this thread sets or deletes it; the lock keeps a cancel from meeting a half-made one.
        if (!m_shared->connection) {
            auto* made = new ServerConnection(m_name);
            QMutexLocker lock(&m_shared->mutex);
            m_shared->connection = made;
        }
        return m_shared->connection;
    }

    std::shared_ptr<Shared> m_shared;
    QString m_name;
};

namespace {
// How long closing waits for a statement to end after its cancel.
constexpr int CloseWaitMs = 3000;
} // namespace

ConnectionWorker::ConnectionWorker(const QString& name, QObject* parent)
    : QObject(parent)
    , m_name(name)
    , m_shared(std::make_shared<Shared>())
    , m_thread(new QThread)
    , m_runner(new Runner(m_shared, name))
{
    m_shared->worker = this;
    m_thread->setObjectName(name);
    m_runner->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_runner, &QObject::deleteLater);
    m_thread->start();
}

ConnectionWorker::~ConnectionWorker()
{
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->worker = nullptr;
    }
    m_pending.clear();
    cancel();
    m_thread->quit();
    if (m_thread->wait(CloseWaitMs)) {
        delete m_thread;
        return;
    }
    // Still in a login: the thread ends at the login timeout and deletes its objects then.
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
}

quint64 ConnectionWorker::post(const ServerRequest& request, QObject* context, Handler handler)
{
    const quint64 id = m_nextId++;
    m_pending.insert(id, Pending{context, context != nullptr, std::move(handler), m_generation});
    QMetaObject::invokeMethod(
        m_runner,
        [runner = m_runner, id, request, timeout = m_defaultTimeout] { runner->run(id, request, timeout); },
        Qt::QueuedConnection);
    return id;
}

quint64 ConnectionWorker::run(ServerDataSet& dataSet, QObject* context, Handler handler)
{
    dataSet.close();
    return post(dataSet.request(), context,
                [&dataSet, handler = std::move(handler)](const ServerReply& reply) {
                    if (reply.ok())
                        dataSet.setResults(reply.results);
                    if (handler)
                        handler(reply);
                });
}

void ConnectionWorker::cancel()
{
    QMutexLocker lock(&m_shared->mutex);
    if (m_shared->connection)
        m_shared->connection->cancel();
}

void ConnectionWorker::closeNow()
{
    ++m_generation;
    cancel();
    ServerRequest close;
    close.kind = ServerRequest::Kind::Close;
    post(close, this, nullptr);
}

void ConnectionWorker::deliver(quint64 id, const ServerReply& reply, const State& state)
{
    const bool wasOpen = m_open;
    m_open = state.open;
    m_settings = state.settings;
    m_serverVersion = state.serverVersion;
    const Pending pending = m_pending.take(id);
    if (wasOpen != m_open)
        Q_EMIT openChanged(m_open);
    if (pending.generation != m_generation || (pending.hasContext && !pending.context) || !pending.handler)
        return;
    runGuarded([&pending, &reply] { pending.handler(reply); });
}
