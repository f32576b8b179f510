#include "simserver/simcontext.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QMutexLocker>

SimContext::Version SimContext::version() const
{
    QMutexLocker lock(&m_mutex);
    return m_version;
}

void SimContext::setVersion(Version v)
{
    QMutexLocker lock(&m_mutex);
    m_version = v;
}

QString SimContext::instanceName() const
{
    QMutexLocker lock(&m_mutex);
    return m_instanceName;
}

void SimContext::setInstanceName(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    m_instanceName = name;
}

void SimContext::setRequiredLogin(const QString& user, const QString& password)
{
    QMutexLocker lock(&m_mutex);
    m_requiredUser = user;
    m_requiredPassword = password;
    m_loginRequired = true;
}

bool SimContext::acceptsLogin(const SimLogin& login) const
{
    QMutexLocker lock(&m_mutex);
    if (m_faults.refuseLogins)
        return false;
    if (!m_loginRequired)
        return true;
    return !login.integratedSecurity && login.userName == m_requiredUser &&
           login.password == m_requiredPassword;
}

void SimContext::setVerbose(bool verbose)
{
    QMutexLocker lock(&m_mutex);
    m_verbose = verbose;
}

bool SimContext::verbose() const
{
    QMutexLocker lock(&m_mutex);
    return m_verbose;
}

void SimContext::setResponder(std::shared_ptr<Responder> responder)
{
    QMutexLocker lock(&m_mutex);
    m_responder = std::move(responder);
}

SimFaults SimContext::faults() const
{
    QMutexLocker lock(&m_mutex);
    return m_faults;
}

void SimContext::setFaults(const SimFaults& faults)
{
    QMutexLocker lock(&m_mutex);
    m_faults = faults;
}

void SimContext::setRecording(bool recording)
{
    QMutexLocker lock(&m_mutex);
    m_recording = recording;
    if (!recording) {
        m_logins.clear();
        m_requests.clear();
    }
}

void SimContext::recordLogin(const SimLogin& login)
{
    QMutexLocker lock(&m_mutex);
    if (m_recording)
        m_logins.append(login);
}

void SimContext::recordRequest(const SimRequest& request)
{
    QMutexLocker lock(&m_mutex);
    if (m_recording)
        m_requests.append(request);
}

QList<SimLogin> SimContext::logins() const
{
    QMutexLocker lock(&m_mutex);
    return m_logins;
}

QList<SimRequest> SimContext::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

void SimContext::clearLog()
{
    QMutexLocker lock(&m_mutex);
    m_logins.clear();
    m_requests.clear();
}

void SimContext::sessionOpened()
{
    QMutexLocker lock(&m_mutex);
    ++m_openSessions;
    m_sessionsChanged.wakeAll();
}

void SimContext::sessionClosed()
{
    QMutexLocker lock(&m_mutex);
    --m_openSessions;
    m_sessionsChanged.wakeAll();
}

int SimContext::openSessions() const
{
    QMutexLocker lock(&m_mutex);
    return m_openSessions;
}

bool SimContext::waitForOpenSessions(int count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&m_mutex);
    while (m_openSessions != count) {
        if (!m_sessionsChanged.wait(&m_mutex, deadline))
            return m_openSessions == count;
    }
    return true;
}

SimResponse SimContext::respond(const SimRequest& request)
{
    SimResponse response = answer(request);
    QMutexLocker lock(&m_mutex);
    if (m_faults.failBatches > 0) {
        --m_faults.failBatches;
        response = SimResponse::failure(m_faults.failNumber, m_faults.failText);
    }
    response.delayMs += m_faults.holdSeconds * 1000 + m_faults.slowMs;
    return response;
}

SimResponse SimContext::answer(const SimRequest& request)
{
    if (auto scripted = m_script.respond(request))
        return *scripted;
    std::shared_ptr<Responder> responder;
    bool verbose = false;
    {
        QMutexLocker lock(&m_mutex);
        responder = m_responder;
        verbose = m_verbose;
    }
    if (responder) {
        if (auto answer = responder->respond(request))
            return *answer;
    }
    if (verbose) {
        const QString what = request.isStatement() ? request.text.left(200) : request.procedure;
        qInfo().noquote() << QStringLiteral("simserver: no response registered, empty answer to %1 [%2]")
                                 .arg(request.kind == SimRequest::Kind::Batch ? u"batch" : u"call", what);
    }
    return SimResponse::empty();
}

SimEncryption SimContext::encryption() const
{
    QMutexLocker lock(&m_mutex);
    return m_encryption;
}

void SimContext::setEncryption(SimEncryption encryption)
{
    QMutexLocker lock(&m_mutex);
    m_encryption = encryption;
}
