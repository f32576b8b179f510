#pragma once

#include "connection/connectionsettings.h"
#include "connection/resulttable.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class SerialWorker;
class ServerConnection;

// What a connection worker is asked to do.
struct ServerRequest {
    enum class Kind { Open, Close, Batch, Procedure, Script };

    Kind kind = Kind::Batch;
    QString text; // the batch, the procedure's name or the GO-split script
    QList<QueryParameter> parameters;
    ConnectionSettings settings; // Open
    int timeoutSeconds = 0;      // 0: the worker's default

    static ServerRequest batch(const QString& sql, const QList<QueryParameter>& parameters = {});
    static ServerRequest procedure(const QString& name, const QList<QueryParameter>& parameters = {});
    static ServerRequest script(const QString& script);
    static ServerRequest open(const ConnectionSettings& settings);
};

// What came back: every result set, or the error that ended the request.
struct ServerReply {
    QList<ResultTable> results;
    QString error; // empty on success
    bool timedOut = false;
    bool cancelled = false;
    QStringList batchErrors; // a script's failing batches, each reported, the rest still sent

    bool ok() const { return error.isEmpty(); }
    // The last result set, where batches that set things up return theirs first.
    const ResultTable& lastTable() const;
};

// One server connection on a thread of its own. Requests are run one after another in
// the order they were posted; each reply is handed to its handler on the thread that
// owns the worker (the GUI thread), through the event loop. A reply is dropped when the
// handler's context object is gone or when the connection was taken down (closeNow())
// after the request was posted, so no late result lands anywhere.
class ConnectionWorker final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const ServerReply& reply)>;

    // name: the connection's name in messages ("MSConnection1").
    explicit ConnectionWorker(const QString& name, QObject* parent = nullptr);
    // Cancels what runs, then closes the connection on its thread and ends the thread. A
    // login, which no driver can cancel, is left to end by itself after a short wait.
    ~ConnectionWorker() override;
    Q_DISABLE_COPY_MOVE(ConnectionWorker)

    const QString& name() const { return m_name; }

    // Posts a request; returns its id. The handler may be empty.
    quint64 post(const ServerRequest& request, QObject* context, Handler handler);

    // Cancels the statement now running (ODBC SQLCancel; the driver tells the server).
    void cancel();
    // Drops every reply still due, cancels the running statement and closes the
    // connection. The next posted request is served as usual.
    void closeNow();

    // Requests posted whose replies have not arrived yet.
    int pendingCount() const;
    bool isBusy() const { return pendingCount() > 0; }

    // The connection as of the last reply.
    bool isOpen() const { return m_open; }
    QString serverName() const { return m_settings.server; }
    const ConnectionSettings& settings() const { return m_settings; }
    // "product name version" as the client library reports the server; empty when closed.
    QString serverVersion() const { return m_serverVersion; }

    // The timeout of requests that name none (seconds; 0 waits for ever).
    void setDefaultTimeout(int seconds) { m_defaultTimeout = seconds; }
    int defaultTimeout() const { return m_defaultTimeout; }

Q_SIGNALS:
    // The connection opened or closed (also when a failure closed it).
    void openChanged(bool open);

private:
    // The connection, made and deleted on the worker's thread; the lock lets a cancel
    // from this thread reach it. The thread may outlive the worker.
    struct Connection {
        QMutex mutex;
        ServerConnection* connection = nullptr;
    };
    // The connection as the worker's thread saw it after a request.
    struct State {
        bool open = false;
        ConnectionSettings settings;
        QString serverVersion;
    };
    struct Answer {
        ServerReply reply;
        State state;
    };

    static Answer serve(Connection& shared, const QString& name, const ServerRequest& request, int timeout);
    void takeState(const State& state);

    QString m_name;
    std::shared_ptr<Connection> m_connection;
    SerialWorker* m_worker;
    quint64 m_generation = 0;
    int m_defaultTimeout = 30;
    bool m_open = false;
    ConnectionSettings m_settings;
    QString m_serverVersion;
};
