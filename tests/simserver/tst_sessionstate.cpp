/*
 * Drives a SimServer through QODBC, unixODBC and FreeTDS to check two kinds of state. The first is
 * what one session keeps between batches: the current database, the isolation level, lock timeout,
 * deadlock priority and NOCOUNT. The second is what the instance keeps between sessions:
 * procedures, tempdb, and what a restart clears. init builds a server without starting it, so a
 * test can install a script or a model before the first open starts listening. open registers
 * every connection name, run executes forward-only text on m_db or a given connection, and cleanup
 * closes and removes each registered name before destroying the server.
 */
#include "odbcclient.h"
#include "simmodel/modelserver.h"
#include "simmodel/workloadmodel.h"
#include "simserver/simserver.h"
#include "sql/sqlresource.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <QTest>
#include <sql.h>
#include <sqlext.h>

// The state a session keeps between batches and the catalogue the instance keeps between
// sessions, through the real client stack (QODBC, unixODBC, FreeTDS): the simulated server
// must refuse what SQL Server refuses, or no test can see the program do it.
class TestSessionState final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void useSwitchesDatabaseAndTellsTheClient();
    void useOfUnknownDatabaseFailsAndKeepsTheOld();
    void loginToUnknownDatabaseFails();
    void procedureExistsOnlyWhereCreated_data();
    void procedureExistsOnlyWhereCreated();
    void procedureNeedsTheInstallingSessionsTables();
    void createOfAnExistingProcedureFails();
    void readPastDependsOnThePersistentIsolationLevel_data();
    void readPastDependsOnThePersistentIsolationLevel();
    void lockTimeoutAndDeadlockPriorityPersist();
    void optionsSetInsideExecuteSqlEndWithIt();
    void noCountLeavesTheRowCountOut();
    void modelAnswersOnlyTheTextsItKnows_data();
    void modelAnswersOnlyTheTextsItKnows();
    void blockingRunThenFragmentationRunOnOneConnection();
    void restartEmptiesTempdbAndRefusesLoginsForAWhile();
    void modelOfA2005ServerAnswersAsOne();

private:
    // Opens a named connection whose initial catalogue is database, master unless given; the
    // caller checks isOpen and lastError.
    QSqlDatabase open(const QString& name, const QString& database = QStringLiteral("master"));
    // An invalid db, the default, means the query runs on m_db.
    QSqlQuery run(const QString& sql, QSqlDatabase db = QSqlDatabase());
    void startModel();

    // Recreated by init for each test, so no catalogue or session outlives a test function.
    std::unique_ptr<SimServer> m_server;
    // Connection that run uses by default; cleanup resets it before removing connections.
    QSqlDatabase m_db;
    // Every name passed to open, including ones whose login failed, so cleanup can remove each.
    QStringList m_names;
};

namespace {

// The error number(s) and text the driver reports, for comparisons and failure messages.
QString errorOf(const QSqlQuery& q)
{
    // Concatenates the native error code and the server's message text, for example "911: Database
    // 'Nowhere' does not exist...".
    return q.lastError().nativeErrorCode() + QStringLiteral(": ") + q.lastError().databaseText();
}

// True only when the query is inactive and number is among the native codes, which the driver may
// join with ';'. For example "5701;911" with 911 matches, while "9110" with 911 does not.
bool failedWith(const QSqlQuery& q, int number)
{
    return !q.isActive() && q.lastError().nativeErrorCode().split(u';').contains(QString::number(number));
}

QString currentCatalog(const QSqlDatabase& db)
{
    // The QODBC driver handle carries the ODBC connection handle as a void pointer.
    const auto hdbc = static_cast<SQLHDBC>(db.driver()->handle().value<void*>());
    SQLCHAR name[256] = {};
    SQLINTEGER length = 0;
    // Asks the driver which catalogue it holds for the connection; a failed call yields a
    // placeholder, so QCOMPARE prints a readable mismatch instead of an empty string.
    if (!SQL_SUCCEEDED(SQLGetConnectAttr(hdbc, SQL_ATTR_CURRENT_CATALOG, name, sizeof name, &length)))
        return QStringLiteral("<unknown>");
    return QString::fromUtf8(reinterpret_cast<const char*>(name), length);
}

SimResultSet oneRow()
{
    // A single integer column x with one row holding 7, used wherever a scripted SELECT only needs
    // to succeed.
    return {{SimColumn::integer("x")}, {{7}}};
}

} // namespace

void TestSessionState::init()
{
    // The server is not started here: open starts it on first use, after the test has set up
    // scripts or a responder.
    m_server = std::make_unique<SimServer>();
}

void TestSessionState::startModel()
{
    // Makes the workload model answer every batch; the tests that use it call this before their
    // first open.
    m_server->setResponder(std::make_shared<WorkloadModel>());
}

QSqlDatabase TestSessionState::open(const QString& name, const QString& database)
{
    // Starts the server lazily; if starting fails, the returned invalid database makes the
    // caller's isOpen check fail.
    if (!m_server->isListening() && !m_server->start())
        return {};
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
    // Recorded before the login is attempted, so cleanup removes the connection even when open
    // fails.
    m_names.append(name);
    // The Database attribute sets the login's initial catalogue, which is how
    // loginToUnknownDatabaseFails reaches an unknown database.
    db.setDatabaseName(QStringLiteral("DRIVER={FreeTDS};Server=127.0.0.1;Port=%1;TDS_Version=7.4;"
                                      "Database=%2;APP=Tolvane;UID=sa;PWD=secret;")
                           .arg(m_server->port())
                           .arg(database));
    // The result is deliberately not checked here; tests that expect a refused login inspect the
    // returned database themselves.
    db.open();
    return db;
}

QSqlQuery TestSessionState::run(const QString& sql, QSqlDatabase db)
{
    // Forward-only, and the exec result is left for the caller to read from isActive and
    // lastError.
    QSqlQuery q(db.isValid() ? db : m_db);
    q.setForwardOnly(true);
    q.exec(sql);
    return q;
}

void TestSessionState::cleanup()
{
    // m_db is released first, because removing a connection that a QSqlDatabase copy still refers
    // to makes Qt warn that it is in use.
    m_db = QSqlDatabase();
    for (const QString& name : std::as_const(m_names)) {
        // database(name, false) looks the connection up without trying to open it again.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    m_names.clear();
    // The server goes last, after every client connection has been closed.
    m_server.reset();
}

void TestSessionState::useSwitchesDatabaseAndTellsTheClient()
{
    m_db = open(QStringLiteral("a"));
    QVERIFY2(m_db.isOpen(), qPrintable(m_db.lastError().text()));
    // The driver's current catalogue must follow USE, not just the server's own record.
    QCOMPARE(currentCatalog(m_db), QStringLiteral("master"));
    QSqlQuery use = run(QStringLiteral("USE [tempdb];"));
    QVERIFY2(use.isActive(), qPrintable(errorOf(use)));
    QCOMPARE(currentCatalog(m_db), QStringLiteral("tempdb"));
    // Any SELECT is answered with one row, so the following batch succeeds and is logged with the
    // database it ran in.
    m_server->script().onText([](const QString& t) { return t.startsWith(u"SELECT"); },
                              SimResponse::result(oneRow()));
    QVERIFY(run(QStringLiteral("SELECT 1")).isActive());
    // The later batch runs where USE left the session.
    QCOMPARE(m_server->batches().last().database, QStringLiteral("tempdb"));
}

void TestSessionState::useOfUnknownDatabaseFailsAndKeepsTheOld()
{
    m_db = open(QStringLiteral("a"));
    // Switching to msdb first makes the kept database distinguishable from the login default
    // master.
    QVERIFY(run(QStringLiteral("USE msdb")).isActive());
    const QSqlQuery use = run(QStringLiteral("USE [Nowhere]"));
    QVERIFY2(failedWith(use, 911), qPrintable(errorOf(use)));
    QVERIFY(use.lastError().databaseText().contains(QStringLiteral("Database 'Nowhere' does not exist")));
    // After error 911, the session still reports msdb.
    QCOMPARE(currentCatalog(m_db), QStringLiteral("msdb"));
}

void TestSessionState::loginToUnknownDatabaseFails()
{
    // Connects with Nowhere as the initial catalogue, so the login itself must be refused.
    QSqlDatabase db = open(QStringLiteral("nowhere"), QStringLiteral("Nowhere"));
    QVERIFY(!db.isOpen());
    QVERIFY2(db.lastError().text().contains(QStringLiteral("Cannot open database \"Nowhere\"")),
             qPrintable(db.lastError().text()));
    // A second login under a new name shows the refusal did not disturb the server.
    QSqlDatabase ok = open(QStringLiteral("msdb"), QStringLiteral("msdb"));
    QVERIFY2(ok.isOpen(), qPrintable(ok.lastError().text()));
    QCOMPARE(currentCatalog(ok), QStringLiteral("msdb"));
}

void TestSessionState::procedureExistsOnlyWhereCreated_data()
{
    // installed means zyn_probe is created in tempdb first. found means the call must succeed;
    // otherwise it must fail with 2812.
    QTest::addColumn<QString>("database"); // where the call is made
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("found");

    QTest::newRow("before the install") << "tempdb"
                                        << "{call zyn_probe}" << false << false;
    QTest::newRow("after it") << "tempdb"
                              << "{call zyn_probe}" << true << true;
    QTest::newRow("by EXEC in a batch") << "tempdb"
                                        << "EXEC dbo.zyn_probe" << true << true;
    // Created in tempdb, so from master the two-part name misses, while the three-part name in the
    // next row finds it.
    QTest::newRow("another database, two-part name") << "master"
                                                     << "{call dbo.zyn_probe}" << true << false;
    QTest::newRow("another database, three-part name") << "master"
                                                       << "{call tempdb.dbo.zyn_probe}" << true << true;
    // Nothing is installed here: the procedure name comes from a variable that names a system
    // procedure through tempdb, and that must resolve.
    QTest::newRow("named by a variable") << "master"
                                         << "DECLARE @p nvarchar(300) = N'tempdb.sys.sp_executesql';\n"
                                            "EXEC @p N'SELECT 1';"
                                         << false << true;
    QTest::newRow("misspelled") << "tempdb"
                                << "EXEC zyn_prob" << true << false;
    QTest::newRow("never made") << "master"
                                << "{call no_such_procedure}" << true << false;
    QTest::newRow("system procedures resolve anywhere") << "master"
                                                        << "{call sp_who}" << false << true;
}

// Installs from tempdb, then moves to the row's database, so where the procedure was created and
// where it is called can differ.
void TestSessionState::procedureExistsOnlyWhereCreated()
{
    QFETCH(QString, database);
    QFETCH(QString, call);
    QFETCH(bool, installed);
    QFETCH(bool, found);

    m_db = open(QStringLiteral("a"));
    if (installed) {
        QVERIFY(run(QStringLiteral("USE tempdb")).isActive());
        const QSqlQuery create = run(QStringLiteral("CREATE PROCEDURE dbo.zyn_probe AS SELECT 1;"));
        QVERIFY2(create.isActive(), qPrintable(errorOf(create)));
    }
    QVERIFY(run(QStringLiteral("USE [%1]").arg(database)).isActive());
    const QSqlQuery q = run(call);
    if (found) {
        QVERIFY2(q.isActive(), qPrintable(errorOf(q)));
    } else {
        QVERIFY2(failedWith(q, 2812), qPrintable(errorOf(q)));
        QVERIFY2(q.lastError().databaseText().contains(QStringLiteral("Could not find stored procedure")),
                 qPrintable(errorOf(q)));
    }
}

void TestSessionState::procedureNeedsTheInstallingSessionsTables()
{
    // The installer's session is opened in tempdb and owns #snapshots.
    m_db = open(QStringLiteral("installer"), QStringLiteral("tempdb"));
    QVERIFY(run(QStringLiteral("CREATE TABLE #snapshots (id INT);")).isActive());
    QVERIFY(run(QStringLiteral("CREATE PROCEDURE dbo.zyn_reader AS SELECT id FROM #snapshots;")).isActive());
    QVERIFY(run(QStringLiteral("EXEC dbo.zyn_reader")).isActive());

    // The temporary table belongs to the session that made it.
    QSqlDatabase other = open(QStringLiteral("other"), QStringLiteral("tempdb"));
    // The same procedure run from a second session must fail with 208, because that session has no
    // #snapshots.
    const QSqlQuery q = run(QStringLiteral("EXEC dbo.zyn_reader"), other);
    QVERIFY2(failedWith(q, 208), qPrintable(errorOf(q)));
    QVERIFY(q.lastError().databaseText().contains(QStringLiteral("Invalid object name '#snapshots'")));
}

void TestSessionState::createOfAnExistingProcedureFails()
{
    m_db = open(QStringLiteral("a"), QStringLiteral("tempdb"));
    const QString create = QStringLiteral("CREATE PROCEDURE dbo.zyn_twice AS SELECT 1;");
    QVERIFY(run(create).isActive());
    // A second CREATE of the same name fails with 2714; after the guarded DROP, the name is free
    // again.
    QVERIFY2(failedWith(run(create), 2714), "a second CREATE must fail");
    QVERIFY(run(QStringLiteral("IF OBJECT_ID(N'dbo.zyn_twice') IS NOT NULL DROP PROCEDURE dbo.zyn_twice;"))
                .isActive());
    QVERIFY(run(create).isActive());
}

void TestSessionState::readPastDependsOnThePersistentIsolationLevel_data()
{
    // READPAST is allowed only at READ COMMITTED and REPEATABLE READ; the other levels must fail
    // with 650.
    QTest::addColumn<QString>("level");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("read uncommitted") << "READ UNCOMMITTED" << false;
    QTest::newRow("read committed") << "READ COMMITTED" << true;
    QTest::newRow("repeatable read") << "REPEATABLE READ" << true;
    QTest::newRow("snapshot") << "SNAPSHOT" << false;
    QTest::newRow("serializable") << "SERIALIZABLE" << false;
}

void TestSessionState::readPastDependsOnThePersistentIsolationLevel()
{
    QFETCH(QString, level);
    QFETCH(bool, allowed);

    // The script answers READPAST text, so a failure can only come from the server refusing the
    // hint at the session's level.
    m_server->script().onText([](const QString& t) { return t.contains(u"READPAST"); },
                              SimResponse::result(oneRow()));
    m_db = open(QStringLiteral("a"));
    const QString readPast = QStringLiteral("SELECT name FROM sys.objects WITH (READPAST);");
    // The level is set by one batch and holds for the next.
    QVERIFY(run(QStringLiteral("SET TRANSACTION ISOLATION LEVEL %1;").arg(level)).isActive());
    {
        const QSqlQuery q = run(readPast);
        if (allowed) {
            QVERIFY2(q.isActive(), qPrintable(errorOf(q)));
        } else {
            QVERIFY2(failedWith(q, 650), qPrintable(errorOf(q)));
            QVERIFY(
                q.lastError().databaseText().contains(QStringLiteral("READ COMMITTED or REPEATABLE READ")));
        }
    }
    // A batch that sets its own level first is not affected by what went before.
    {
        // READ COMMITTED set in the same batch overrides whatever level the row left on the
        // session.
        const QSqlQuery own =
            run(QStringLiteral("SET TRANSACTION ISOLATION LEVEL READ COMMITTED;\n") + readPast);
        QVERIFY2(own.isActive(), qPrintable(errorOf(own)));
    }
    // A comment or a string holding the words changes nothing.
    QVERIFY(run(QStringLiteral("SET TRANSACTION ISOLATION LEVEL SERIALIZABLE;")).isActive());
    // The level words in a comment and in a string literal must not be parsed as a SET, so
    // SERIALIZABLE stays in force and the last READPAST fails.
    QVERIFY(run(QStringLiteral("-- SET TRANSACTION ISOLATION LEVEL READ COMMITTED\n"
                               "SELECT 'SET TRANSACTION ISOLATION LEVEL READ COMMITTED';"))
                .isActive());
    QVERIFY(failedWith(run(readPast), 650));
}

void TestSessionState::lockTimeoutAndDeadlockPriorityPersist()
{
    // SELECTs are answered, so each option batch can be followed by a query whose logged options
    // can be read.
    m_server->script().onText([](const QString& t) { return t.startsWith(u"SELECT"); },
                              SimResponse::result(oneRow()));
    m_db = open(QStringLiteral("a"));
    QVERIFY(
        run(QStringLiteral("SET LOCK_TIMEOUT 5000; SET DEADLOCK_PRIORITY LOW; SET NOCOUNT ON;")).isActive());
    QVERIFY(run(QStringLiteral("SELECT 1")).isActive());
    // Each logged batch carries the session options in force when it ran. Here LOW is recorded as
    // -5 and LOCK_TIMEOUT 5000 as 5000 ms.
    SessionOptions options = m_server->batches().last().options;
    QCOMPARE(options.lockTimeoutMs, 5000);
    QCOMPARE(options.deadlockPriority, -5);
    QVERIFY(options.noCount);
    // The reverse settings: -1 for lock timeout, an explicit priority of 7, and NOCOUNT OFF.
    QVERIFY(run(QStringLiteral("SET LOCK_TIMEOUT -1; SET DEADLOCK_PRIORITY 7; SET NOCOUNT OFF;")).isActive());
    QVERIFY(run(QStringLiteral("SELECT 1")).isActive());
    options = m_server->batches().last().options;
    QCOMPARE(options.lockTimeoutMs, -1);
    QCOMPARE(options.deadlockPriority, 7);
    QVERIFY(!options.noCount);
}

void TestSessionState::optionsSetInsideExecuteSqlEndWithIt()
{
    m_server->script().onText([](const QString& t) { return t.contains(u"READPAST"); },
                              SimResponse::result(oneRow()));
    m_db = open(QStringLiteral("a"));
    // A statement with parameters goes through sp_executesql, whose SET ends with it.
    {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        // The bound value makes the client send an RPC, checked below, so the SET runs inside
        // sp_executesql.
        QVERIFY(q.prepare(QStringLiteral("SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED; SELECT ?")));
        q.addBindValue(1);
        QVERIFY2(q.exec(), qPrintable(errorOf(q)));
        QVERIFY(m_server->requests().last().kind == SimRequest::Kind::Rpc);
    }
    // READPAST is accepted afterwards, so the READ UNCOMMITTED set inside the RPC did not stay on
    // the session.
    const QSqlQuery after = run(QStringLiteral("SELECT name FROM sys.objects WITH (READPAST);"));
    QVERIFY2(after.isActive(), qPrintable(errorOf(after)));
}

void TestSessionState::noCountLeavesTheRowCountOut()
{
    // Three rows for any text containing "FROM t", so the expected count is 3 whenever NOCOUNT is
    // off.
    m_server->script().onText([](const QString& t) { return t.contains(u"FROM t"); },
                              SimResponse::result({{SimColumn::integer("x")}, {{1}, {2}, {3}}}));
    m_db = open(QStringLiteral("a"));
    auto rowCount = [this] {
        QSqlQuery q = run(QStringLiteral("SELECT x FROM t"));
        // Drains the result so the driver has seen the end of the set before the row count is
        // asked for.
        while (q.next()) {
        }
        // The initial value -2 is one no driver reports, so a call that never wrote it cannot be
        // mistaken for -1.
        SQLLEN count = -2;
        SQLRowCount(static_cast<SQLHSTMT>(q.result()->handle().value<void*>()), &count);
        return qint64(count);
    };
    QCOMPARE(rowCount(), 3);
    QVERIFY(run(QStringLiteral("SET NOCOUNT ON")).isActive());
    // With NOCOUNT ON, the server sends no count and the driver reports -1.
    QCOMPARE(rowCount(), -1);
    QVERIFY(run(QStringLiteral("SET NOCOUNT OFF")).isActive());
    QCOMPARE(rowCount(), 3);
}

void TestSessionState::modelAnswersOnlyTheTextsItKnows_data()
{
    QTest::addColumn<QString>("text");
    // 0 means the model must answer; any other value is the error number it must fail with.
    QTest::addColumn<int>("error"); // 0: answered

    const QString date = SqlResource::text(QStringLiteral("server_clock"));
    QTest::newRow("the program's text") << date << 0;
    // The program's clock query with one function swapped must be refused with 102 even though its
    // marker stays.
    QTest::newRow("its marker on other text")
        << QString(date).replace(QStringLiteral("GETDATE()"), QStringLiteral("SYSDATETIME()")) << 102;
    QTest::newRow("unmarked text") << QStringLiteral("SELECT @@SPID") << 102;
    QTest::newRow("a missing procedure") << QStringLiteral("EXEC dbo.zyn_nothing") << 2812;
    // SET and USE alone need no model answer and succeed.
    QTest::newRow("session statements alone") << QStringLiteral("SET NOCOUNT ON; USE tempdb;") << 0;
}

void TestSessionState::modelAnswersOnlyTheTextsItKnows()
{
    QFETCH(QString, text);
    QFETCH(int, error);

    // The model answers only texts it recognises; everything else must fail.
    startModel();
    m_db = open(QStringLiteral("a"));
    QVERIFY2(m_db.isOpen(), qPrintable(m_db.lastError().text()));
    const QSqlQuery q = run(text);
    if (error == 0)
        QVERIFY2(q.isActive(), qPrintable(errorOf(q)));
    else
        QVERIFY2(failedWith(q, error), qPrintable(errorOf(q)));
}

void TestSessionState::blockingRunThenFragmentationRunOnOneConnection()
{
    // The analysis connection runs the blocking list on every tick and the fragmentation
    // analysis on demand. The first leaves the session at READ UNCOMMITTED, where the
    // second's READPAST hints are refused unless it sets its own level.
    startModel();
    m_db = open(QStringLiteral("analysis"));
    QVERIFY2(m_db.isOpen(), qPrintable(m_db.lastError().text()));
    {
        const QSqlQuery blocking = run(SqlResource::text(QStringLiteral("blocking")));
        QVERIFY2(blocking.isActive(), qPrintable(errorOf(blocking)));
    }
    // After the blocking query, the session is left at READ UNCOMMITTED.
    QCOMPARE(m_server->batches().last().options.isolation, IsolationLevel::ReadUncommitted);
    // The fragmentation analysis then runs in a user database on the same session.
    QVERIFY(run(QStringLiteral("USE [SalesDemo]")).isActive());
    {
        QSqlQuery fragmentation = run(SqlResource::text(QStringLiteral("index_fragmentation")));
        QVERIFY2(fragmentation.isActive(), qPrintable(errorOf(fragmentation)));
        // It must yield a row, not merely avoid error 650.
        QVERIFY(fragmentation.next());
    }
    // And the other way round: the blocking list still reads uncommitted afterwards.
    QVERIFY(run(SqlResource::text(QStringLiteral("blocking"))).isActive());
    QCOMPARE(m_server->batches().last().options.isolation, IsolationLevel::ReadUncommitted);
}

// Checks that a restart ends every session, empties tempdb, refuses logins for a time and advances
// the start time.
void TestSessionState::restartEmptiesTempdbAndRefusesLoginsForAWhile()
{
    m_db = open(QStringLiteral("before"), QStringLiteral("tempdb"));
    QVERIFY(run(QStringLiteral("CREATE PROCEDURE dbo.zyn_probe AS SELECT 1;")).isActive());
    QVERIFY(run(QStringLiteral("EXEC dbo.zyn_probe")).isActive());
    // Captured so the restart can be shown to advance it.
    const QDateTime started = m_server->startTime();

    m_server->restart(1500);
    // The restart ends the existing session, so the old connection can no longer run the
    // procedure.
    QVERIFY(m_server->waitForOpenSessions(0));
    QVERIFY(!run(QStringLiteral("EXEC dbo.zyn_probe")).isActive());
    QVERIFY(m_server->startTime() > started);

    // A login straight after the restart is refused with "Login failed".
    QSqlDatabase early = open(QStringLiteral("early"), QStringLiteral("tempdb"));
    QVERIFY(!early.isOpen());
    QVERIFY2(early.lastError().text().contains(QStringLiteral("Login failed")),
             qPrintable(early.lastError().text()));

    QSqlDatabase later;
    int attempt = 0;
    // Retries for up to 10 s, each attempt under a new name, so that every attempt is registered
    // for cleanup and no name is reused.
    QTRY_VERIFY_WITH_TIMEOUT(
        (later = open(QStringLiteral("later%1").arg(attempt++), QStringLiteral("tempdb"))).isOpen(), 10000);
    // tempdb starts empty: the procedure must be created again.
    const QSqlQuery gone = run(QStringLiteral("EXEC dbo.zyn_probe"), later);
    // The later session sees no zyn_probe: 2812.
    QVERIFY2(failedWith(gone, 2812), qPrintable(errorOf(gone)));
}

void TestSessionState::modelOfA2005ServerAnswersAsOne()
{
    // "tolvane-simserver --model --version 2005": the login answer and the queries agree.
    const std::optional<ModelRelease> release = modelRelease(QStringLiteral("2005"));
    // "2005" must be a known release and "2003" must not.
    QVERIFY(release);
    QVERIFY(!modelRelease(QStringLiteral("2003")));
    // The server must be configured for the release before the first open, since open starts it.
    serveWorkloadModel(*m_server, *release);
    m_db = open(QStringLiteral("a"));
    QVERIFY2(m_db.isOpen(), qPrintable(m_db.lastError().text()));
    const auto hdbc = static_cast<SQLHDBC>(m_db.driver()->handle().value<void*>());
    SQLCHAR version[64] = {};
    SQLSMALLINT length = 0;
    // The version the login reported to the driver; it must begin with "09.00" to agree with what
    // the clock query returns in column 2.
    QVERIFY(SQL_SUCCEEDED(SQLGetInfo(hdbc, SQL_DBMS_VER, version, sizeof version, &length)));
    QVERIFY2(QByteArray(reinterpret_cast<const char*>(version)).startsWith("09.00"),
             reinterpret_cast<const char*>(version));
    QSqlQuery date = run(SqlResource::text(QStringLiteral("server_clock")));
    QVERIFY2(date.next(), qPrintable(errorOf(date)));
    QCOMPARE(date.value(2).toString(), QStringLiteral("9"));
}

// Runs the test object without a GUI application.
QTEST_GUILESS_MAIN(TestSessionState)
#include "tst_sessionstate.moc"
