#pragma once

#include "simserver/rpcparser.h"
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

signals:
    void finished(SimSession* session);

private:
    enum class State { PreLogin, Ready, Closed };

    struct Prepared {
        QString declaration;
        QString statement;
    };

    struct CallOutcome {
        SimResponse response;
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
    SimResponse ask(SimRequest request);
    SimRequest statementRequest(const tds::RpcCall& call, const QString& text, const QString& declaration,
                                qsizetype firstArgument) const;
    void writeBody(tds::TokenWriter& out, const SimResponse& response, tds::DoneToken setToken,
                   bool lastIsFinal);
    void deliver(int delayMs, bool drop, const QByteArray& payload);
    void flushPending();
    void emitAnswer(bool drop, const QByteArray& payload);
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
    QHash<qint32, Prepared> m_prepared;
    qint32 m_nextHandle = 1;
    bool m_busy = false;
    QByteArray m_pendingPayload;
    bool m_pendingDrop = false;
};
