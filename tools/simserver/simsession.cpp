#include "simserver/simsession.h"

#include "simserver/loginparser.h"

#include <QDebug>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

using namespace tds;

namespace {

constexpr quint16 SelectCommand = 0xC1;
constexpr int LoginFailed = 18456;
constexpr int PreparedHandleMissing = 8179;

SimMessage unsupported(const QString& what)
{
    return SimMessage{50000, QStringLiteral("%1 is not supported by the simulated server.").arg(what), 16};
}

} // namespace

SimSession::SimSession(QTcpSocket* socket, quint16 sessionId, std::shared_ptr<SimContext> context,
                       QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_sessionId(sessionId)
    , m_context(std::move(context))
    , m_delay(new QTimer(this))
{
    m_socket->setParent(this);
    m_delay->setSingleShot(true);
    connect(m_delay, &QTimer::timeout, this, &SimSession::flushPending);
    connect(m_socket, &QTcpSocket::readyRead, this, &SimSession::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &SimSession::close);
    m_context->sessionOpened();
    SimEncryption encryption = m_context->encryption();
    std::shared_ptr<const TlsIdentity> identity;
    if (encryption != SimEncryption::NotSupported) {
        try {
            identity = TlsIdentity::selfSigned();
        } catch (const std::exception& e) {
            // Offered TLS falls back to none; required TLS refuses every login instead.
            qWarning() << "simserver: no TLS, the certificate could not be made:" << e.what();
            if (encryption == SimEncryption::Offered)
                encryption = SimEncryption::NotSupported;
        }
    }
    m_wire = std::make_unique<TlsWire>(encryption, std::move(identity));
}

SimSession::~SimSession()
{
    if (m_state != State::Closed)
        m_context->sessionClosed();
}

void SimSession::drop()
{
    m_socket->abort();
    close();
}

void SimSession::close()
{
    if (m_state == State::Closed)
        return;
    m_state = State::Closed;
    m_delay->stop();
    m_queue.clear();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    m_context->sessionClosed();
    emit finished(this);
}

void SimSession::onReadyRead()
{
    QByteArray packets;
    if (!m_wire->receive(m_socket->readAll(), packets)) {
        qWarning() << "simserver: TLS failed, closing session" << m_sessionId << m_wire->errorString();
        close();
        return;
    }
    if (!m_incoming.feed(packets)) {
        qWarning() << "simserver: malformed packet header, closing session" << m_sessionId;
        close();
        return;
    }
    while (m_incoming.hasMessage()) {
        tds::Message message = m_incoming.takeMessage();
        if (message.type == quint8(PacketType::Attention))
            handleAttention();
        else
            m_queue.enqueue(std::move(message));
    }
    processQueue();
}

void SimSession::processQueue()
{
    while (!m_busy && m_state != State::Closed && !m_queue.isEmpty())
        handle(m_queue.dequeue());
}

void SimSession::handle(const tds::Message& message)
{
    const auto type = PacketType(message.type);
    if (m_state == State::PreLogin) {
        if (type == PacketType::PreLogin && m_wire->inHandshake())
            handleHandshake(message.payload);
        else if (type == PacketType::PreLogin)
            handlePreLogin(message.payload);
        else if (type == PacketType::Login7)
            handleLogin(message.payload);
        else
            close();
        return;
    }
    switch (type) {
    case PacketType::SqlBatch:
        handleBatch(message.payload);
        break;
    case PacketType::Rpc:
        handleRpc(message.payload);
        break;
    case PacketType::TransactionManager: {
        TokenWriter out(m_context->instanceName());
        out.done(Done, DoneFinal, 0, 0);
        deliver(0, false, out.take());
        break;
    }
    default: {
        TokenWriter out(m_context->instanceName());
        out.error(unsupported(QStringLiteral("Message type %1").arg(message.type)));
        out.done(Done, DoneError, 0, 0);
        deliver(0, false, out.take());
        break;
    }
    }
}

void SimSession::handlePreLogin(const QByteArray& payload)
{
    const PreLogin request = parsePreLogin(payload);
    if (!request.valid) {
        close();
        return;
    }
    const std::optional<quint8> encryption = m_wire->negotiate(request.encryption);
    if (!encryption) {
        // A server that requires encryption ends a client that cannot encrypt.
        close();
        return;
    }
    const SimContext::Version v = m_context->version();
    send(preLoginResponse(v.major, v.minor, v.build, *encryption));
}

void SimSession::handleHandshake(const QByteArray& records)
{
    QByteArray reply;
    if (!m_wire->handshake(records, reply)) {
        qWarning() << "simserver: TLS handshake failed, closing session" << m_sessionId
                   << m_wire->errorString();
        close();
        return;
    }
    // The handshake's records travel as PRELOGIN packets, in clear TDS.
    if (!reply.isEmpty())
        m_socket->write(packetize(PacketType::PreLogin, reply, DefaultPacketSize, m_sessionId));
}

void SimSession::handleLogin(const QByteArray& payload)
{
    std::optional<SimLogin> login = parseLogin7(payload);
    if (!login || !m_wire->loginReceived()) {
        close();
        return;
    }
    login->sessionId = m_sessionId;
    login->encryption = m_wire->encryption();
    m_context->recordLogin(*login);
    const QString server = m_context->instanceName();
    TokenWriter out(server);
    if (!m_context->acceptsLogin(*login)) {
        out.error(
            SimMessage{LoginFailed, QStringLiteral("Login failed for user '%1'.").arg(login->userName), 14});
        out.done(Done, DoneError, 0, 0);
        send(out.take());
        m_socket->disconnectFromHost();
        return;
    }

    const quint32 version =
        login->tdsVersion >= 0x71000000 && login->tdsVersion <= Tds74 ? login->tdsVersion : Tds74;
    m_allHeaders = version >= 0x72000000;
    if (!login->database.isEmpty())
        m_database = login->database;
    const int requested = login->packetSize;

    out.envChange(EnvChange::Database, m_database, QString());
    out.info(SimMessage{5701, QStringLiteral("Changed database context to '%1'.").arg(m_database), 0});
    out.collationChange(defaultCollation());
    out.envChange(EnvChange::Language, QStringLiteral("us_english"), QString());
    out.info(SimMessage{5703, QStringLiteral("Changed language setting to us_english."), 0});
    const SimContext::Version v = m_context->version();
    out.loginAck(QStringLiteral("Microsoft SQL Server"), version, v.major, v.minor, v.build);
    const int negotiated =
        requested == 0 ? DefaultPacketSize : std::clamp(requested, MinPacketSize, MaxPacketSize);
    out.envChange(EnvChange::PacketSize, QString::number(negotiated), QString::number(m_packetSize));
    out.done(Done, DoneFinal, 0, 0);
    send(out.take());
    m_packetSize = negotiated;
    m_state = State::Ready;
}

SimResponse SimSession::ask(SimRequest request)
{
    request.sessionId = m_sessionId;
    m_context->recordRequest(request);
    return m_context->respond(request);
}

void SimSession::writeBody(TokenWriter& out, const SimResponse& response, DoneToken setToken,
                           bool lastIsFinal)
{
    if (!response.database.isEmpty()) {
        out.envChange(EnvChange::Database, response.database, m_database);
        out.info(
            SimMessage{5701, QStringLiteral("Changed database context to '%1'.").arg(response.database), 0});
        m_database = response.database;
    }
    for (const SimMessage& info : response.infos)
        out.info(info);
    for (qsizetype i = 0; i < response.resultSets.size(); ++i) {
        const SimResultSet& set = response.resultSets.at(i);
        out.columnMetadata(set.columns);
        for (const QVariantList& row : set.rows)
            out.row(set.columns, row);
        const bool last = i + 1 == response.resultSets.size();
        const quint16 more = last && lastIsFinal && !response.error ? DoneFinal : DoneMore;
        out.done(setToken, DoneCount | more, SelectCommand, quint64(set.rows.size()));
    }
    if (response.error)
        out.error(*response.error);
}

void SimSession::handleBatch(const QByteArray& payload)
{
    const std::optional<QString> text = parseSqlBatch(payload, m_allHeaders);
    if (!text) {
        close();
        return;
    }
    SimRequest request;
    request.kind = SimRequest::Kind::Batch;
    request.text = *text;
    const SimResponse response = ask(request);
    TokenWriter out(m_context->instanceName());
    writeBody(out, response, Done, true);
    if (response.error)
        out.done(Done, DoneError, 0, 0);
    else if (response.resultSets.isEmpty())
        out.done(Done, DoneFinal, 0, 0);
    deliver(response.delayMs, response.dropConnection, out.take());
}

SimRequest SimSession::statementRequest(const RpcCall& call, const QString& text, const QString& declaration,
                                        qsizetype firstArgument) const
{
    SimRequest request;
    request.kind = SimRequest::Kind::Rpc;
    request.procedure = call.name;
    request.text = text;
    const QStringList declared = declaredParameterNames(declaration);
    for (qsizetype i = firstArgument; i < call.parameters.size(); ++i) {
        const RpcParameter& p = call.parameters.at(i);
        const qsizetype position = i - firstArgument;
        const QString name = p.name.isEmpty() && position < declared.size() ? declared.at(position) : p.name;
        request.parameters.append(SimParameter{name, p.value, p.output});
    }
    return request;
}

SimSession::CallOutcome SimSession::runCall(const RpcCall& call)
{
    CallOutcome outcome;
    const QList<RpcParameter>& p = call.parameters;
    auto text = [&p](qsizetype i) { return i < p.size() ? p.at(i).value.toString() : QString(); };
    const QString key = ScriptedResponder::procedureKey(call.name);

    if (call.procId == SpExecuteSql || key == u"sp_executesql") {
        outcome.response = ask(statementRequest(call, text(0), text(1), 2));
    } else if (call.procId == SpPrepare || call.procId == SpPrepExec || key == u"sp_prepare" ||
               key == u"sp_prepexec") {
        const bool execute = call.procId == SpPrepExec || key == u"sp_prepexec";
        const qint32 handle = m_nextHandle++;
        m_prepared.insert(handle, Prepared{text(1), text(2)});
        outcome.returnsHandle = true;
        outcome.handle = handle;
        outcome.handleName = p.isEmpty() ? QString() : p.first().name;
        SimRequest request = statementRequest(call, text(2), text(1), execute ? 3 : p.size());
        outcome.response = execute ? ask(request) : (m_context->recordRequest(request), SimResponse::empty());
    } else if (call.procId == SpExecute || key == u"sp_execute") {
        const qint32 handle = p.isEmpty() ? 0 : p.first().value.toInt();
        if (!m_prepared.contains(handle)) {
            outcome.response = SimResponse::failure(
                PreparedHandleMissing,
                QStringLiteral("Could not find prepared statement with handle %1.").arg(handle));
        } else {
            const Prepared& prepared = m_prepared.value(handle);
            outcome.response = ask(statementRequest(call, prepared.statement, prepared.declaration, 1));
        }
    } else if (call.procId == SpUnprepare || key == u"sp_unprepare") {
        m_prepared.remove(p.isEmpty() ? 0 : p.first().value.toInt());
        SimRequest request = statementRequest(call, QString(), QString(), 0);
        m_context->recordRequest(request);
    } else if (key.startsWith(u"sp_cursor")) {
        outcome.response.error = unsupported(QStringLiteral("The server cursor call %1").arg(call.name));
        m_context->recordRequest(statementRequest(call, QString(), QString(), 0));
    } else {
        outcome.response = ask(statementRequest(call, QString(), QString(), 0));
    }
    return outcome;
}

void SimSession::handleRpc(const QByteArray& payload)
{
    const std::optional<QList<RpcCall>> calls = parseRpc(payload, m_allHeaders);
    if (!calls || calls->isEmpty()) {
        close();
        return;
    }
    TokenWriter out(m_context->instanceName());
    int delay = 0;
    bool drop = false;
    for (qsizetype i = 0; i < calls->size(); ++i) {
        const CallOutcome outcome = runCall(calls->at(i));
        const SimResponse& response = outcome.response;
        delay = std::max(delay, response.delayMs);
        drop = drop || response.dropConnection;
        writeBody(out, response, DoneInProc, false);
        if (!response.error)
            out.returnStatus(response.returnStatus);
        if (outcome.returnsHandle)
            out.returnValueInt(0, outcome.handleName, outcome.handle);
        const quint16 more = i + 1 < calls->size() ? DoneMore : DoneFinal;
        out.done(DoneProc, quint16((response.error ? DoneError : 0) | more), 0, 0);
    }
    deliver(delay, drop, out.take());
}

void SimSession::handleAttention()
{
    if (m_busy) {
        m_delay->stop();
        m_busy = false;
        m_pendingPayload.clear();
        m_pendingDrop = false;
    }
    TokenWriter out(m_context->instanceName());
    out.done(Done, DoneAttention, 0, 0);
    send(out.take());
}

void SimSession::deliver(int delayMs, bool drop, const QByteArray& payload)
{
    if (delayMs <= 0) {
        emitAnswer(drop, payload);
        return;
    }
    m_pendingPayload = payload;
    m_pendingDrop = drop;
    m_busy = true;
    m_delay->start(delayMs);
}

void SimSession::flushPending()
{
    if (!m_busy)
        return;
    m_busy = false;
    emitAnswer(std::exchange(m_pendingDrop, false), std::exchange(m_pendingPayload, QByteArray()));
    processQueue();
}

void SimSession::emitAnswer(bool drop, const QByteArray& payload)
{
    if (drop)
        this->drop();
    else
        send(payload);
}

void SimSession::send(const QByteArray& payload)
{
    if (m_state == State::Closed)
        return;
    m_socket->write(
        m_wire->transmit(packetize(PacketType::TabularResult, payload, m_packetSize, m_sessionId)));
}
