/*
 * Exercises the simulated server's mechanics through QODBC, unixODBC and FreeTDS, and with
 * unixODBC's isql as a separate client. Each test gets a started server and one open connection
 * named "sim". Responses are scripted by marker comment, by a text predicate or by procedure name.
 * The server records logins, batches, calls and requests, and tests read that log to check what
 * arrived. The tests cover column types, values over 64 KB, several result sets, bound and
 * procedure parameters, errors, dropped connections, cancellation and an external client.
 */
#include "odbcclient.h"
#include "simserver/simserver.h"

#include <QDateTime>
#include <QProcess>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <sql.h>
#include <sqlext.h>
#include <thread>

// The simulated server through the real client stack: Qt's QODBC driver, unixODBC and
// FreeTDS over a socket.
class TestSimServer final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void loginIsRecorded();
    void otherLoginIsRefused();
    void columnTypeRoundTrips_data();
    void columnTypeRoundTrips();
    void valuesOver64KBArrive();
    void severalResultSetsInOneBatch();
    void textPredicateAnswersBatch();
    void boundParametersArrive();
    void procedureCallParametersArrive();
    void errorReachesLastError();
    void droppedConnectionFailsTheQuery();
    void attentionCancelsADelayedAnswer();
    void isqlConnectsAndQueries();

private:
    QSqlQuery run(const QString& sql);

    // Recreated and started for each test by init.
    std::unique_ptr<SimServer> m_server;
    // The "sim" connection opened by init and removed by cleanup.
    QSqlDatabase m_db;
};

// If starting or logging in fails here, the test fails before its own body runs.
void TestSimServer::init()
{
    m_server = std::make_unique<SimServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    m_db = openClient(*m_server, QStringLiteral("sim"));
    QVERIFY2(m_db.isOpen(), qPrintable(m_db.lastError().text()));
}

void TestSimServer::cleanup()
{
    // Closes and drops the handle before removeDatabase, so Qt does not see the connection as
    // still in use, then destroys the server.
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("sim"));
    m_server.reset();
}

QSqlQuery TestSimServer::run(const QString& sql)
{
    // Forward-only; the caller reads the outcome from isActive and lastError.
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    q.exec(sql);
    return q;
}

void TestSimServer::loginIsRecorded()
{
    // Exactly one login: the one init made.
    const QList<SimLogin> logins = m_server->logins();
    QCOMPARE(logins.size(), 1);
    QCOMPARE(logins.first().userName, QStringLiteral("sa"));
    QCOMPARE(logins.first().password, QStringLiteral("secret"));
    QCOMPARE(logins.first().appName, QStringLiteral("Tolvane"));
    QCOMPARE(logins.first().database, QStringLiteral("master"));
    // The TDS 7.4 version number as the client sent it.
    QCOMPARE(logins.first().tdsVersion, 0x74000004u);
    QVERIFY(!logins.first().integratedSecurity);
}

void TestSimServer::otherLoginIsRefused()
{
    // From here on, only monitor with password right may log in.
    m_server->requireLogin(QStringLiteral("monitor"), QStringLiteral("right"));
    {
        QSqlDatabase wrong = openClient(*m_server, QStringLiteral("wrong"), QStringLiteral("monitor"),
                                        QStringLiteral("wrong"));
        QVERIFY(!wrong.isOpen());
        QVERIFY2(wrong.lastError().text().contains(QStringLiteral("Login failed for user 'monitor'")),
                 qPrintable(wrong.lastError().text()));
        QSqlDatabase right = openClient(*m_server, QStringLiteral("right"), QStringLiteral("monitor"),
                                        QStringLiteral("right"));
        QVERIFY2(right.isOpen(), qPrintable(right.lastError().text()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("wrong"));
    QSqlDatabase::removeDatabase(QStringLiteral("right"));
}

namespace {

// Compares by the expected value's type. Bool and LongLong also require a non-empty string form,
// so a null or empty actual cannot pass as false or 0; for example, an empty QVariant against
// qlonglong(0) fails. Doubles compare fuzzily, and anything else, decimals included, compares as
// text.
bool sameValue(const QVariant& actual, const QVariant& expected)
{
    switch (expected.typeId()) {
    case QMetaType::QDateTime:
        return actual.toDateTime() == expected.toDateTime();
    case QMetaType::Double:
        return qFuzzyCompare(actual.toDouble(), expected.toDouble());
    case QMetaType::QByteArray:
        return actual.toByteArray() == expected.toByteArray();
    case QMetaType::Bool:
        return actual.toBool() == expected.toBool() && actual.toString() != QString();
    case QMetaType::LongLong:
        return actual.toLongLong() == expected.toLongLong() && !actual.toString().isEmpty();
    default:
        return actual.toString() == expected.toString();
    }
}

// All of a long column, in pieces; text keeps its terminating zero.
QByteArray readLong(SQLHSTMT hstmt, SQLUSMALLINT column, SQLSMALLINT type)
{
    QByteArray all;
    char buffer[8192];
    // A wide-character piece ends in a two-byte zero; a binary piece has none.
    const int terminator = type == SQL_C_WCHAR ? 2 : 0;
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN r = SQLGetData(hstmt, column, type, buffer, sizeof buffer, &indicator);
        if (r == SQL_SUCCESS_WITH_INFO) {
            // For wide text, 8190 bytes of each full 8192-byte piece are data.
            all.append(buffer, sizeof buffer - terminator);
            continue;
        }
        if (r == SQL_SUCCESS)
            all.append(buffer, indicator + terminator);
        return all;
    }
}

} // namespace

void TestSimServer::columnTypeRoundTrips_data()
{
    QTest::addColumn<SimColumn>("column");
    QTest::addColumn<QVariant>("sent");
    QTest::addColumn<QVariant>("expected");

    // 29 February in a leap year, with milliseconds, so both the date and the fraction must
    // survive.
    const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 58, 120));
    QTest::newRow("bit") << SimColumn::bit("v") << QVariant(true) << QVariant(true);
    QTest::newRow("tinyint") << SimColumn::tinyInt("v") << QVariant(255) << QVariant(qlonglong(255));
    QTest::newRow("smallint") << SimColumn::smallInt("v") << QVariant(-32768) << QVariant(qlonglong(-32768));
    QTest::newRow("int") << SimColumn::integer("v") << QVariant(-2147483647)
                         << QVariant(qlonglong(-2147483647));
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it only survives if no step
    // converts it to floating point.
    QTest::newRow("bigint") << SimColumn::bigInt("v") << QVariant(qlonglong(9007199254740993))
                            << QVariant(qlonglong(9007199254740993));
    QTest::newRow("real") << SimColumn::real("v") << QVariant(0.25) << QVariant(0.25);
    QTest::newRow("float") << SimColumn::floatingPoint("v") << QVariant(-1234.5625) << QVariant(-1234.5625);
    // Decimals are compared as strings; 38 digits exceed what a double or qlonglong can hold.
    QTest::newRow("decimal") << SimColumn::decimal("v", 18, 4)
                             << QVariant(QStringLiteral("-12345678901.2345"))
                             << QVariant(QStringLiteral("-12345678901.2345"));
    QTest::newRow("decimal 38") << SimColumn::decimal("v", 38, 2)
                                << QVariant(QStringLiteral("123456789012345678901234567890123456.78"))
                                << QVariant(QStringLiteral("123456789012345678901234567890123456.78"));
    QTest::newRow("datetime") << SimColumn::dateTime("v") << QVariant(when) << QVariant(when);
    QTest::newRow("varchar") << SimColumn::varChar("v", 50) << QVariant(QStringLiteral("Grüße €"))
                             << QVariant(QStringLiteral("Grüße €"));
    QTest::newRow("nvarchar") << SimColumn::nVarChar("v", 128) << QVariant(QStringLiteral("Ωμέγα 中文"))
                              << QVariant(QStringLiteral("Ωμέγα 中文"));
    QTest::newRow("nvarchar max") << SimColumn::nVarChar("v") << QVariant(QStringLiteral("short"))
                                  << QVariant(QStringLiteral("short"));
    QTest::newRow("varbinary") << SimColumn::varBinary("v", 16) << QVariant(QByteArray("\x00\x01\xFE\xFF", 4))
                               << QVariant(QByteArray("\x00\x01\xFE\xFF", 4));
}

void TestSimServer::columnTypeRoundTrips()
{
    QFETCH(SimColumn, column);
    QFETCH(QVariant, sent);
    QFETCH(QVariant, expected);

    // A NULL between two values exercises both row forms.
    SimResultSet set{{SimColumn::integer("id"), column}, {{1, sent}, {2, QVariant()}, {3, sent}}};
    // The marker "types" in the batch text selects this response.
    m_server->script().onMarker(QStringLiteral("types"), SimResponse::result(set));

    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // HighPrecision makes the driver return decimals as strings, which sameValue then compares as
    // text.
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    QVERIFY2(q.exec(QStringLiteral("-- tolvane:types\nSELECT v FROM t")), qPrintable(q.lastError().text()));
    for (int id = 1; id <= 3; ++id) {
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), id);
        if (id == 2) {
            QVERIFY(q.isNull(1));
            continue;
        }
        QVERIFY2(sameValue(q.value(1), expected), qPrintable(q.value(1).toString()));
    }
    QVERIFY(!q.next());
}

void TestSimServer::valuesOver64KBArrive()
{
    // 100000 UTF-16 code units is 200000 bytes, well past 64 KB.
    QString text(100000, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(u'a' + i % 26));
    // A euro sign at index 70000, that is at byte 140000, checks that non-Latin text beyond the
    // first pieces arrives intact.
    text[70000] = QChar(0x20AC);
    QByteArray bytes(150000, Qt::Uninitialized);
    // i * 7 wraps through every byte value, zero included.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    // The first 80000 characters with the euro sign replaced, so the varchar column carries only
    // single-byte characters.
    const QString latin = text.left(80000).replace(QChar(0x20AC), u'x');
    m_server->script().onMarker(
        QStringLiteral("big"),
        SimResponse::result({{SimColumn::nVarChar("n"), SimColumn::varChar("v"), SimColumn::varBinary("b")},
                             {{text, latin, bytes}}}));

    // Read straight from the statement handle: Qt's driver turns its Unicode mode off
    // for FreeTDS and then cannot read a MAX value longer than 255 bytes.
    QSqlQuery q = run(QStringLiteral("-- tolvane:big\nSELECT n, v, b"));
    QVERIFY2(q.isActive(), qPrintable(q.lastError().text()));
    const auto hstmt = static_cast<SQLHSTMT>(q.result()->handle().value<void*>());
    // Exactly one row must be fetchable before the columns are read piece by piece.
    QCOMPARE(SQLFetch(hstmt), SQLRETURN(SQL_SUCCESS));
    QCOMPARE(
        QString::fromUtf16(reinterpret_cast<const char16_t*>(readLong(hstmt, 1, SQL_C_WCHAR).constData())),
        text);
    QCOMPARE(
        QString::fromUtf16(reinterpret_cast<const char16_t*>(readLong(hstmt, 2, SQL_C_WCHAR).constData())),
        latin);
    QCOMPARE(readLong(hstmt, 3, SQL_C_BINARY), bytes);
}

void TestSimServer::severalResultSetsInOneBatch()
{
    // Three sets: two rows; an empty set with two columns; one bigint row.
    m_server->script().onMarker(
        QStringLiteral("multi"),
        SimResponse::results({{{SimColumn::integer("a")}, {{1}, {2}}},
                              {{SimColumn::nVarChar("b", 10), SimColumn::bit("c")}, {}},
                              {{SimColumn::bigInt("d")}, {{qlonglong(7)}}}}));
    QSqlQuery q = run(QStringLiteral("-- tolvane:multi\nSELECT 1"));
    QVERIFY(q.isActive());
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 2);
    QVERIFY(!q.next());
    QVERIFY(q.nextResult());
    QCOMPARE(q.record().count(), 2);
    QCOMPARE(q.record().fieldName(1), QStringLiteral("c"));
    // The second set has its columns but no rows.
    QVERIFY(!q.next());
    QVERIFY(q.nextResult());
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toLongLong(), 7);
    QVERIFY(!q.next());
    // No fourth set.
    QVERIFY(!q.nextResult());
}

void TestSimServer::textPredicateAnswersBatch()
{
    m_server->script().onText(
        [](const QString& text) { return text.contains(QStringLiteral("sys.databases")); },
        SimResponse::result({{SimColumn::nVarChar("dbname", 128)}, {{"master"}, {"tempdb"}}}));
    QSqlQuery q = run(QStringLiteral("SELECT [name] AS dbname FROM sys.databases"));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    QCOMPARE(names, QStringList({"master", "tempdb"}));
    // The batch log keeps the text exactly as sent.
    QCOMPARE(m_server->batches().last().text, QStringLiteral("SELECT [name] AS dbname FROM sys.databases"));
}

void TestSimServer::boundParametersArrive()
{
    const QDateTime when(QDate(2023, 12, 31), QTime(8, 15, 30));
    // Cleared so that calls() below holds only this test's executions.
    m_server->clearLog();
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    QVERIFY(q.prepare(QStringLiteral("/* tolvane params */ SELECT ?, ?, ?, ?, ?")));
    m_server->script().onText(
        [](const QString& text) { return text.contains(QStringLiteral("tolvane params")); },
        SimResponse::result({{SimColumn::integer("x")}, {{42}}}));
    // Two executions with a different first value show that each one's parameters arrive, not a
    // cached first set.
    for (int round = 0; round < 2; ++round) {
        q.addBindValue(7 + round);
        q.addBindValue(QStringLiteral("naïve ; } text"));
        q.addBindValue(2.5);
        q.addBindValue(when);
        // A typed null int.
        q.addBindValue(QVariant(QMetaType::fromType<int>()));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 42);
    }
    // The client may unprepare and prepare again between executions.
    QList<SimRequest> calls = m_server->calls();
    // Unprepare calls are dropped, so one call per execution remains.
    calls.removeIf([](const SimRequest& r) { return r.procedure == u"sp_unprepare"; });
    QCOMPARE(calls.size(), 2);
    for (int round = 0; round < 2; ++round) {
        const SimRequest& call = calls.at(round);
        QVERIFY2(call.procedure == u"sp_prepexec" || call.procedure == u"sp_execute" ||
                     call.procedure == u"sp_executesql",
                 qPrintable(call.procedure));
        QVERIFY(call.text.contains(QStringLiteral("tolvane params")));
        QCOMPARE(call.parameters.size(), 5);
        QCOMPARE(call.parameters.at(0).name, QStringLiteral("@P1"));
        // parameter() finds a parameter by its name without the leading "@".
        QCOMPARE(call.parameter(QStringLiteral("P1")).toInt(), 7 + round);
        QCOMPARE(call.parameters.at(1).value.toString(), QStringLiteral("naïve ; } text"));
        QCOMPARE(call.parameters.at(2).value.toDouble(), 2.5);
        QCOMPARE(call.parameters.at(3).value.toDateTime(), when);
        QVERIFY(call.parameters.at(4).value.isNull());
    }
}

void TestSimServer::procedureCallParametersArrive()
{
    // Answered by procedure name, even though the call names it in three parts.
    m_server->script().onProcedure(QStringLiteral("zyn_expensiveqry"),
                                   SimResponse::result({{SimColumn::nVarChar("name", 20)}, {{"proc"}}}));
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    QVERIFY(q.prepare(QStringLiteral("{call tempdb.dbo.zyn_expensiveqry(?, ?)}")));
    q.addBindValue(QStringLiteral("4"));
    q.addBindValue(10);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("proc"));
    const SimRequest call = m_server->calls().last();
    // The log keeps the name as written in the call.
    QCOMPARE(call.procedure, QStringLiteral("tempdb.dbo.zyn_expensiveqry"));
    QCOMPARE(call.parameters.size(), 2);
    QCOMPARE(call.parameters.at(0).value.toString(), QStringLiteral("4"));
    QCOMPARE(call.parameters.at(1).value.toInt(), 10);
}

void TestSimServer::errorReachesLastError()
{
    // Any batch carrying the "bad" marker fails with error 208 and this message.
    m_server->script().onMarker(QStringLiteral("bad"),
                                SimResponse::failure(208, QStringLiteral("Invalid object name 'nowhere'.")));
    QSqlQuery q = run(QStringLiteral("-- tolvane:bad\nSELECT * FROM nowhere"));
    QVERIFY(!q.isActive());
    QVERIFY2(q.lastError().databaseText().contains(QStringLiteral("Invalid object name 'nowhere'.")),
             qPrintable(q.lastError().text()));
    QVERIFY2(q.lastError().nativeErrorCode().contains(QStringLiteral("208")),
             qPrintable(q.lastError().nativeErrorCode()));
    // After the error, the same connection still runs a query.
    QSqlQuery after = run(QStringLiteral("SELECT 1"));
    QVERIFY2(after.isActive(), qPrintable(after.lastError().text()));
}

void TestSimServer::droppedConnectionFailsTheQuery()
{
    // The server closes the socket instead of answering.
    m_server->script().onMarker(QStringLiteral("gone"), SimResponse::drop());
    QSqlQuery q = run(QStringLiteral("-- tolvane:gone\nSELECT 1"));
    QVERIFY(!q.isActive());
    QVERIFY(q.lastError().isValid());
    SQLINTEGER dead = SQL_CD_FALSE;
    const auto hdbc = static_cast<SQLHDBC>(m_db.driver()->handle().value<void*>());
    // The driver must mark the connection dead.
    QCOMPARE(SQLGetConnectAttr(hdbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr), SQLRETURN(SQL_SUCCESS));
    QCOMPARE(dead, SQLINTEGER(SQL_CD_TRUE));
    // The server must also have ended the session.
    QVERIFY(m_server->waitForOpenSessions(0));
}

void TestSimServer::attentionCancelsADelayedAnswer()
{
    // Any WAITFOR text is answered only after 60000 ms, so the answer cannot arrive before the
    // test cancels it.
    m_server->script().onText([](const QString& text) { return text.contains(QStringLiteral("WAITFOR")); },
                              SimResponse::result({{SimColumn::integer("x")}, {{1}}}).delayed(60000));
    // Prepared, so that the statement handle exists before the call blocks. (Qt would
    // rewrite a ":name" in the text, so no marker here.)
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    QVERIFY(q.prepare(QStringLiteral("WAITFOR DELAY '00:01'")));
    // Cleared after prepare, so the log holds only what the execution sends.
    m_server->clearLog();
    // Returns true when the execution is cancelled once the server has received its batch;
    // afterwards the connection must still run a query.
    QVERIFY(execCancelledOnArrival(q, *m_server, QStringLiteral("WAITFOR")));
    QSqlQuery after = run(QStringLiteral("SELECT 1"));
    QVERIFY2(after.isActive(), qPrintable(after.lastError().text()));
}

void TestSimServer::isqlConnectsAndQueries()
{
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql"));
    // Skipped, not failed, where unixODBC's isql is not installed.
    if (isql.isEmpty())
        QSKIP("isql from unixODBC is not installed");
    m_server->script().onText(
        [](const QString& text) { return text.contains(QStringLiteral("@@VERSION")); },
        SimResponse::result({{SimColumn::nVarChar("Server", 100)}, {{"Simulated banner"}}}));
    QProcess p;
    // -k hands isql the driver connection string as given, so no DSN is needed.
    p.start(isql,
            {QStringLiteral("-v"), QStringLiteral("-k"),
             QStringLiteral("DRIVER={FreeTDS};Server=127.0.0.1;Port=%1;TDS_Version=7.4;UID=sa;PWD=secret;")
                 .arg(m_server->port())});
    QVERIFY(p.waitForStarted());
    p.write("SELECT @@VERSION\nquit\n");
    // Closing stdin after "quit" lets isql exit so waitForFinished can return.
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(30000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("Connected!")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("Simulated banner")), qPrintable(out));
    // isql's own summary line confirms that the single row was fetched.
    QVERIFY2(out.contains(QStringLiteral("1 rows fetched")), qPrintable(out));
}

// Runs the test object without a GUI application.
QTEST_GUILESS_MAIN(TestSimServer)
#include "tst_simserver.moc"
