#pragma once

#include "simserver/rpcparser.h"
#include "simserver/sessionstate.h"
#include "simserver/simcontext.h"
#include "simserver/tdspacket.h"
#include "simserver/tlschannel.h"
#include "simserver/tokenwriter.h"

#include <QHash>
#include <QObject>
#include <QQueue>
#include <memory>

class QTcpSocket;
class QTimer;

// One client connection on the server's thread: PRELOGIN, LOGIN7, then batches and
// procedure calls answered one at a time, in the order they arrive.
class SimSession final : public QObject {
    Q_OBJECT

public:
    SimSession(QTcpSocket* socket, quint16 sessionId, std::shared_ptr<SimContext> context, QObject* parent);
    ~SimSession() override;
    Q_DISABLE_COPY_MOVE(SimSession)

    // Closes the socket at once, as a server that went away.
    void drop();

Q_SIGNALS:
    void finished(SimSession* session);

private:
    enum class State { PreLogin, Ready, Closed };

    struct Prepared {
        QString declaration;
        QString statement;
    };

    struct CallOutcome {
        SimResponse response;
        bool ran = true; // false when the procedure was not found
        bool noCount = false;
        bool returnsHandle = false;
        QString handleName;
        qint32 handle = 0;
    };

    void onReadyRead();
    void processQueue();
    void handle(const tds::Message& message);
    void handlePreLogin(const QByteArray& payload);
    void handleHandshake(const QByteArray& records);
    void handleLogin(const QByteArray& payload);
    void handleBatch(const QByteArray& payload);
    void handleRpc(const QByteArray& payload);
    void handleAttention();
    CallOutcome runCall(const tds::RpcCall& call);
    SimResponse ask(SimRequest request, const BatchScan& scan, const std::optional<SimMessage>& refused);
    // Takes the state-changing statements of a text into the options and database given;
    // the first one SQL Server would refuse ends it with that error. Database switches are
    // reported to out when it is given.
    std::optional<SimMessage> applySteps(const BatchScan& scan, SessionOptions& options, QString& database,
                                         tds::TokenWriter* out);
    // Error 2812 for a procedure that does not exist where the name points, 208 for one
    // whose temporary tables this session lacks.
    std::optional<SimMessage> checkProcedure(const QString& written, const QString& database) const;
    tds::TokenWriter writer() const;
    SimRequest statementRequest(const tds::RpcCall& call, const QString& text, const QString& declaration,
                                qsizetype firstArgument) const;
    void writeBody(tds::TokenWriter& out, const SimResponse& response, tds::DoneToken setToken,
                   bool lastIsFinal, bool noCount);
    void deliver(int delayMs, bool drop, const QByteArray& payload, bool closeAfter = false);
    void flushPending();
    void emitAnswer(bool drop, const QByteArray& payload, bool closeAfter);
    void send(const QByteArray& payload);
    void close();

    QTcpSocket* m_socket;
    quint16 m_sessionId;
    std::shared_ptr<SimContext> m_context;
    QTimer* m_delay;
    std::unique_ptr<TlsWire> m_wire;
    tds::MessageAssembler m_incoming;
    QQueue<tds::Message> m_queue;
    State m_state = State::PreLogin;
    int m_packetSize = tds::DefaultPacketSize;
    bool m_allHeaders = true;
    QString m_database = QStringLiteral("master");
    SessionOptions m_options;
    QSet<QString> m_tempTables; // lower case
    quint32 m_tdsVersion = 0x74000004;
    QHash<qint32, Prepared> m_prepared;
    qint32 m_nextHandle = 1;
    bool m_busy = false;
    QByteArray m_pendingPayload;
    bool m_pendingDrop = false;
    bool m_pendingClose = false;
};
