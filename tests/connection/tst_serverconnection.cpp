/*
 * Exercises ServerConnection against the simulated server, covering login fields and whether
 * changed settings reopen or keep the session. It also covers column type conversion, large
 * values, several result sets, parameters and procedure calls. Finally it checks how server errors
 * and lost connections decide whether the connection stays open. init builds a fresh SimServer and
 * an unopened ServerConnection, and cleanup drops them, connection first. Responses are picked by
 * a marker comment in the statement text or by a procedure name, and most cases check the server's
 * logs of logins, batches and calls.
 */
#include "connection/serverconnection.h"
#include "settings/tolvaneerror.h"
#include "simserver/simserver.h"
#include "simsettings.h"

#include <QDateTime>
#include <QTcpServer>
#include <QTest>

// One server connection against the simulated server, through Qt's ODBC driver,
// unixODBC and FreeTDS.
class TestServerConnection final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void loginSendsUserPasswordApplicationAndMaster();
    void passwordWithSeparatorsLogsInIntact_data();
    void passwordWithSeparatorsLogsInIntact();
    void refusedLoginShowsNoPassword();
    void passwordTheDriverCannotHoldIsRefused();
    void equalSettingsKeepTheSession();
    void changedSettingsReopen();
    void refusedConnectionIsTheClientError();
    void serverVersionAsTheDriverReportsIt();
    void columnTypesRoundTrip_data();
    void columnTypesRoundTrip();
    void resultOver64KB();
    void severalResultSets();
    void messagesBeforeResultsAreNoError();
    void namedParametersKeepTheText();
    void procedureCallParametersArrive();
    void badProcedureNameIsRefused();
    void serverErrorIsThrown();
    void droppedConnectionIsClosed();
    void errorAfterSomeResultSetsFailsOnlyThatRequest();
    void fatalErrorClosesTheConnection();
    void notConnectedIsAnError();

private:
    std::unique_ptr<SimServer> m_server;
    std::unique_ptr<ServerConnection> m_connection;
};

void TestServerConnection::init()
{
    m_server = std::make_unique<SimServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    m_connection = std::make_unique<ServerConnection>(QStringLiteral("MSConnection1"));
}

void TestServerConnection::cleanup()
{
    // Reset in this order, the connection is gone before the server it talks to.
    m_connection.reset();
    m_server.reset();
}

void TestServerConnection::loginSendsUserPasswordApplicationAndMaster()
{
    // simSettings with no user gives the monitor/secret login checked below.
    m_connection->apply(simSettings(*m_server));
    QVERIFY(m_connection->isOpen());
    const QList<SimLogin> logins = m_server->logins();
    QCOMPARE(logins.size(), 1);
    QCOMPARE(logins.first().userName, QStringLiteral("monitor"));
    QCOMPARE(logins.first().password, QStringLiteral("secret"));
    QCOMPARE(logins.first().appName, QStringLiteral("Tolvane"));
    // The login starts in master and uses server authentication rather than integrated security.
    QCOMPARE(logins.first().database, QStringLiteral("master"));
    QVERIFY(!logins.first().integratedSecurity);
}

void TestServerConnection::passwordWithSeparatorsLogsInIntact_data()
{
    // Passwords holding characters that separate or quote connection-string values must reach the
    // server unchanged; requireLogin makes the server refuse any other pair.
    QTest::addColumn<QString>("password");
    QTest::newRow("semicolon and brace") << "p;w}d";
    QTest::newRow("trailing brace") << "secret}";
    QTest::newRow("doubled braces") << "}}{{";
    QTest::newRow("keyword inside") << "x;UID=sa;PWD=y";
    QTest::newRow("accents") << "pä;ss wörd";
    QTest::newRow("empty") << "";
}

void TestServerConnection::passwordWithSeparatorsLogsInIntact()
{
    QFETCH(QString, password);
    // The user name also holds a semicolon and a brace.
    m_server->requireLogin(QStringLiteral("mon;it}or"), password);
    m_connection->apply(simSettings(*m_server, QStringLiteral("mon;it}or"), password));
    QVERIFY(m_connection->isOpen());
    QCOMPARE(m_server->logins().last().userName, QStringLiteral("mon;it}or"));
    QCOMPARE(m_server->logins().last().password, password);
    QCOMPARE(m_server->logins().last().appName, QStringLiteral("Tolvane"));
}

void TestServerConnection::refusedLoginShowsNoPassword()
{
    // The server expects another password, so this login is refused.
    m_server->requireLogin(QStringLiteral("monitor"), QStringLiteral("other"));
    const QString password = QStringLiteral("Sh;ow}Me");
    try {
        m_connection->apply(simSettings(*m_server, QStringLiteral("monitor"), password));
        QFAIL("the login was accepted");
    } catch (const TolvaneError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("Login failed for user 'monitor'")),
                 qPrintable(e.message()));
        // The refused password must not appear in the message, though the server log shows it
        // arrived intact.
        QVERIFY(!e.message().contains(password));
    }
    QVERIFY(!m_connection->isOpen());
    QCOMPARE(m_server->logins().last().password, password);
}

void TestServerConnection::passwordTheDriverCannotHoldIsRefused()
{
    // Unlike the passwords above, this one is refused before any login reaches the server, and the
    // message names the problem without quoting the value.
    const QString password = QStringLiteral("ab};cd");
    try {
        m_connection->apply(simSettings(*m_server, QStringLiteral("monitor"), password));
        QFAIL("no error");
    } catch (const TolvaneError& e) {
        QVERIFY(!e.message().contains(password));
        QVERIFY(e.message().contains(QStringLiteral("password")));
    }
    QVERIFY(!m_connection->isOpen());
    QVERIFY(m_server->logins().isEmpty());
}

void TestServerConnection::equalSettingsKeepTheSession()
{
    m_connection->apply(simSettings(*m_server));
    // A second apply with equal settings keeps the first session: one login and one open session.
    m_connection->apply(simSettings(*m_server));
    QCOMPARE(m_server->logins().size(), 1);
    QCOMPARE(m_server->openSessions(), 1);
    QVERIFY(m_connection->isOpen());
}

void TestServerConnection::changedSettingsReopen()
{
    m_connection->apply(simSettings(*m_server));
    // A changed password forces a second login; waitForOpenSessions then confirms the old session
    // closed, leaving one.
    m_connection->apply(simSettings(*m_server, QStringLiteral("monitor"), QStringLiteral("changed")));
    QCOMPARE(m_server->logins().size(), 2);
    QCOMPARE(m_server->logins().last().password, QStringLiteral("changed"));
    QVERIFY(m_server->waitForOpenSessions(1));
    QVERIFY(m_connection->isOpen());
}

void TestServerConnection::refusedConnectionIsTheClientError()
{
    // A port that was free a moment ago: nothing listens there.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    ConnectionSettings s = simSettings(*m_server);
    s.port = QString::number(probe.serverPort());
    // Closing frees the port, so the connect is refused and the error text comes from FreeTDS
    // rather than from the server.
    probe.close();
    try {
        m_connection->apply(s);
        QFAIL("connected to nothing");
    } catch (const TolvaneError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("FreeTDS")), qPrintable(e.message()));
    }
    QVERIFY(!m_connection->isOpen());
}

void TestServerConnection::serverVersionAsTheDriverReportsIt()
{
    // Before any apply the version is empty.
    QVERIFY(m_connection->serverVersion().isEmpty());
    m_server->setServerVersion(13, 0, 4001);
    m_connection->apply(simSettings(*m_server));
    // Major, minor and build are joined as the driver reports them, with the minor padded to two
    // digits.
    QCOMPARE(m_connection->serverVersion(), QStringLiteral("Microsoft SQL Server 13.00.4001"));
}

void TestServerConnection::columnTypesRoundTrip_data()
{
    QTest::addColumn<SimColumn>("column");
    QTest::addColumn<QVariant>("value");

    // Each row returns one typed column with the value in row 1 and NULL in row 2; both the value
    // and the column type must survive.
    QTest::newRow("bit") << SimColumn::bit("v") << QVariant(true);
    QTest::newRow("tinyint") << SimColumn::tinyInt("v") << QVariant(255);
    QTest::newRow("smallint") << SimColumn::smallInt("v") << QVariant(-32768);
    QTest::newRow("int") << SimColumn::integer("v") << QVariant(2147483647);
    // This value cannot be held exactly in a double, so the row fails if the value passes through
    // one.
    QTest::newRow("bigint") << SimColumn::bigInt("v") << QVariant(qlonglong(-9007199254740993));
    QTest::newRow("real") << SimColumn::real("v") << QVariant(0.375);
    QTest::newRow("float") << SimColumn::floatingPoint("v") << QVariant(1e300);
    QTest::newRow("decimal") << SimColumn::decimal("v", 18, 4) << QVariant(-1234.5625);
    // A decimal with scale 0 comes back as a qlonglong, not a floating value.
    QTest::newRow("decimal whole") << SimColumn::decimal("v", 18, 0)
                                   << QVariant(qlonglong(123456789012345678));
    QTest::newRow("datetime") << SimColumn::dateTime("v")
                              << QVariant(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 990)));
    QTest::newRow("varchar") << SimColumn::varChar("v", 40) << QVariant(QStringLiteral("Grüße € ™"));
    QTest::newRow("nvarchar") << SimColumn::nVarChar("v", 40) << QVariant(QStringLiteral("Ωμέγα 中文 😀"));
    QTest::newRow("nvarchar max") << SimColumn::nVarChar("v") << QVariant(QStringLiteral("short"));
    QTest::newRow("varbinary") << SimColumn::varBinary("v", 8) << QVariant(QByteArray("\x00\xFF\x10", 3));
}

void TestServerConnection::columnTypesRoundTrip()
{
    QFETCH(SimColumn, column);
    QFETCH(QVariant, value);
    m_server->script().onMarker(
        QStringLiteral("types"),
        SimResponse::result({{SimColumn::integer("id"), column}, {{1, value}, {2, QVariant()}}}));
    m_connection->apply(simSettings(*m_server));
    const QList<ResultTable> results = m_connection->execute(QStringLiteral("-- tolvane:types\nSELECT 1"));
    QCOMPARE(results.size(), 1);
    const ResultTable& t = results.first();
    QCOMPARE(t.columnNames(), QStringList({"id", "v"}));
    QCOMPARE(t.rows.size(), 2);
    // Column types are compared by meta-type id: a bigint column given an int value must report
    // qlonglong, and every other row reports the value's own type.
    QCOMPARE(t.columns.at(1).type.id(), value.typeId() == QMetaType::Int && column.type == SimType::BigInt
                                            ? QMetaType::LongLong
                                            : value.typeId());
    QCOMPARE(t.rows.at(0).at(1), value);
    QVERIFY(t.rows.at(1).at(1).isNull());
    // The NULL in row 2 keeps the column's type rather than becoming an invalid QVariant.
    QCOMPARE(t.rows.at(1).at(1).typeId(), t.columns.at(1).type.id());
}

void TestServerConnection::resultOver64KB()
{
    QString text;
    // 40000 Greek letters cycling over 20 from U+03B1, 90000 é plus a euro sign, and 200000 bytes
    // cycling 0 to 252: each value is over 64 KB, so long values must arrive whole.
    for (int i = 0; i < 40000; ++i)
        text += QChar(char16_t(0x3B1 + i % 20));
    text += QStringLiteral("end");
    const QString latin = QString(90000, u'é') + QStringLiteral("€");
    QByteArray bytes(200000, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i % 253);
    m_server->script().onMarker(
        QStringLiteral("big"),
        SimResponse::result({{SimColumn::nVarChar("n"), SimColumn::varChar("v"), SimColumn::varBinary("b")},
                             {{text, latin, bytes}}}));
    m_connection->apply(simSettings(*m_server));
    const ResultTable t = m_connection->execute(QStringLiteral("-- tolvane:big\nSELECT 1")).first();
    QCOMPARE(t.rows.first().at(0).toString(), text);
    QCOMPARE(t.rows.first().at(1).toString(), latin);
    QCOMPARE(t.rows.first().at(2).toByteArray(), bytes);
}

void TestServerConnection::severalResultSets()
{
    m_server->script().onMarker(QStringLiteral("multi"),
                                SimResponse::results({{{SimColumn::integer("a")}, {{1}, {2}}},
                                                      {{SimColumn::nVarChar("b", 5)}, {}},
                                                      {{SimColumn::bigInt("c")}, {{qlonglong(3)}}}}));
    m_connection->apply(simSettings(*m_server));
    const QList<ResultTable> results = m_connection->execute(QStringLiteral("-- tolvane:multi\nSELECT 1"));
    QCOMPARE(results.size(), 3);
    QCOMPARE(results.at(0).rows.size(), 2);
    QCOMPARE(results.at(1).columnNames(), QStringList({"b"}));
    QVERIFY(results.at(1).rows.isEmpty());
    // The lookup by C finds column c, so value matches names regardless of case.
    QCOMPARE(results.at(2).value(0, QStringLiteral("C")), QVariant(qlonglong(3)));
}

void TestServerConnection::messagesBeforeResultsAreNoError()
{
    SimResponse response = SimResponse::result({{SimColumn::integer("x")}, {{5}}});
    // A change of database and an informational message arrive before the rows; neither may turn
    // into an error or an extra result.
    response.database = QStringLiteral("tempdb");
    response.infos.append(SimMessage(0, QStringLiteral("Informational."), 0));
    m_server->script().onMarker(QStringLiteral("use"), response);
    m_connection->apply(simSettings(*m_server));
    const QList<ResultTable> results = m_connection->execute(QStringLiteral("-- tolvane:use\nUSE tempdb"));
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first().rows.first().first(), QVariant(5));
}

void TestServerConnection::namedParametersKeepTheText()
{
    m_server->script().onMarker(QStringLiteral("withParams"),
                                SimResponse::result({{SimColumn::integer("x")}, {{11}}}));
    m_connection->apply(simSettings(*m_server));
    // @n, @s, @d and @t are parameters, while ':x' and '?' inside quotes are other placeholder
    // styles that must stay as written.
    const QString sql = QStringLiteral("-- tolvane:withParams\nSELECT @n, @s, @d, @t WHERE ':x' = '?'");
    const QDateTime when(QDate(2024, 1, 2), QTime(3, 4, 5));
    const QList<ResultTable> results =
        m_connection->execute(sql, {{QStringLiteral("n"), 42},
                                    {QStringLiteral("@s"), QStringLiteral("a;'}中")},
                                    {QStringLiteral("d"), 2.5},
                                    {QStringLiteral("t"), when}});
    QCOMPARE(results.first().rows.first().first(), QVariant(11));
    const SimRequest call = m_server->calls().last();
    // With parameters, the unchanged text goes through sp_executesql along with all four values.
    QCOMPARE(call.procedure, QStringLiteral("sp_executesql"));
    QCOMPARE(call.text, sql);
    QCOMPARE(call.parameters.size(), 4);
    QCOMPARE(call.parameter(QStringLiteral("n")).toInt(), 42);
    QCOMPARE(call.parameter(QStringLiteral("s")).toString(), QStringLiteral("a;'}中"));
    QCOMPARE(call.parameter(QStringLiteral("d")).toDouble(), 2.5);
    QCOMPARE(call.parameter(QStringLiteral("t")).toDateTime(), when);
}

void TestServerConnection::procedureCallParametersArrive()
{
    m_server->script().onProcedure(QStringLiteral("zyn_expensiveqry"),
                                   SimResponse::result({{SimColumn::nVarChar("name", 20)}, {{"p"}}}));
    m_connection->apply(simSettings(*m_server));
    // The name carries database and schema, and the parameters arrive in the order given.
    const QList<ResultTable> results = m_connection->callProcedure(
        QStringLiteral("tempdb.dbo.zyn_expensiveqry"),
        {{QStringLiteral("sOrderby"), QStringLiteral("4")}, {QStringLiteral("nTop"), 10}});
    QCOMPARE(results.first().value(0, QStringLiteral("name")), QVariant(QStringLiteral("p")));
    const SimRequest call = m_server->calls().last();
    QCOMPARE(call.procedure, QStringLiteral("tempdb.dbo.zyn_expensiveqry"));
    QCOMPARE(call.parameters.size(), 2);
    QCOMPARE(call.parameters.at(0).value.toString(), QStringLiteral("4"));
    QCOMPARE(call.parameters.at(1).value.toInt(), 10);
}

void TestServerConnection::badProcedureNameIsRefused()
{
    m_connection->apply(simSettings(*m_server));
    m_server->clearLog();
    // A name that is not a plain procedure name throws before anything is sent; clearLog above
    // ensures only this call could have logged a request.
    QVERIFY_THROWS_EXCEPTION(TolvaneError, m_connection->callProcedure(QStringLiteral("x(1); DROP TABLE t")));
    QVERIFY(m_server->requests().isEmpty());
}

void TestServerConnection::serverErrorIsThrown()
{
    m_server->script().onMarker(QStringLiteral("bad"),
                                SimResponse::failure(208, QStringLiteral("Invalid object.")));
    m_connection->apply(simSettings(*m_server));
    try {
        m_connection->execute(QStringLiteral("-- tolvane:bad\nSELECT 1"));
        QFAIL("no error");
    } catch (const TolvaneError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("Invalid object.")), qPrintable(e.message()));
    }
    // A server error fails only that statement: the connection stays open, and a statement without
    // a scripted answer returns no tables.
    QVERIFY(m_connection->isOpen());
    QVERIFY(m_connection->execute(QStringLiteral("SELECT 1")).isEmpty());
}

void TestServerConnection::droppedConnectionIsClosed()
{
    m_server->script().onMarker(QStringLiteral("gone"), SimResponse::drop());
    // A password with separators is used so the error message can be checked for it.
    m_connection->apply(simSettings(*m_server, QStringLiteral("monitor"), QStringLiteral("Drop;Secret}")));
    try {
        m_connection->execute(QStringLiteral("-- tolvane:gone\nSELECT 1"));
        QFAIL("no error");
    } catch (const TolvaneError& e) {
        QVERIFY(!e.message().isEmpty());
        QVERIFY(!e.message().contains(QStringLiteral("Drop;Secret}")));
    }
    // After a drop the connection is closed and any further execute throws.
    QVERIFY(!m_connection->isOpen());
    QVERIFY_THROWS_EXCEPTION(TolvaneError, m_connection->execute(QStringLiteral("SELECT 1")));
}

void TestServerConnection::errorAfterSomeResultSetsFailsOnlyThatRequest()
{
    const auto set = [](const char* column, int value) {
        return SimResultSet{{SimColumn::integer(QString::fromLatin1(column))}, {{value}}};
    };
    m_server->script().onMarker(QStringLiteral("three"),
                                SimResponse::results({set("a", 1), set("b", 2), set("c", 3)}));
    m_server->script().onMarker(QStringLiteral("next"), SimResponse::result(set("next_col", 4)));
    m_connection->apply(simSettings(*m_server));
    SimFaults faults;
    // The fault hits one batch, after its first result set, with the given number and text.
    faults.failBatches = 1;
    faults.failAfterSets = 1;
    faults.failNumber = 8115;
    faults.failText = QStringLiteral("Arithmetic overflow error converting expression to data type int.");
    m_server->setFaults(faults);
    // The statement after the first result set failed: the request fails with its words,
    // never as a success that lacks a result.
    try {
        m_connection->execute(QStringLiteral("-- tolvane:three\nSELECT 1"));
        QFAIL("no error");
    } catch (const TolvaneError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("Arithmetic overflow")), qPrintable(e.message()));
    }
    // The failed request leaves the connection open.
    QVERIFY(m_connection->isOpen());
    // The rest of the failed batch never reaches the next request.
    const QList<ResultTable> next = m_connection->execute(QStringLiteral("-- tolvane:next\nSELECT 1"));
    QCOMPARE(next.size(), 1);
    QCOMPARE(next.first().columnNames(), QStringList{QStringLiteral("next_col")});
    QCOMPARE(next.first().rows.first().first().toInt(), 4);
}

void TestServerConnection::fatalErrorClosesTheConnection()
{
    m_connection->apply(simSettings(*m_server));
    SimFaults faults;
    faults.failBatches = 1;
    faults.failNumber = 9001;
    // Severity 21 is fatal: the server ends the session, so no session stays open.
    faults.failSeverity = 21;
    faults.failText = QStringLiteral("The log for database 'tempdb' is not available.");
    m_server->setFaults(faults);
    try {
        m_connection->execute(QStringLiteral("SELECT 1"));
        QFAIL("no error");
    } catch (const TolvaneError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("is not available")), qPrintable(e.message()));
    }
    QVERIFY(m_server->waitForOpenSessions(0));
    // The closed connection refuses further statements.
    QVERIFY_THROWS_EXCEPTION(TolvaneError, m_connection->execute(QStringLiteral("SELECT 1")));
    QVERIFY(!m_connection->isOpen());
}

void TestServerConnection::notConnectedIsAnError()
{
    try {
        m_connection->execute(QStringLiteral("SELECT 1"));
        QFAIL("no error");
    } catch (const TolvaneError& e) {
        // For the connection created in init as MSConnection1, the message calls it the monitoring
        // connection.
        QCOMPARE(e.message(), QStringLiteral("The monitoring connection is not connected to a server."));
    }
}

QTEST_GUILESS_MAIN(TestServerConnection)
#include "tst_serverconnection.moc"
