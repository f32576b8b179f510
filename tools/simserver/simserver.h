#pragma once

#include "simserver/responder.h"
#include "simserver/scriptedresponder.h"
#include "simserver/simtypes.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>

class QObject;
class QThread;
class QTcpServer;
class SimContext;
class SimSession;

// A stand-in for SQL Server speaking TDS 7.2-7.4 on 127.0.0.1, for tests and for trying the
// program without a server. It listens and answers on a thread of its own, so a client
// on the caller's thread can block on it.
//
// Each session keeps the state SQL Server keeps (database, SET options, temporary
// tables) and the instance keeps the procedures created on it, so that a request SQL
// Server would refuse is refused with its error before anything answers it. Answers come
// from the scripted rules (script()), then from an optional responder (setResponder(), for
// example a model of a working server); what neither answers is an empty success, or
// error 102 when a responder models the server and the text is more than session
// statements. Everything received is recorded: logins(), requests().
class SimServer final {
public:
    SimServer();
    ~SimServer();
    Q_DISABLE_COPY_MOVE(SimServer)

    // Listens on 127.0.0.1; port 0 picks a free one. Returns false with errorString().
    bool start(quint16 port = 0);
    void stop();
    bool isListening() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    QString errorString() const { return m_error; }

    ScriptedResponder& script();
    // Asked for every request no scripted rule answers. Set it before start().
    void setResponder(std::shared_ptr<Responder> responder);

    // The version in the login answer, which clients report as the server's version.
    void setServerVersion(int major, int minor, int build);
    // The server name in messages.
    void setInstanceName(const QString& name);
    // Only this SQL Server login may enter; any other fails with error 18456.
    void requireLogin(const QString& user, const QString& password);
    // Logs requests that nothing answered.
    void setVerbose(bool verbose);
    // What PRELOGIN offers: TLS as SQL Server does by default (Offered), none, or TLS
    // required of every client. Takes effect for connections made after it.
    void setEncryption(SimEncryption encryption);
    // The server's self-signed certificate (PEM), for a client that is to trust it.
    static QByteArray certificatePem();

    // Faults for clients to ride out; safe from any thread.
    void setFaults(const SimFaults& faults);
    SimFaults faults() const;
    // Off: nothing is kept for logins()/requests(), so a long run keeps its memory flat.
    void setRecording(bool recording);

    QList<SimLogin> logins() const;
    // Batches and procedure calls in the order they arrived, over every session.
    QList<SimRequest> requests() const;
    QList<SimRequest> batches() const;
    QList<SimRequest> calls() const;
    void clearLog();

    int openSessions() const;
    // Waits until exactly count sessions are open; false when the time ran out.
    bool waitForOpenSessions(int count, int timeoutMs = 5000) const;
    // Closes every client connection, as a server that went away.
    void dropSessions();
    // Restarts the instance: every connection drops, tempdb loses what was created in it,
    // counters and waits start again, and logins are refused for a while.
    void restart(int refuseLoginsMs = 3000);
    // When the instance last started.
    QDateTime startTime() const;

private:
    std::shared_ptr<SimContext> m_context;
    std::unique_ptr<QThread> m_thread;
    QObject* m_host = nullptr;
    QTcpServer* m_listener = nullptr;
    QList<SimSession*> m_sessions; // used on the server's thread only
    quint16 m_nextSessionId = 51;
    quint16 m_port = 0;
    QString m_error;
};
