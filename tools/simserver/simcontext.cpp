/*
 * Implements the state shared between the test thread and the sessions. Shared fields are read and
 * written under m_mutex. respond passes each request through answer, which tries the scripted
 * rules, then the responder, then a fallback, and then through withFaults, which spends one
 * configured failure per response and adds delays. Modules are kept in one hash whose key joins
 * the lower-cased database and name, so restart can remove every tempdb module by key prefix.
 * waitForOpenSessions sleeps on m_sessionsChanged, which sessionOpened and sessionClosed wake.
 */
#include "simserver/simcontext.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>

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
    // A refuseLogins fault or an open restart window turns away even correct credentials. A
    // default-constructed QDeadlineTimer counts as expired, so only restart opens that window.
    if (m_faults.refuseLogins || !m_startingUntil.hasExpired())
        return false;
    if (!m_loginRequired)
        return true;
    // When a login is required, integrated security is always refused, and user and password must
    // match exactly, with case.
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
    // Turning recording off also discards everything recorded so far.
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
    // The deadline starts before the mutex is taken, so time spent waiting for the lock counts
    // against timeoutMs.
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&m_mutex);
    // The count is checked again after every wake, because a wake may leave it at some other
    // value. When the deadline passes, the last check decides the result.
    while (m_openSessions != count) {
        if (!m_sessionsChanged.wait(&m_mutex, deadline))
            return m_openSessions == count;
    }
    return true;
}

SimResponse SimContext::respond(const SimRequest& request, bool sessionStatementsOnly)
{
    return withFaults(answer(request, sessionStatementsOnly));
}

SimResponse SimContext::respondWithError(const SimMessage& error)
{
    SimResponse response;
    response.error = error;
    return withFaults(response);
}

SimResponse SimContext::withFaults(SimResponse response)
{
    QMutexLocker lock(&m_mutex);
    // Each response spends one failure, so failBatches = 2 fails the next two responses.
    if (m_faults.failBatches > 0) {
        --m_faults.failBatches;
        SimMessage error{m_faults.failNumber, m_faults.failText, m_faults.failSeverity};
        if (m_faults.failAfterSets > 0) {
            // The statements before the failing one have answered; the batch goes on.
            response.errorAfterSets = std::min<int>(m_faults.failAfterSets, int(response.resultSets.size()));
            response.error = error;
        } else {
            response = SimResponse::failure(error.number, error.text, error.severity);
        }
    }
    // Delays apply whether or not the response failed: holdSeconds 2 and slowMs 150 add 2150 ms.
    response.delayMs += m_faults.holdSeconds * 1000 + m_faults.slowMs;
    return response;
}

SimResponse SimContext::answer(const SimRequest& request, bool sessionStatementsOnly)
{
    // m_script has its own mutex, so it is consulted without m_mutex. The responder pointer is
    // copied under the lock and called outside it, so a slow responder does not block other
    // accessors.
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
        qInfo().noquote() << QStringLiteral("simserver: no response registered for %1 [%2]")
                                 .arg(request.kind == SimRequest::Kind::Batch ? u"batch" : u"call", what);
    }
    // An empty success is given when there is no responder, when the session took every statement,
    // or for procedure calls.
    if (!responder || sessionStatementsOnly || !request.isStatement())
        return SimResponse::empty();
    // A model answers the texts it knows; anything else is not T-SQL it could run.
    const QString firstWord = request.text.simplified().section(u' ', 0, 0).left(40);
    return SimResponse::failure(102, QStringLiteral("Incorrect syntax near '%1'.").arg(firstWord), 15);
}

std::optional<SimDatabase> SimContext::database(const QString& name) const
{
    std::shared_ptr<Responder> responder;
    {
        QMutexLocker lock(&m_mutex);
        responder = m_responder;
    }
    QList<SimDatabase> all = responder ? responder->databases() : QList<SimDatabase>();
    // A responder that lists no databases gets the four system databases in its place.
    if (all.isEmpty()) {
        for (const char* system : {"master", "tempdb", "model", "msdb"})
            all.append(SimDatabase{QString::fromLatin1(system), true});
    }
    // Trailing whitespace is removed before comparing, so "master  " finds master.
    const QString wanted = QString(name).remove(QRegularExpression(QStringLiteral("\\s+$")));
    for (const SimDatabase& db : all) {
        if (db.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return db;
    }
    return std::nullopt;
}

QString SimContext::moduleKey(const QString& database, const QString& name)
{
    // The unit separator keeps the two parts apart, so ("ab","c") and ("a","bc") give different
    // keys.
    return database.toLower() + u'\x1f' + name.toLower();
}

std::optional<SimContext::Module> SimContext::module(const QString& database, const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_modules.constFind(moduleKey(database, name));
    if (it == m_modules.cend())
        return std::nullopt;
    return *it;
}

bool SimContext::createModule(const QString& database, const Module& module, bool replace)
{
    QMutexLocker lock(&m_mutex);
    const QString key = moduleKey(database, module.name);
    // An existing module with replace false leaves the hash unchanged.
    if (m_modules.contains(key) && !replace)
        return false;
    m_modules.insert(key, module);
    return true;
}

void SimContext::dropModule(const QString& database, const QString& name)
{
    QMutexLocker lock(&m_mutex);
    m_modules.remove(moduleKey(database, name));
}

void SimContext::restart(int refuseLoginsMs)
{
    std::shared_ptr<Responder> responder;
    {
        QMutexLocker lock(&m_mutex);
        // An empty name gives the prefix "tempdb" plus the separator, which every tempdb module
        // key starts with.
        const QString tempdb = moduleKey(QStringLiteral("tempdb"), QString());
        for (auto it = m_modules.begin(); it != m_modules.end();) {
            if (it.key().startsWith(tempdb))
                it = m_modules.erase(it);
            else
                ++it;
        }
        m_started = QDateTime::currentDateTime();
        m_startingUntil = QDeadlineTimer(refuseLoginsMs);
        responder = m_responder;
    }
    // The responder is told outside the lock, like every other responder call.
    if (responder)
        responder->serverRestarted();
}

QDateTime SimContext::startTime() const
{
    QMutexLocker lock(&m_mutex);
    return m_started;
}

bool SimContext::isStarting() const
{
    QMutexLocker lock(&m_mutex);
    return !m_startingUntil.hasExpired();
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
