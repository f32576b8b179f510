/*
 * Checks, token by token, where the simulated server places errors, attention acknowledgements and
 * DONE row counts, and which TDS version its LOGINACK announces. `init` builds a fresh SimServer
 * for each test, with answers keyed on "-- tolvane:<marker>" batches and on text containing "FROM
 * held"; `cleanup` destroys it. Most tests log in with RawTdsClient and compare the decoded token
 * types and DONE status bits, using `typesOf`, `firstOf` and the Done* masks. The others use
 * `openClient` over QODBC to see what the driver reports. Faults are switched on with
 * `FaultConsole::apply` before the client sends its batch.
 */
#include "odbcclient.h"
#include "rawtdsclient.h"
#include "simserver/faultconsole.h"
#include "simserver/simserver.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTest>
#include <sql.h>
#include <sqlext.h>

// Where on the wire the simulated server puts errors, cancel acknowledgements and row
// counts, and which TDS version it speaks: token by token with a bare client, and through
// the real client stack (QODBC, unixODBC, FreeTDS) for what a driver makes of it.
class TestSimWire final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void attentionIsAcknowledgedAfterTheAnswerItFollows();
    void attentionReplacesAHeldAnswer();
    void cancelledRequestsRowsNeverReachTheNext();
    void errorAfterSomeResultSetsLetsTheBatchGoOn();
    void faultClassesAreSqlServers_data();
    void faultClassesAreSqlServers();
    void fatalErrorClosesTheConnection();
    void procedureErrorNamesItAndReturnStatusFollows();
    void noCountClearsTheDoneCount();
    void releaseChoosesTheTdsVersion_data();
    void releaseChoosesTheTdsVersion();
    void tds71LoginIsRefusedCleanly();
    void notNullColumnsTravelAsFixedTypes();

private:
    QList<RawToken> login(RawTdsClient& client);

    std::unique_ptr<SimServer> m_server;
};

namespace {

// Builds one integer column with one row per value; for example, ("b", {2, 2}) gives two rows,
// each holding 2.
SimResultSet intSet(const QString& column, QList<qint64> values)
{
    SimResultSet set{{SimColumn::integer(column)}, {}};
    for (qint64 v : values)
        set.rows.append(QVariantList{v});
    return set;
}

QList<quint8> typesOf(const QList<RawToken>& tokens)
{
    QList<quint8> types;
    for (const RawToken& t : tokens)
        types.append(t.type);
    return types;
}

// Returns a pointer into `tokens`, valid only while that list lives, or nullptr when no token of
// that type is present.
const RawToken* firstOf(const QList<RawToken>& tokens, quint8 type)
{
    for (const RawToken& t : tokens) {
        if (t.type == type)
            return &t;
    }
    return nullptr;
}

// DONE status bits from MS-TDS: DONE_MORE, DONE_ERROR, DONE_COUNT, DONE_ATTN and DONE_SRVERROR.
constexpr quint16 DoneMore = 0x01;
constexpr quint16 DoneError = 0x02;
constexpr quint16 DoneCount = 0x10;
constexpr quint16 DoneAttention = 0x20;
constexpr quint16 DoneServerError = 0x100;

} // namespace

void TestSimWire::init()
{
    // A fresh server for each test keeps faults, scripts and server versions from carrying over to
    // the next test.
    m_server = std::make_unique<SimServer>();
    m_server->script().onMarker(QStringLiteral("first"), SimResponse::result(intSet("first_col", {1, 2})));
    m_server->script().onMarker(QStringLiteral("second"), SimResponse::result(intSet("second_col", {3})));
    m_server->script().onMarker(QStringLiteral("held"),
                                SimResponse::result(intSet("held_col", {9})).delayed(60000));
    // "held" is reachable both by marker (for the raw client) and by text (for QODBC, whose query
    // text cannot hold the marker); both hold their answer for 60 s.
    m_server->script().onText([](const QString& text) { return text.contains(u"FROM held"); },
                              SimResponse::result(intSet("held_col", {9})).delayed(60000));
    // Three result sets with 1, 2 and 3 rows, used for multi-set batches and for faults placed
    // between sets.
    m_server->script().onMarker(
        QStringLiteral("three"),
        SimResponse::results({intSet("a", {1}), intSet("b", {2, 2}), intSet("c", {3, 3, 3})}));
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
}

void TestSimWire::cleanup()
{
    m_server.reset();
}

QList<RawToken> TestSimWire::login(RawTdsClient& client)
{
    // An empty list on a failed connect makes the caller's LoginAck check fail.
    if (!client.connectTo(m_server->port()))
        return {};
    return client.login();
}

void TestSimWire::attentionIsAcknowledgedAfterTheAnswerItFollows()
{
    RawTdsClient client;
    QVERIFY(firstOf(login(client), RawToken::LoginAck));
    // The batch and the cancel leave in one write, so they arrive together.
    client.writeRaw(
        RawTdsClient::packet(tds::PacketType::SqlBatch, RawTdsClient::batchPayload("-- tolvane:first")) +
        RawTdsClient::packet(tds::PacketType::Attention, QByteArray()));
    // Two reads are taken and joined, and the checks below look at the combined token list.
    QList<RawToken> tokens = client.readMessage();
    tokens += client.readMessage();
    QVERIFY(!client.parseFailed);
    QVERIFY2(!tokens.isEmpty(), "no answer");
    // The answer, whole, then the acknowledgement as the very last token.
    QCOMPARE(tokens.first().type, RawToken::ColMetadata);
    QCOMPARE(tokens.last().type, RawToken::Done);
    QVERIFY(tokens.last().status & DoneAttention);
    // Every token but the last must not be an attention DONE, so the acknowledgement can only come
    // at the very end.
    for (qsizetype i = 0; i + 1 < tokens.size(); ++i)
        QVERIFY2(!(tokens[i].isDone() && (tokens[i].status & DoneAttention)), "acknowledged too early");

    // After the acknowledgement, the next batch gets its own answer and not leftovers from the
    // cancelled one.
    client.write(tds::PacketType::SqlBatch, RawTdsClient::batchPayload("-- tolvane:second"));
    const QList<RawToken> next = client.readMessage();
    QVERIFY(!next.isEmpty());
    QCOMPARE(next.first().columns, QStringList{"second_col"});
}

void TestSimWire::attentionReplacesAHeldAnswer()
{
    RawTdsClient client;
    QVERIFY(firstOf(login(client), RawToken::LoginAck));
    client.writeRaw(
        RawTdsClient::packet(tds::PacketType::SqlBatch, RawTdsClient::batchPayload("-- tolvane:held")) +
        RawTdsClient::packet(tds::PacketType::Attention, QByteArray()));
    const QList<RawToken> tokens = client.readMessage();
    // The held answer is never sent; the attention DONE is the only token.
    QCOMPARE(typesOf(tokens), QList<quint8>{RawToken::Done});
    QVERIFY(tokens.first().status & DoneAttention);
    client.write(tds::PacketType::SqlBatch, RawTdsClient::batchPayload("-- tolvane:second"));
    const QList<RawToken> next = client.readMessage();
    QVERIFY(!next.isEmpty());
    QCOMPARE(next.first().columns, QStringList{"second_col"});
    QCOMPARE(firstOf(next, RawToken::Row)->row, QList<qint64>{3});
}

void TestSimWire::cancelledRequestsRowsNeverReachTheNext()
{
    QSqlDatabase db = openClient(*m_server, QStringLiteral("cancel"));
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // Prepared, so that the statement handle exists before the call blocks (Qt would
        // take a marker's ":name" for a placeholder, so the text holds none).
        QVERIFY(q.prepare(QStringLiteral("SELECT held_col FROM held")));
        QVERIFY(execCancelledOnArrival(q, *m_server, QStringLiteral("FROM held")));
        QSqlQuery next(db);
        next.setForwardOnly(true);
        QVERIFY2(next.exec(QStringLiteral("-- tolvane:second")), qPrintable(next.lastError().text()));
        QCOMPARE(next.record().fieldName(0), QStringLiteral("second_col"));
        QVERIFY(next.next());
        QCOMPARE(next.value(0).toInt(), 3);
    }
    db.close();
    // The handle is dropped before `removeDatabase`, so the connection is no longer in use when it
    // is removed.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("cancel"));
}

void TestSimWire::errorAfterSomeResultSetsLetsTheBatchGoOn()
{
    // With this fault, the next batch carries error 50001 after its first result set, as the
    // expected token list below spells out.
    QVERIFY(!FaultConsole::apply(*m_server, QStringLiteral("fail-after 1 1 50001 Arithmetic overflow"))
                 .startsWith(u"error"));
    RawTdsClient client;
    QVERIFY(firstOf(login(client), RawToken::LoginAck));
    client.write(tds::PacketType::SqlBatch, RawTdsClient::batchPayload("-- tolvane:three"));
    const QList<RawToken> tokens = client.readMessage();
    QVERIFY(!client.parseFailed);
    // Set a is sent with a DONE carrying MORE. Then come the error and a DONE carrying ERROR and
    // MORE, then sets b and c. A final DONE without MORE ends the batch.
    QList<quint8> expected{RawToken::ColMetadata, RawToken::Row,         RawToken::Done, RawToken::Error,
                           RawToken::Done,        RawToken::ColMetadata, RawToken::Row,  RawToken::Row,
                           RawToken::Done,        RawToken::ColMetadata, RawToken::Row,  RawToken::Row,
                           RawToken::Row,         RawToken::Done};
    QCOMPARE(typesOf(tokens), expected);
    QCOMPARE(tokens[3].number, 50001);
    QVERIFY(tokens[2].status & DoneMore);
    QVERIFY(tokens[4].status & DoneError);
    QVERIFY(tokens[4].status & DoneMore);
    QCOMPARE(tokens.last().status & DoneMore, 0);
    // Only the next batch fails.
    client.write(tds::PacketType::SqlBatch, RawTdsClient::batchPayload("-- tolvane:three"));
    QVERIFY(!firstOf(client.readMessage(), RawToken::Error));
}

void TestSimWire::faultClassesAreSqlServers_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("severity");

    // Without a class given, a deadlock victim gets class 13 and other errors get 16; "50000,11"
    // sets class 11 explicitly.
    QTest::newRow("deadlock victim") << "fail 1 1205 Transaction was deadlocked" << 1205 << 13;
    QTest::newRow("plain error") << "fail 1 50000 Oops" << 50000 << 16;
    QTest::newRow("class given") << "fail 1 50000,11 Oops" << 50000 << 11;
}

void TestSimWire::faultClassesAreSqlServers()
{
    QFETCH(QString, command);
    QFETCH(int, number);
    QFETCH(int, severity);

    QVERIFY(!FaultConsole::apply(*m_server, command).startsWith(u"error"));
    RawTdsClient client;
    QVERIFY(firstOf(login(client), RawToken::LoginAck));
    client.write(tds::PacketType::SqlBatch, RawTdsClient::batchPayload("-- tolvane:first"));
    const QList<RawToken> tokens = client.readMessage();
    const RawToken* error = firstOf(tokens, RawToken::Error);
    QVERIFY(error);
    QCOMPARE(error->number, number);
    QCOMPARE(error->severity, severity);
}

void TestSimWire::fatalErrorClosesTheConnection()
{
    // Class 20 is fatal. The command's reply is not checked here.
    FaultConsole::apply(*m_server, QStringLiteral("fail 1 50000,20 Fatal"));
    RawTdsClient client;
    QVERIFY(firstOf(login(client), RawToken::LoginAck));
    client.write(tds::PacketType::SqlBatch, RawTdsClient::batchPayload("-- tolvane:first"));
    const QList<RawToken> tokens = client.readMessage();
    // The fatal error comes with a DONE carrying SRVERROR, and no result set. The server then
    // closes the socket, and its open-session count drops to 0.
    QCOMPARE(typesOf(tokens), (QList<quint8>{RawToken::Error, RawToken::Done}));
    QCOMPARE(tokens[0].severity, 20);
    QVERIFY(tokens[1].status & DoneServerError);
    QVERIFY(client.waitForClosed());
    QVERIFY(m_server->waitForOpenSessions(0));
}

void TestSimWire::procedureErrorNamesItAndReturnStatusFollows()
{
    m_server->script().onProcedure(
        QStringLiteral("zyn_failing"),
        SimResponse::failure(8134, QStringLiteral("Divide by zero error encountered.")));
    RawTdsClient client;
    QVERIFY(firstOf(login(client), RawToken::LoginAck));
    client.write(tds::PacketType::Rpc, RawTdsClient::rpcPayload("zyn_failing"));
    QList<RawToken> tokens = client.readMessage();
    // A failing procedure sends an error that names it and gives a line, then a non-zero return
    // status, then a DONEPROC marked ERROR.
    QCOMPARE(typesOf(tokens), (QList<quint8>{RawToken::Error, RawToken::ReturnStatus, RawToken::DoneProc}));
    QCOMPARE(tokens[0].procedure, QStringLiteral("zyn_failing"));
    QVERIFY(tokens[0].line >= 1);
    QVERIFY(tokens[1].returnStatus != 0);
    QVERIFY(tokens[2].status & DoneError);

    // A procedure that does not exist never ran: no name, no status.
    client.write(tds::PacketType::Rpc, RawTdsClient::rpcPayload("zyn_missing"));
    tokens = client.readMessage();
    QCOMPARE(typesOf(tokens), (QList<quint8>{RawToken::Error, RawToken::DoneProc}));
    // An unknown procedure produces error 2812, with no procedure name and no return status.
    QCOMPARE(tokens[0].number, 2812);
    QVERIFY(tokens[0].procedure.isEmpty());
}

void TestSimWire::noCountClearsTheDoneCount()
{
    RawTdsClient client;
    QVERIFY(firstOf(login(client), RawToken::LoginAck));
    client.write(tds::PacketType::SqlBatch, RawTdsClient::batchPayload("-- tolvane:first"));
    const RawToken* counted = nullptr;
    const QList<RawToken> before = client.readMessage();
    counted = firstOf(before, RawToken::Done);
    QVERIFY(counted);
    QVERIFY(counted->status & DoneCount);
    // The DONE counts the two rows of "first" and sets DONE_COUNT.
    QCOMPARE(counted->rowCount, quint64(2));

    client.write(tds::PacketType::SqlBatch, RawTdsClient::batchPayload("SET NOCOUNT ON;"));
    // The answer to SET NOCOUNT ON is read and thrown away; the setting lasts for the rest of the
    // session.
    client.readMessage();
    client.write(tds::PacketType::SqlBatch, RawTdsClient::batchPayload("-- tolvane:first"));
    const QList<RawToken> after = client.readMessage();
    const RawToken* uncounted = firstOf(after, RawToken::Done);
    QVERIFY(uncounted);
    // The same rows are still sent, but the DONE no longer sets DONE_COUNT.
    QCOMPARE(uncounted->status & DoneCount, 0);
}

void TestSimWire::releaseChoosesTheTdsVersion_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<quint32>("tds");

    // Release 9 gives TDS 7.2 and release 10 gives 7.3B. Release 11 and anything later give 7.4,
    // which is why 2022 expects the same value as 2012.
    QTest::newRow("2005") << 9 << 0x72090002u;
    QTest::newRow("2008") << 10 << 0x730B0003u;
    QTest::newRow("2012") << 11 << 0x74000004u;
    QTest::newRow("2022") << 16 << 0x74000004u;
}

void TestSimWire::releaseChoosesTheTdsVersion()
{
    QFETCH(int, major);
    QFETCH(quint32, tds);

    // The version has to be set before the raw login so that LOGINACK reflects it.
    m_server->setServerVersion(major, 0, 5000);
    RawTdsClient client;
    const RawToken* ack = firstOf(login(client), RawToken::LoginAck);
    QVERIFY(ack);
    QCOMPARE(ack->tdsVersion, tds);

    // FreeTDS asks for 7.4 and goes on at what the server answers.
    QSqlDatabase db = openClient(*m_server, QStringLiteral("release"));
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        QVERIFY2(q.exec(QStringLiteral("-- tolvane:three")), qPrintable(q.lastError().text()));
        // Each set is drained before `nextResult()`, and "three" has to produce exactly three
        // sets.
        int sets = 0;
        do {
            while (q.next())
                ;
            ++sets;
        } while (q.nextResult());
        QCOMPARE(sets, 3);
        // `last()` is FreeTDS's login, which comes after the raw client's; it must be on TDS 7.2
        // or later.
        QVERIFY(m_server->logins().last().tdsVersion >= 0x72000000);
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("release"));
}

void TestSimWire::tds71LoginIsRefusedCleanly()
{
    RawTdsClient client;
    QVERIFY(client.connectTo(m_server->port()));
    // Asks for TDS 7.1. The server answers with an error that names TDS 7.2 and a DONE, then
    // closes instead of leaving the client hanging.
    const QList<RawToken> tokens = client.login(0x71000001);
    QVERIFY(!client.parseFailed);
    QCOMPARE(typesOf(tokens), (QList<quint8>{RawToken::Error, RawToken::Done}));
    QVERIFY(tokens[0].text.contains(QStringLiteral("TDS 7.2")));
    QVERIFY(client.waitForClosed());

    // FreeTDS reports it as a failed login, in words.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("old"));
    db.setDatabaseName(QStringLiteral("DRIVER={FreeTDS};Server=127.0.0.1;Port=%1;TDS_Version=7.1;"
                                      "Database=master;UID=sa;PWD=secret;")
                           .arg(m_server->port()));
    QVERIFY(!db.open());
    QVERIFY2(db.lastError().text().contains(QStringLiteral("Login failed")),
             qPrintable(db.lastError().text()));
    // The handle is dropped first, so `removeDatabase` finds no copy still in use.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
}

void TestSimWire::notNullColumnsTravelAsFixedTypes()
{
    SimColumn id = SimColumn::integer(QStringLiteral("id"));
    // `id` and `at` are declared NOT NULL; `maybe` keeps the default nullable flag and carries a
    // NULL value.
    id.nullable = false;
    SimColumn when = SimColumn::dateTime(QStringLiteral("at"));
    when.nullable = false;
    // Only the date of `at` is compared below.
    const QDateTime at(QDate(2024, 3, 1), QTime(10, 42, 1, 797));
    m_server->script().onMarker(QStringLiteral("fixed"),
                                SimResponse::result({{id, SimColumn::integer(QStringLiteral("maybe")), when},
                                                     {{42, QVariant(), at}}}));
    QSqlDatabase db = openClient(*m_server, QStringLiteral("fixed"));
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        QVERIFY2(q.exec(QStringLiteral("-- tolvane:fixed")), qPrintable(q.lastError().text()));
        // The raw ODBC statement handle from QODBC lets the test read SQL_DESC_NULLABLE, which
        // QSqlRecord does not give directly.
        const auto hstmt = static_cast<SQLHSTMT>(q.result()->handle().value<void*>());
        auto nullable = [hstmt](int column) {
            // -1 stays in place if `SQLColAttribute` fails, and it matches neither expected value.
            SQLLEN value = -1;
            SQLColAttribute(hstmt, SQLUSMALLINT(column), SQL_DESC_NULLABLE, nullptr, 0, nullptr, &value);
            return value;
        };
        QCOMPARE(nullable(1), SQLLEN(SQL_NO_NULLS));
        QCOMPARE(nullable(2), SQLLEN(SQL_NULLABLE));
        QCOMPARE(nullable(3), SQLLEN(SQL_NO_NULLS));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 42);
        QVERIFY(q.value(1).isNull());
        QCOMPARE(q.value(2).toDateTime().date(), at.date());
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("fixed"));
}

QTEST_GUILESS_MAIN(TestSimWire)
#include "tst_simwire.moc"
