/*
 * Tests ServerConnections' connect with a profile against a SimServer. Each test gets a fresh
 * temporary data folder, a started server that answers the MSQuery1 marker with a one-row version
 * result, and a new ServerConnections. Profiles are written through writeProfile (loginProfile) or
 * as raw encoded lines (writeLines), so malformed files can be tried. Every connect goes through
 * WorkerWait::connectWithProfile, which runs the event loop until the callback hands back the
 * error text. The checks then read the server's recorded logins, batches and open sessions.
 */
#include "connection/profile.h"
#include "connection/serverconnections.h"
#include "settings/tolvaneerror.h"
#include "simserver/simserver.h"
#include "simsettings.h"
#include "workerwait.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The connect operations: both connections from one profile, versionQuery, databaseListQuery,
// "Disconnect" and the profile failures.
class TestConnect final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A failing QVERIFY in init returns early, and the test function that follows is counted as
    // failed.
    void init();
    void cleanup();

    void loginProfileConnectsBoth();
    void sameProfileAgainKeepsTheSessions();
    void integratedProfileUsesNoLogin();
    void fourthLineIsNotUsed();
    void profileFailuresChangeNothing_data();
    void profileFailuresChangeNothing();
    void unknownAuthenticationChangesNothing();
    void secondConnectionRefusedLeavesFirstOpen();
    void disconnectClosesBoth();
    void databaseList();

private:
    QString writeLines(const QString& name, const QStringList& entries);
    QString loginProfile(const QString& password = QStringLiteral("pw;}x"));
    // The connect's error; empty when it succeeded.
    QString connectTo(const QString& path) { return WorkerWait::connectWithProfile(*m_connections, path); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SimServer> m_server;
    std::unique_ptr<ServerConnections> m_connections;
};

void TestConnect::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Points the data folder at this test's temporary directory, so nothing written by one test is
    // seen by the next.
    qputenv("TOLVANE_HOME", m_dir->path().toLocal8Bit());
    m_server = std::make_unique<SimServer>();
    QVERIFY(m_server->start());
    // versionQuery reads this scripted row back as its Server field in loginProfileConnectsBoth.
    m_server->script().onMarker(QStringLiteral("MSQuery1"),
                                SimResponse::result({{SimColumn::nVarChar("Server", 300)},
                                                     {{QStringLiteral("Simulated SQL Server 2019")}}}));
    m_connections = std::make_unique<ServerConnections>();
}

// Torn down in reverse order: the connections close their sessions while the server still runs,
// and the folder holding the profiles goes last.
void TestConnect::cleanup()
{
    m_connections.reset();
    m_server.reset();
    m_dir.reset();
}

// Writes each entry through encodeProfileEntry with CRLF endings, bypassing writeProfile so a test
// can give wrong line counts or values. When the file cannot be opened it returns an empty path,
// and the connect then fails.
QString TestConnect::writeLines(const QString& name, const QStringList& entries)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    for (const QString& entry : entries)
        file.write(encodeProfileEntry(entry).toLatin1() + "\r\n");
    return path;
}

// The default password holds ';' and '}', which need quoting in a connection string. Every call
// rewrites the same login.txt, which sameProfileAgainKeepsTheSessions relies on to change the
// password behind an unchanged path.
QString TestConnect::loginProfile(const QString& password)
{
    ConnectionProfile p;
    p.authentication = ConnectionProfile::Server;
    p.server = QStringLiteral("127.0.0.1");
    p.port = QString::number(m_server->port());
    p.userName = QStringLiteral("monitor");
    p.password = password;
    p.hasLogin = true;
    const QString path = m_dir->filePath(QStringLiteral("login.txt"));
    writeProfile(path, p);
    return path;
}

void TestConnect::loginProfileConnectsBoth()
{
    // An empty error means the connect succeeded.
    QCOMPARE(connectTo(loginProfile()), QString());
    QVERIFY(m_connections->monitorConnection().isOpen());
    QVERIFY(m_connections->analysisConnection().isOpen());
    // Two sessions, one for the monitoring connection and one for the analysis connection.
    QCOMPARE(m_server->openSessions(), 2);
    const QList<SimLogin> logins = m_server->logins();
    QCOMPARE(logins.size(), 2);
    for (const SimLogin& login : logins) {
        QCOMPARE(login.userName, QStringLiteral("monitor"));
        QCOMPARE(login.password, QStringLiteral("pw;}x"));
        QCOMPARE(login.appName, QStringLiteral("Tolvane"));
        // Both logins use master.
        QCOMPARE(login.database, QStringLiteral("master"));
    }
    // versionQuery ran on the monitoring connection, the first session.
    QVERIFY(m_connections->versionQuery().isActive());
    QCOMPARE(m_connections->versionQuery().fieldValue(QStringLiteral("Server")),
             QVariant(QStringLiteral("Simulated SQL Server 2019")));
    QCOMPARE(m_server->batches().last().sessionId, logins.first().sessionId);
    QCOMPARE(m_connections->monitorConnection().serverName(), QStringLiteral("127.0.0.1"));
    // Only a prefix is checked, and it is not the scripted "Simulated SQL Server 2019", so
    // serverVersion is not read from versionQuery's row.
    QVERIFY(m_connections->monitorConnection().serverVersion().startsWith(
        QStringLiteral("Microsoft SQL Server ")));
}

void TestConnect::sameProfileAgainKeepsTheSessions()
{
    const QString path = loginProfile();
    QCOMPARE(connectTo(path), QString());
    QCOMPARE(connectTo(path), QString());
    // An unchanged profile sends no new login: the count stays at 2, and only versionQuery runs
    // again.
    QCOMPARE(m_server->logins().size(), 2);
    QCOMPARE(m_server->openSessions(), 2);
    QCOMPARE(m_server->batches().size(), 2); // versionQuery twice, on the same session
    QCOMPARE(m_server->batches().at(0).sessionId, m_server->batches().at(1).sessionId);

    // The same path now holds a different password, so the next connect logs both connections in
    // again (4 logins). waitForOpenSessions lets the two old sessions close, since that may happen
    // after the connect reports.
    loginProfile(QStringLiteral("new password"));
    QCOMPARE(connectTo(path), QString());
    QCOMPARE(m_server->logins().size(), 4);
    QVERIFY(m_server->waitForOpenSessions(2));
}

void TestConnect::integratedProfileUsesNoLogin()
{
    ConnectionProfile p;
    p.authentication = ConnectionProfile::Windows;
    p.server = QStringLiteral("127.0.0.1");
    p.port = QString::number(m_server->port());
    const QString path = m_dir->filePath(QStringLiteral("windows.txt"));
    writeProfile(path, p);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A Windows profile is written as four CRLF lines; a login profile needs six, as the five-line
    // row of profileFailuresChangeNothing shows.
    QCOMPARE(file.readAll().count("\r\n"), 4);

    // This machine has no Kerberos ticket: the client library refuses before a login is
    // sent, and says so.
    const QString error = connectTo(path);
    // Either outcome passes: success where integrated login works, or the client library's
    // refusal. The checks below look at the settings that were used, which hold in both cases.
    QVERIFY2(error.isEmpty() || error.contains(QStringLiteral("FreeTDS")), qPrintable(error));
    const ConnectionSettings& used = m_connections->monitorConnection().settings();
    QVERIFY(used.isWindowsAuthentication());
    QVERIFY(used.userName.isEmpty());
    QVERIFY(used.password.isEmpty());
    QVERIFY(buildConnectionString(used).server.contains(QStringLiteral("Trusted_Connection={yes}")));
    // Any login that did reach the server must be an integrated one.
    for (const SimLogin& login : m_server->logins())
        QVERIFY(login.integratedSecurity);
}

void TestConnect::fourthLineIsNotUsed()
{
    // Six raw lines: authentication, server, port, database, user name, password. The database
    // entry msdb must not reach the server.
    const QString path =
        writeLines(QStringLiteral("other.txt"), {QStringLiteral("auServer"), QStringLiteral("127.0.0.1"),
                                                 QString::number(m_server->port()), QStringLiteral("msdb"),
                                                 QStringLiteral("monitor"), QStringLiteral("x")});
    QCOMPARE(connectTo(path), QString());
    QCOMPARE(m_server->logins().size(), 2);
    QCOMPARE(m_server->logins().first().database, QStringLiteral("master"));
    QCOMPARE(m_server->logins().last().database, QStringLiteral("master"));
}

void TestConnect::profileFailuresChangeNothing_data()
{
    QTest::addColumn<QStringList>("entries"); // empty: no file at all
    QTest::newRow("missing file") << QStringList();
    QTest::newRow("three lines") << QStringList({"auServer", "127.0.0.1", "1433"});
    QTest::newRow("five lines") << QStringList({"auServer", "127.0.0.1", "1433", "master", "monitor"});
    QTest::newRow("port text") << QStringList(
        {"auServer", "127.0.0.1", "14x3", "master", "monitor", "secret"});
}

void TestConnect::profileFailuresChangeNothing()
{
    QFETCH(QStringList, entries);
    // A good connect first, so the test can show that a failed one leaves both sessions and the
    // old settings as they were.
    QCOMPARE(connectTo(loginProfile()), QString());
    const int logins = int(m_server->logins().size());
    const QString path = entries.isEmpty() ? m_dir->filePath(QStringLiteral("none.txt"))
                                           : writeLines(QStringLiteral("bad.txt"), entries);
    QVERIFY(!connectTo(path).isEmpty());
    QVERIFY(m_connections->monitorConnection().isOpen());
    QVERIFY(m_connections->analysisConnection().isOpen());
    // A rejected profile sends no login at all.
    QCOMPARE(m_server->logins().size(), logins);
    QCOMPARE(m_server->openSessions(), 2);
    // The previous settings, password included, survive the failed connect.
    QCOMPARE(m_connections->monitorConnection().settings().password, QStringLiteral("pw;}x"));
}

void TestConnect::unknownAuthenticationChangesNothing()
{
    QCOMPARE(connectTo(loginProfile()), QString());
    const QString path =
        writeLines(QStringLiteral("odd.txt"), {QStringLiteral("auOther"), QStringLiteral("elsewhere"),
                                               QStringLiteral("1"), QStringLiteral("master")});
    // A profile with an unknown authentication reports success but sends no login; the open
    // connections and versionQuery stay as they were.
    QCOMPARE(connectTo(path), QString());
    QCOMPARE(m_server->logins().size(), 2);
    QCOMPARE(m_connections->monitorConnection().serverName(), QStringLiteral("127.0.0.1"));
    QVERIFY(m_connections->versionQuery().isActive());

    // With both closed, versionQuery then fails with the not-connected error.
    m_connections->disconnectAll();
    // disconnectAll only posts the closes; waiting until each worker is idle makes sure they have
    // run before the next connect.
    QVERIFY(WorkerWait::idle(m_connections->monitorConnection()));
    QVERIFY(WorkerWait::idle(m_connections->analysisConnection()));
    QVERIFY(!connectTo(path).isEmpty());
    QVERIFY(!m_connections->monitorConnection().isOpen());
}

void TestConnect::secondConnectionRefusedLeavesFirstOpen()
{
    const QString path = loginProfile();
    QCOMPARE(connectTo(path), QString());
    // Only the analysis connection is closed, so the next connect has to log in again for it
    // alone; the login it now sends no longer matches what the server requires.
    WorkerWait::close(m_connections->analysisConnection());
    m_server->requireLogin(QStringLiteral("someone"), QStringLiteral("else"));
    const QString error = connectTo(path);
    QVERIFY2(error.contains(QStringLiteral("Login failed")), qPrintable(error));
    // The refusal is reported without echoing the password from the profile.
    QVERIFY(!error.contains(QStringLiteral("pw;}x")));
    QVERIFY(m_connections->monitorConnection().isOpen());
    QVERIFY(!m_connections->analysisConnection().isOpen());
}

void TestConnect::disconnectClosesBoth()
{
    QCOMPARE(connectTo(loginProfile()), QString());
    // Runs versionQuery once more on the monitoring connection, giving a fresh result for the
    // check at the end.
    QVERIFY(WorkerWait::run(m_connections->monitorConnection(), m_connections->versionQuery()).ok());
    m_connections->disconnectAll();
    QVERIFY(WorkerWait::idle(m_connections->monitorConnection()));
    QVERIFY(WorkerWait::idle(m_connections->analysisConnection()));
    QVERIFY(!m_connections->monitorConnection().isOpen());
    QVERIFY(!m_connections->analysisConnection().isOpen());
    // Waits for the server to see both sessions end, which can come after the workers go idle.
    QVERIFY(m_server->waitForOpenSessions(0));
    // Nothing else changes: the last result stays.
    QVERIFY(m_connections->versionQuery().hasRows());
}

void TestConnect::databaseList()
{
    // Scripts the answer to the batch carrying the dbQry marker, which databaseListQuery sends.
    m_server->script().onMarker(QStringLiteral("dbQry"),
                                SimResponse::result({{SimColumn::nVarChar("dbname", 128)},
                                                     {{"master"}, {"model"}, {"msdb"}, {"tempdb"}}}));
    QCOMPARE(connectTo(loginProfile()), QString());
    QVERIFY(WorkerWait::run(m_connections->monitorConnection(), m_connections->databaseListQuery()).ok());
    QStringList names;
    for (const QVariantList& row : m_connections->databaseListQuery().table().rows)
        names << row.first().toString();
    QCOMPARE(names, QStringList({"master", "model", "msdb", "tempdb"}));
    // The batch that produced the list carries SET NOCOUNT ON.
    QVERIFY(m_server->batches().last().text.contains(QStringLiteral("SET NOCOUNT ON")));
}

// A QCoreApplication without a GUI is enough, since the tests only need an event loop for the
// workers' replies.
QTEST_GUILESS_MAIN(TestConnect)
#include "tst_connect.moc"
