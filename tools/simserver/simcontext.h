#pragma once

#include "simserver/responder.h"
#include "simserver/scriptedresponder.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QWaitCondition>
#include <memory>

// State shared between the server object (test thread) and its sessions (server
// thread): configuration, responders and the record of everything received.
class SimContext final {
public:
    SimContext() = default;
    Q_DISABLE_COPY_MOVE(SimContext)

    struct Version {
        quint8 major = 15;
        quint8 minor = 0;
        quint16 build = 2000;
    };

    Version version() const;
    void setVersion(Version v);
    QString instanceName() const;
    void setInstanceName(const QString& name);
    void setRequiredLogin(const QString& user, const QString& password);
    // True when the login may enter: no login is required, or it matches.
    bool acceptsLogin(const SimLogin& login) const;
    void setVerbose(bool verbose);
    bool verbose() const;
    void setResponder(std::shared_ptr<Responder> responder);

    SimFaults faults() const;
    void setFaults(const SimFaults& faults);

    // Whether logins and requests are kept for logins()/requests(); a long-running
    // server switches this off, so its memory stays flat.
    void setRecording(bool recording);

    void recordLogin(const SimLogin& login);
    void recordRequest(const SimRequest& request);
    QList<SimLogin> logins() const;
    QList<SimRequest> requests() const;
    void clearLog();

    void sessionOpened();
    void sessionClosed();
    int openSessions() const;
    bool waitForOpenSessions(int count, int timeoutMs) const;

    // The scripted rules, then the responder; faults applied. A request nobody answers
    // gets an empty success when the session took every statement of it (USE, SET, CREATE
    // PROCEDURE, ...) or when no responder models a server, and error 102 otherwise: a
    // model answers only the texts it knows.
    SimResponse respond(const SimRequest& request, bool sessionStatementsOnly = false);
    // The faults only, for a request the session itself refused.
    SimResponse respondWithError(const SimMessage& error);

    ScriptedResponder& script() { return m_script; }

    // The instance's databases; nullptr for an unknown name (compared without case).
    std::optional<SimDatabase> database(const QString& name) const;

    // Procedures and functions created on the instance, by database. Each needs the
    // temporary tables listed of the session that calls it.
    struct Module {
        QString name;
        QStringList temps;
    };
    std::optional<Module> module(const QString& database, const QString& name) const;
    // False when it exists and may not be replaced.
    bool createModule(const QString& database, const Module& module, bool replace);
    void dropModule(const QString& database, const QString& name);

    // Empties tempdb, starts the counters again and refuses logins for a while.
    void restart(int refuseLoginsMs);
    QDateTime startTime() const;
    // Logins are refused while the server starts.
    bool isStarting() const;
    // What PRELOGIN offers; Offered, as SQL Server, unless set.
    SimEncryption encryption() const;
    void setEncryption(SimEncryption encryption);

private:
    SimResponse answer(const SimRequest& request, bool sessionStatementsOnly);
    SimResponse withFaults(SimResponse response);
    static QString moduleKey(const QString& database, const QString& name);

    mutable QMutex m_mutex;
    mutable QWaitCondition m_sessionsChanged;
    ScriptedResponder m_script;
    std::shared_ptr<Responder> m_responder;
    Version m_version;
    QString m_instanceName = QStringLiteral("SIMULATED\\TOLVANE");
    QString m_requiredUser;
    QString m_requiredPassword;
    bool m_loginRequired = false;
    bool m_verbose = false;
    bool m_recording = true;
    SimFaults m_faults;
    QList<SimLogin> m_logins;
    QList<SimRequest> m_requests;
    int m_openSessions = 0;
    QHash<QString, Module> m_modules;
    QDateTime m_started = QDateTime::currentDateTime();
    QDeadlineTimer m_startingUntil;
    SimEncryption m_encryption = SimEncryption::Offered;
};
