/*
 * Runs the simulated server on its own thread. start creates that thread, a host QObject moved
 * onto it, and a localhost QTcpServer owned by the host; each accepted connection becomes a
 * SimSession sharing m_context. Work touching m_host, m_listener or m_sessions is sent to that
 * thread with BlockingQueuedConnection, so the caller waits until it has run. The configuration
 * and log methods forward to SimContext, which does its own locking.
 */
#include "simserver/simserver.h"

#include "simserver/simcontext.h"
#include "simserver/simsession.h"
#include "simserver/tlschannel.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

SimServer::SimServer()
    : m_context(std::make_shared<SimContext>())
{}

SimServer::~SimServer()
{
    stop();
}

bool SimServer::start(quint16 port)
{
    // A second start creates nothing and only reports whether the existing listener is listening.
    if (m_thread)
        return isListening();
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("simserver"));
    m_thread->start();
    m_host = new QObject;
    m_host->moveToThread(m_thread.get());

    // Capturing ok by reference works because the blocking call returns only after the lambda has
    // run.
    bool ok = false;
    QMetaObject::invokeMethod(
        m_host,
        [this, port, &ok] {
            m_listener = new QTcpServer(m_host);
            // Port 0 lets the system choose a port; m_port then records the port actually bound.
            ok = m_listener->listen(QHostAddress::LocalHost, port);
            if (!ok) {
                m_error = m_listener->errorString();
                return;
            }
            m_port = m_listener->serverPort();
            QObject::connect(m_listener, &QTcpServer::newConnection, m_listener, [this] {
                // Every pending connection is taken on each signal, and each session gets the next
                // id. When a session finishes, it leaves the list and is deleted later on the
                // server thread.
                while (QTcpSocket* socket = m_listener->nextPendingConnection()) {
                    auto* session = new SimSession(socket, m_nextSessionId++, m_context, m_host);
                    m_sessions.append(session);
                    QObject::connect(session, &SimSession::finished, m_host, [this](SimSession* s) {
                        m_sessions.removeOne(s);
                        s->deleteLater();
                    });
                }
            });
        },
        Qt::BlockingQueuedConnection);
    // A failed listen tears the thread down again, so start can be retried.
    if (!ok)
        stop();
    return ok;
}

void SimServer::stop()
{
    if (!m_thread)
        return;
    QMetaObject::invokeMethod(
        m_host,
        [this] {
            // The list is cleared first, and deletion walks a copy.
            const QList<SimSession*> sessions = m_sessions;
            m_sessions.clear();
            for (SimSession* s : sessions)
                delete s;
            // Deleting m_host also deletes m_listener, its child, so m_listener is only reset
            // here.
            delete m_host;
            m_host = nullptr;
            m_listener = nullptr;
        },
        Qt::BlockingQueuedConnection);
    // The thread is stopped only after the objects living on it have been deleted there.
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
    m_port = 0;
}

ScriptedResponder& SimServer::script()
{
    return m_context->script();
}

void SimServer::setResponder(std::shared_ptr<Responder> responder)
{
    m_context->setResponder(std::move(responder));
}

void SimServer::setServerVersion(int major, int minor, int build)
{
    m_context->setVersion({quint8(major), quint8(minor), quint16(build)});
}

void SimServer::setInstanceName(const QString& name)
{
    m_context->setInstanceName(name);
}

void SimServer::requireLogin(const QString& user, const QString& password)
{
    m_context->setRequiredLogin(user, password);
}

void SimServer::setVerbose(bool verbose)
{
    m_context->setVerbose(verbose);
}

void SimServer::setEncryption(SimEncryption encryption)
{
    m_context->setEncryption(encryption);
}

QByteArray SimServer::certificatePem()
{
    return TlsIdentity::selfSigned()->certificatePem();
}

void SimServer::setFaults(const SimFaults& faults)
{
    m_context->setFaults(faults);
}

SimFaults SimServer::faults() const
{
    return m_context->faults();
}

void SimServer::setRecording(bool recording)
{
    m_context->setRecording(recording);
}

QList<SimLogin> SimServer::logins() const
{
    return m_context->logins();
}

QList<SimRequest> SimServer::requests() const
{
    return m_context->requests();
}

QList<SimRequest> SimServer::batches() const
{
    QList<SimRequest> result;
    // Only batches are kept, in the order they were recorded; calls() below does the same for
    // procedure calls.
    for (const SimRequest& r : m_context->requests()) {
        if (r.kind == SimRequest::Kind::Batch)
            result.append(r);
    }
    return result;
}

QList<SimRequest> SimServer::calls() const
{
    QList<SimRequest> result;
    for (const SimRequest& r : m_context->requests()) {
        if (r.kind == SimRequest::Kind::Rpc)
            result.append(r);
    }
    return result;
}

void SimServer::clearLog()
{
    m_context->clearLog();
}

int SimServer::openSessions() const
{
    return m_context->openSessions();
}

bool SimServer::waitForOpenSessions(int count, int timeoutMs) const
{
    return m_context->waitForOpenSessions(count, timeoutMs);
}

void SimServer::dropSessions()
{
    // Before start or after stop there are no sessions to drop.
    if (!m_host)
        return;
    QMetaObject::invokeMethod(
        m_host,
        [this] {
            const QList<SimSession*> sessions = m_sessions;
            for (SimSession* s : sessions)
                s->drop();
        },
        Qt::BlockingQueuedConnection);
}

void SimServer::restart(int refuseLoginsMs)
{
    // The context is restarted first, so clients that reconnect after their session is dropped
    // meet the login-refusal window.
    m_context->restart(refuseLoginsMs);
    dropSessions();
}

QDateTime SimServer::startTime() const
{
    return m_context->startTime();
}
