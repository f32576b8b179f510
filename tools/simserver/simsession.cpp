/*
 * Serves one client connection on the server's thread, from PRELOGIN and an optional TLS handshake
 * through LOGIN7 to batches, procedure calls and attentions. Incoming bytes pass through the
 * TlsWire and the MessageAssembler, and each complete message is queued; processQueue hands them
 * to handle one at a time. Batches and calls first have their state-changing statements applied
 * and checked against the session and the shared SimContext, then are recorded and answered by the
 * context, written as tokens and sent, possibly after a delay. While a delayed answer is held,
 * m_busy stops the queue, and only an attention at its head may cancel that answer.
 */
#include "simserver/simsession.h"

#include "simserver/loginparser.h"

#include <QDebug>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

using namespace tds;

namespace {

// Current-command value stamped on the DONE token that follows each result set in writeBody.
constexpr quint16 SelectCommand = 0xC1;
constexpr int LoginFailed = 18456;
// Returned by sp_execute for a handle that m_prepared does not hold.
constexpr int PreparedHandleMissing = 8179;

// Severity-16 error for requests the session does not model, such as unknown message types and
// server cursor calls.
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
    // Reparented so that the socket is deleted together with the session.
    m_socket->setParent(this);
    m_delay->setSingleShot(true);
    connect(m_delay, &QTimer::timeout, this, &SimSession::flushPending);
    connect(m_socket, &QTcpSocket::readyRead, this, &SimSession::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &SimSession::close);
    // Balanced by exactly one sessionClosed: from close(), or from the destructor when close()
    // never ran.
    m_context->sessionOpened();
    SimEncryption encryption = m_context->encryption();
    std::shared_ptr<const TlsIdentity> identity;
    // A certificate is asked for only when TLS can be negotiated at all.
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
    // The wire gets the possibly downgraded mode, so PRELOGIN later offers only what this session
    // can actually do.
    m_wire = std::make_unique<TlsWire>(encryption, std::move(identity));
}

SimSession::~SimSession()
{
    if (m_state != State::Closed)
        m_context->sessionClosed();
}

// abort() discards anything still unwritten, unlike disconnectFromHost used for refusals.
void SimSession::drop()
{
    m_socket->abort();
    close();
}

void SimSession::close()
{
    if (m_state == State::Closed)
        return;
    // Set before abort() so that a disconnected signal arriving during abort finds the session
    // already closed and returns at the guard.
    m_state = State::Closed;
    // No held-back answer or queued request may be processed once the session is closed.
    m_delay->stop();
    m_queue.clear();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    m_context->sessionClosed();
    Q_EMIT finished(this);
}

void SimSession::onReadyRead()
{
    QByteArray packets;
    // TLS records are unwrapped first; whatever comes out is plain TDS packets for the assembler.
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
    while (m_incoming.hasMessage())
        m_queue.enqueue(m_incoming.takeMessage());
    // Runs even while an answer is held back; processQueue then returns at once unless an
    // attention is at the head.
    processQueue();
}

void SimSession::processQueue()
{
    // Requests are answered in turn. An attention takes its turn too, so that it is
    // acknowledged after the answer of the request before it; only an answer being held
    // back is cancelled at once, and the acknowledgement then comes instead of it.
    while (m_state != State::Closed && !m_queue.isEmpty()) {
        if (m_busy) {
            // A held request at the head also blocks any attention queued behind it until
            // flushPending resumes the queue.
            if (m_queue.head().type != quint8(PacketType::Attention))
                return;
            m_queue.dequeue();
            handleAttention();
            continue;
        }
        handle(m_queue.dequeue());
    }
}

void SimSession::handle(const tds::Message& message)
{
    const auto type = PacketType(message.type);
    // Before login, a PRELOGIN packet carries TLS handshake records while the wire is handshaking
    // and the PRELOGIN request otherwise; any other type ends the connection.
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
    case PacketType::Attention:
        handleAttention();
        break;
    case PacketType::SqlBatch:
        handleBatch(message.payload);
        break;
    case PacketType::Rpc:
        handleRpc(message.payload);
        break;
    // Transaction manager requests are acknowledged with a final DONE and change nothing.
    case PacketType::TransactionManager: {
        TokenWriter out = writer();
        out.done(Done, DoneFinal, 0, 0);
        deliver(0, false, out.take());
        break;
    }
    default: {
        TokenWriter out = writer();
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
    // Maps the client's encryption choice onto this session's mode; nullopt when the two cannot
    // agree.
    const std::optional<quint8> encryption = m_wire->negotiate(request.encryption);
    if (!encryption) {
        // A server that requires encryption ends a client that cannot encrypt.
        close();
        return;
    }
    const SimContext::Version v = m_context->version();
    send(preLoginResponse(v.major, v.minor, v.build, *encryption));
}

// Handshake records are already TLS, so the reply is written straight to the socket rather than
// through send(), which would pass it through the wire again.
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
    // The wire may refuse a login, for example when required TLS was never set up; the connection
    // then just closes.
    std::optional<SimLogin> login = parseLogin7(payload);
    if (!login || !m_wire->loginReceived()) {
        close();
        return;
    }
    login->sessionId = m_sessionId;
    login->encryption = m_wire->encryption();
    // Recorded before any check, so refused logins appear in logins() too.
    m_context->recordLogin(*login);
    const SimContext::Version v = m_context->version();
    // Each release speaks up to its own TDS version: 2005 7.2, 2008 and 2008 R2 7.3.
    const quint32 serverTds = v.major <= 9 ? 0x72090002 : v.major == 10 ? 0x730B0003 : Tds74;
    m_tdsVersion = std::min(login->tdsVersion, serverTds);
    TokenWriter out = writer();
    // Each refusal answers with an error and DONE, then disconnectFromHost lets that answer flush;
    // the state stays PreLogin until the disconnected signal closes the session.
    auto refuse = [&](const SimMessage& message) {
        out.error(message);
        out.done(Done, DoneError, 0, 0);
        send(out.take());
        m_socket->disconnectFromHost();
    };
    // Any version below 0x72000000, that is before TDS 7.2, is refused.
    if (login->tdsVersion < 0x72000000) {
        // Older clients would need text, ntext and image in place of the MAX types and
        // 4-byte row counts throughout; they are refused plainly instead.
        refuse(SimMessage{18456,
                          QStringLiteral("Login failed for user '%1'. The client asked for TDS version %2; "
                                         "this server speaks TDS 7.2 and later.")
                              .arg(login->userName)
                              .arg(login->tdsVersion, 8, 16, QLatin1Char('0')),
                          14});
        return;
    }
    // Set during the refusal window that restart() opens.
    if (m_context->isStarting()) {
        refuse(
            SimMessage{18401,
                       QStringLiteral("Login failed for user '%1'. Reason: Server is in script upgrade mode. "
                                      "Only administrator can connect at this time.")
                           .arg(login->userName),
                       14});
        return;
    }
    if (!m_context->acceptsLogin(*login)) {
        refuse(
            SimMessage{LoginFailed, QStringLiteral("Login failed for user '%1'.").arg(login->userName), 14});
        return;
    }
    if (!login->database.isEmpty()) {
        const std::optional<SimDatabase> db = m_context->database(login->database);
        if (!db || !db->online) {
            // Error 4060 is written first, so the client gets it together with the 18456 that
            // refuse adds, in one answer.
            out.error(
                SimMessage{4060,
                           QStringLiteral("Cannot open database \"%1\" requested by the login. The login "
                                          "failed.")
                               .arg(login->database),
                           11});
            refuse(SimMessage{LoginFailed, QStringLiteral("Login failed for user '%1'.").arg(login->userName),
                              14});
            return;
        }
        // Keeps the name as the context spells it, not as the client wrote it.
        m_database = db->name;
    }
    m_allHeaders = m_tdsVersion >= 0x72000000;
    const int requested = login->packetSize;

    // The answer sequence is database, collation, language, LOGINACK, then packet size and a final
    // DONE.
    out.envChange(EnvChange::Database, m_database, QString());
    out.info(SimMessage{5701, QStringLiteral("Changed database context to '%1'.").arg(m_database), 0});
    out.collationChange(defaultCollation());
    out.envChange(EnvChange::Language, QStringLiteral("us_english"), QString());
    out.info(SimMessage{5703, QStringLiteral("Changed language setting to us_english."), 0});
    out.loginAck(QStringLiteral("Microsoft SQL Server"), m_tdsVersion, v.major, v.minor, v.build);
    // 0 means the default; other requests are raised to MinPacketSize or lowered to MaxPacketSize.
    // The ENVCHANGE reports the new size with the old m_packetSize as the previous one.
    const int negotiated =
        requested == 0 ? DefaultPacketSize : std::clamp(requested, MinPacketSize, MaxPacketSize);
    out.envChange(EnvChange::PacketSize, QString::number(negotiated), QString::number(m_packetSize));
    out.done(Done, DoneFinal, 0, 0);
    send(out.take());
    // Updated only after send, so the login answer itself is still split with the old packet size.
    m_packetSize = negotiated;
    m_state = State::Ready;
}

TokenWriter SimSession::writer() const
{
    // Messages name the instance as their server; row counts are written wide for TDS 7.2 and
    // later.
    TokenWriter out(m_context->instanceName());
    out.setWideRowCounts(m_tdsVersion >= 0x72000000);
    return out;
}

// Steps run in text order; the first refusal stops the loop, and the steps before it keep their
// effect. Temporary tables and modules change the session and instance directly even when options
// and database are a private copy.
std::optional<SimMessage> SimSession::applySteps(const BatchScan& scan, SessionOptions& options,
                                                 QString& database, TokenWriter* out)
{
    for (const BatchStep& step : scan.steps) {
        switch (step.kind) {
        case BatchStep::Kind::Use: {
            const std::optional<SimDatabase> db = m_context->database(step.name);
            if (!db)
                return SimMessage{911,
                                  QStringLiteral("Database '%1' does not exist. Make sure that the name is "
                                                 "entered correctly.")
                                      .arg(step.name)};
            if (!db->online)
                return SimMessage{
                    942,
                    QStringLiteral("Database '%1' cannot be opened because it is offline.").arg(db->name),
                    14};
            // out is null for statements run in their own scope, whose database switch ends with
            // them and is not reported.
            if (out) {
                out->envChange(EnvChange::Database, db->name, database);
                out->info(
                    SimMessage{5701, QStringLiteral("Changed database context to '%1'.").arg(db->name), 0});
            }
            database = db->name;
            break;
        }
        case BatchStep::Kind::SetIsolation:
            options.isolation = step.isolation;
            break;
        case BatchStep::Kind::SetNoCount:
            options.noCount = step.flag;
            break;
        case BatchStep::Kind::SetLockTimeout:
            options.lockTimeoutMs = step.number;
            break;
        case BatchStep::Kind::SetDeadlockPriority:
            options.deadlockPriority = step.number;
            break;
        case BatchStep::Kind::ReadPast:
            // Checks the options as they stand at this point of the text, so a SET TRANSACTION
            // ISOLATION LEVEL earlier in the same batch counts.
            if (!options.allowsReadPast())
                return SimMessage{650, QStringLiteral("You can only specify the READPAST lock in the READ "
                                                      "COMMITTED or REPEATABLE READ isolation levels.")};
            break;
        case BatchStep::Kind::Execute:
            if (auto error = checkProcedure(step.name, database))
                return error;
            break;
        case BatchStep::Kind::CreateModule: {
            const ObjectName name = parseObjectName(step.name);
            // An unqualified name goes to the current database, which an earlier USE in the same
            // text may already have changed.
            const QString where = name.database.isEmpty() ? database : name.database;
            if (!m_context->createModule(where, SimContext::Module{name.object, step.temps}, step.flag))
                return SimMessage{2714,
                                  QStringLiteral("There is already an object named '%1' in the database.")
                                      .arg(name.object)};
            break;
        }
        case BatchStep::Kind::DropModule: {
            const ObjectName name = parseObjectName(step.name);
            m_context->dropModule(name.database.isEmpty() ? database : name.database, name.object);
            break;
        }
        case BatchStep::Kind::CreateTempTable:
            // Kept lower case so that checkProcedure's lookup ignores case.
            m_tempTables.insert(step.name.toLower());
            break;
        case BatchStep::Kind::DropTempTable:
            m_tempTables.remove(step.name.toLower());
            break;
        }
    }
    return std::nullopt;
}

std::optional<SimMessage> SimSession::checkProcedure(const QString& written, const QString& database) const
{
    const ObjectName name = parseObjectName(written);
    // Empty names, system and temporary procedures, and procedures a scripted rule answers are
    // never checked.
    if (name.object.isEmpty() || name.isSystemProcedure() || name.isTemporary() ||
        m_context->script().answersProcedure(written))
        return std::nullopt;
    const std::optional<SimContext::Module> module =
        m_context->module(name.database.isEmpty() ? database : name.database, name.object);
    if (!module)
        return SimMessage{2812, QStringLiteral("Could not find stored procedure '%1'.").arg(written)};
    // A module that lists #work while this session has not created #work fails with 208, naming
    // the module as its procedure.
    for (const QString& temp : module->temps) {
        if (!m_tempTables.contains(temp.toLower())) {
            SimMessage error{208, QStringLiteral("Invalid object name '%1'.").arg(temp)};
            error.procedure = module->name;
            return error;
        }
    }
    return std::nullopt;
}

SimResponse SimSession::ask(SimRequest request, const BatchScan& scan,
                            const std::optional<SimMessage>& refused)
{
    request.sessionId = m_sessionId;
    // Recorded before the refusal is looked at, so refused requests also appear in requests().
    m_context->recordRequest(request);
    if (refused)
        return m_context->respondWithError(*refused);
    return m_context->respond(request, scan.onlySessionStatements);
}

void SimSession::writeBody(TokenWriter& out, const SimResponse& response, DoneToken setToken,
                           bool lastIsFinal, bool noCount)
{
    // A database change reported by the responder is announced only when it differs from the
    // current one, ignoring case.
    if (!response.database.isEmpty() && response.database.compare(m_database, Qt::CaseInsensitive) != 0) {
        out.envChange(EnvChange::Database, response.database, m_database);
        out.info(
            SimMessage{5701, QStringLiteral("Changed database context to '%1'.").arg(response.database), 0});
        m_database = response.database;
    }
    for (const SimMessage& info : response.infos)
        out.info(info);
    const qsizetype sets = response.resultSets.size();
    // The error goes before set errorAfterSets, clamped to the set count; a negative value puts it
    // after every set. With two sets and -1: set 0 gets DONE MORE, set 1 DONE MORE because the
    // error follows, then the error, and the caller adds the closing DONE.
    const qsizetype errorAt =
        response.errorAfterSets < 0 ? sets : std::min<qsizetype>(response.errorAfterSets, sets);
    const bool fatal = response.error && response.error->severity >= 20;
    // Under NOCOUNT ON a DONE carries no row count.
    const quint16 count = noCount ? 0 : DoneCount;
    for (qsizetype i = 0; i <= sets; ++i) {
        if (i == errorAt && response.error) {
            out.error(*response.error);
            // A fatal error ends the body at once; the caller writes the server-error DONE.
            if (fatal)
                return;
            // An error before a set gets its own DONE to separate it from that set; one after the
            // last set leaves its DONE to the caller.
            if (i < sets)
                out.done(setToken, DoneError | DoneMore, SelectCommand, 0);
        }
        if (i == sets)
            break;
        const SimResultSet& set = response.resultSets.at(i);
        out.columnMetadata(set.columns);
        for (const QVariantList& row : set.rows)
            out.row(set.columns, row);
        const bool last = i + 1 == sets;
        const bool errorFollows = response.error && errorAt > i;
        // Only the last set, with nothing after it, ends the answer, and only when the caller
        // asked for that.
        const quint16 more = last && lastIsFinal && !errorFollows ? DoneFinal : DoneMore;
        out.done(setToken, quint16(count | more), SelectCommand, quint64(set.rows.size()));
    }
}

void SimSession::handleBatch(const QByteArray& payload)
{
    const std::optional<QString> text = parseSqlBatch(payload, m_allHeaders);
    if (!text) {
        close();
        return;
    }
    TokenWriter out = writer();
    const BatchScan scan = scanBatch(*text);
    // Applied to the session's own options and database, so SET and USE persist after the batch,
    // even when a later statement is refused.
    const std::optional<SimMessage> refused = applySteps(scan, m_options, m_database, &out);
    SimRequest request;
    request.kind = SimRequest::Kind::Batch;
    request.text = *text;
    request.database = m_database;
    request.options = m_options;
    const SimResponse response = ask(request, scan, refused);
    writeBody(out, response, Done, true, m_options.noCount);
    const bool fatal = response.error && response.error->severity >= 20;
    // writeBody has ended the answer already when an error came before the last set or the last
    // set took DoneFinal. Otherwise the closing DONE is added here: server error, plain error
    // after every set (errorAfterSets -1, or 0 with no sets), or final for no sets and no error.
    if (fatal)
        out.done(Done, DoneError | DoneServerError, 0, 0);
    else if (response.error && response.errorAfterSets < 0)
        out.done(Done, DoneError, 0, 0);
    else if (response.error && response.errorAfterSets >= response.resultSets.size())
        out.done(Done, DoneError, 0, 0);
    else if (response.resultSets.isEmpty())
        out.done(Done, DoneFinal, 0, 0);
    // fatal makes the answer close the connection once it has been sent.
    deliver(response.delayMs, response.dropConnection, out.take(), fatal);
}

// Arguments start at firstArgument; an unnamed one takes the declared name at its position.
// sp_executesql with a statement, the declaration "@a int, @b int", 5 and 6 from index 2 gets the
// first declared name for 5 and the second for 6.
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
    // A missing parameter reads as an empty string.
    auto text = [&p](qsizetype i) { return i < p.size() ? p.at(i).value.toString() : QString(); };
    const QString key = ScriptedResponder::procedureKey(call.name);

    // A statement sent through sp_executesql or a prepared handle runs in a scope of its
    // own: its SET options and USE end with it.
    auto runStatement = [this, &outcome](SimRequest request) {
        const BatchScan scan = scanBatch(request.text);
        SessionOptions options = m_options;
        QString database = m_database;
        const std::optional<SimMessage> refused = applySteps(scan, options, database, nullptr);
        request.database = database;
        request.options = options;
        outcome.noCount = options.noCount;
        return ask(request, scan, refused);
    };
    // The default for calls not run through runStatement; runStatement replaces it with the
    // scope's own setting.
    outcome.noCount = m_options.noCount;

    // Statement in parameter 0, declaration in 1, arguments from 2.
    if (call.procId == SpExecuteSql || key == u"sp_executesql") {
        outcome.response = runStatement(statementRequest(call, text(0), text(1), 2));
    } else if (call.procId == SpPrepare || call.procId == SpPrepExec || key == u"sp_prepare" ||
               key == u"sp_prepexec") {
        const bool execute = call.procId == SpPrepExec || key == u"sp_prepexec";
        // Handles count from 1 per session, and one is taken even for sp_prepare alone.
        const qint32 handle = m_nextHandle++;
        m_prepared.insert(handle, Prepared{text(1), text(2)});
        outcome.returnsHandle = true;
        outcome.handle = handle;
        outcome.handleName = p.isEmpty() ? QString() : p.first().name;
        // sp_prepare records no arguments; sp_prepexec takes them from parameter 3 after handle,
        // declaration and statement.
        SimRequest request = statementRequest(call, text(2), text(1), execute ? 3 : p.size());
        if (execute) {
            outcome.response = runStatement(request);
        } else {
            // sp_prepare only records the request; its empty response writes no tokens.
            request.sessionId = m_sessionId;
            m_context->recordRequest(request);
        }
    } else if (call.procId == SpExecute || key == u"sp_execute") {
        // Without parameters the handle is 0, which is never issued, so the call fails with 8179.
        const qint32 handle = p.isEmpty() ? 0 : p.first().value.toInt();
        if (!m_prepared.contains(handle)) {
            outcome.response = SimResponse::failure(
                PreparedHandleMissing,
                QStringLiteral("Could not find prepared statement with handle %1.").arg(handle));
        } else {
            const Prepared& prepared = m_prepared.value(handle);
            outcome.response =
                runStatement(statementRequest(call, prepared.statement, prepared.declaration, 1));
        }
    } else if (call.procId == SpUnprepare || key == u"sp_unprepare") {
        // Unpreparing an unknown handle is silent, and nothing is answered beyond the DONEPROC.
        m_prepared.remove(p.isEmpty() ? 0 : p.first().value.toInt());
        SimRequest request = statementRequest(call, QString(), QString(), 0);
        m_context->recordRequest(request);
    } else if (key.startsWith(u"sp_cursor")) {
        outcome.response.error = unsupported(QStringLiteral("The server cursor call %1").arg(call.name));
        m_context->recordRequest(statementRequest(call, QString(), QString(), 0));
    } else {
        SimRequest request = statementRequest(call, QString(), QString(), 0);
        request.database = m_database;
        request.options = m_options;
        const std::optional<SimMessage> refused = checkProcedure(call.name, m_database);
        // A 208 refusal means the procedure was found, so it still reports a return status; only
        // 2812 means it never ran.
        outcome.ran = !refused || refused->number != 2812;
        outcome.response = ask(request, BatchScan{}, refused);
        // An error raised inside a procedure names it.
        if (outcome.ran && outcome.response.error && outcome.response.error->procedure.isEmpty())
            outcome.response.error->procedure = parseObjectName(call.name).object;
    }
    return outcome;
}

void SimSession::handleRpc(const QByteArray& payload)
{
    // One RPC message may hold several calls; each gets its own DONEPROC, and the whole answer is
    // sent at once.
    const std::optional<QList<RpcCall>> calls = parseRpc(payload, m_allHeaders);
    if (!calls || calls->isEmpty()) {
        close();
        return;
    }
    TokenWriter out = writer();
    int delay = 0;
    bool drop = false;
    bool fatal = false;
    for (qsizetype i = 0; i < calls->size() && !fatal; ++i) {
        const CallOutcome outcome = runCall(calls->at(i));
        const SimResponse& response = outcome.response;
        // The longest delay of any call holds back the whole answer, and any call asking for a
        // drop drops it.
        delay = std::max(delay, response.delayMs);
        drop = drop || response.dropConnection;
        writeBody(out, response, DoneInProc, false, outcome.noCount);
        fatal = response.error && response.error->severity >= 20;
        if (fatal) {
            out.done(DoneProc, DoneError | DoneServerError, 0, 0);
            break;
        }
        // A procedure that ran reports its return status, after its error if it failed.
        if (outcome.ran)
            out.returnStatus(response.error && response.returnStatus == 0 ? -6 : response.returnStatus);
        if (outcome.returnsHandle)
            out.returnValueInt(0, outcome.handleName, outcome.handle);
        const quint16 more = i + 1 < calls->size() ? DoneMore : DoneFinal;
        out.done(DoneProc, quint16((response.error ? DoneError : 0) | more), 0, 0);
    }
    deliver(delay, drop, out.take(), fatal);
}

void SimSession::handleAttention()
{
    // Cancels a held-back answer so that the acknowledgement replaces it; an answer already sent
    // is just followed by the acknowledgement.
    if (m_busy) {
        m_delay->stop();
        m_busy = false;
        m_pendingPayload.clear();
        m_pendingDrop = false;
        m_pendingClose = false;
    }
    TokenWriter out = writer();
    out.done(Done, DoneAttention, 0, 0);
    send(out.take());
}

void SimSession::deliver(int delayMs, bool drop, const QByteArray& payload, bool closeAfter)
{
    // Zero or negative delays answer at once; otherwise the answer waits on the timer and m_busy
    // holds the queue.
    if (delayMs <= 0) {
        emitAnswer(drop, payload, closeAfter);
        return;
    }
    m_pendingPayload = payload;
    m_pendingDrop = drop;
    m_pendingClose = closeAfter;
    m_busy = true;
    m_delay->start(delayMs);
}

void SimSession::flushPending()
{
    // An attention may already have cancelled the held answer.
    if (!m_busy)
        return;
    m_busy = false;
    // The pending state is cleared before sending so that emitAnswer and the resumed queue see
    // none of it.
    emitAnswer(std::exchange(m_pendingDrop, false), std::exchange(m_pendingPayload, QByteArray()),
               std::exchange(m_pendingClose, false));
    processQueue();
}

void SimSession::emitAnswer(bool drop, const QByteArray& payload, bool closeAfter)
{
    // A drop discards the payload; the client sees the connection end without an answer.
    if (drop) {
        this->drop();
        return;
    }
    send(payload);
    // A class 20 error ends the connection once it has been sent.
    if (closeAfter && m_state != State::Closed) {
        // Requests already queued go unanswered; the session closes when the socket reports the
        // disconnect.
        m_queue.clear();
        m_socket->disconnectFromHost();
    }
}

void SimSession::send(const QByteArray& payload)
{
    // Anything written after close is discarded.
    if (m_state == State::Closed)
        return;
    // Split into packets of the negotiated size, then passed through the wire, which encrypts them
    // when TLS is in use.
    m_socket->write(
        m_wire->transmit(packetize(PacketType::TabularResult, payload, m_packetSize, m_sessionId)));
}
