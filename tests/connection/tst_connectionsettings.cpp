#include "connection/connectionsettings.h"
#include "settings/tolvaneerror.h"

#include <QTest>

// Connection strings built from the settings, without a server.
class TestConnectionSettings final : public QObject {
    Q_OBJECT

private slots:
    void quoting_data();
    void quoting();
    void freeTdsRejectsWhatItCannotHold();
    void serverLoginString();
    void windowsLoginStringHasNoLogin();
    void otherDriverUsesItsPortForm();
    void badPortText_data();
    void badPortText();
    void unknownAuthenticationIsRefused();
    void dsnInServerIsRefused();
    void profileSettings();
    void secretsAreRemoved();
};

void TestConnectionSettings::quoting_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("standard");
    QTest::addColumn<QString>("freeTds");

    QTest::newRow("plain") << "sa"
                           << "{sa}"
                           << "{sa}";
    QTest::newRow("empty") << ""
                           << "{}"
                           << "{}";
    QTest::newRow("semicolon") << "a;b"
                               << "{a;b}"
                               << "{a;b}";
    QTest::newRow("brace") << "a}b"
                           << "{a}}b}"
                           << "{a}b}";
    QTest::newRow("trailing brace") << "ab}"
                                    << "{ab}}}"
                                    << "{ab}}";
    QTest::newRow("keyword inside") << "x;PWD=y"
                                    << "{x;PWD=y}"
                                    << "{x;PWD=y}";
    QTest::newRow("blanks") << " a "
                            << "{ a }"
                            << "{ a }";
}

void TestConnectionSettings::quoting()
{
    QFETCH(QString, value);
    QFETCH(QString, standard);
    QFETCH(QString, freeTds);
    QCOMPARE(quoteOdbcValue(value, OdbcQuoting::Standard, QStringLiteral("value")), standard);
    QCOMPARE(quoteOdbcValue(value, OdbcQuoting::FreeTds, QStringLiteral("value")), freeTds);
}

void TestConnectionSettings::freeTdsRejectsWhatItCannotHold()
{
    try {
        quoteOdbcValue(QStringLiteral("top};secret"), OdbcQuoting::FreeTds, QStringLiteral("password"));
        QFAIL("no error");
    } catch (const TolvaneError& e) {
        QVERIFY(e.message().contains(QStringLiteral("password")));
        QVERIFY(!e.message().contains(QStringLiteral("secret")));
    }
    QCOMPARE(quoteOdbcValue(QStringLiteral("top};secret"), OdbcQuoting::Standard, QStringLiteral("password")),
             QStringLiteral("{top}};secret}"));
    QCOMPARE(quotingForDriver(QStringLiteral("FreeTDS")), OdbcQuoting::FreeTds);
    QCOMPARE(quotingForDriver(QStringLiteral("ODBC Driver 18 for SQL Server")), OdbcQuoting::Standard);
}

void TestConnectionSettings::serverLoginString()
{
    ConnectionSettings s;
    s.server = QStringLiteral("db;host");
    s.port = QStringLiteral(" 1433 ");
    s.userName = QStringLiteral("mon}itor");
    s.password = QStringLiteral("p;w}d");
    const OdbcConnectionString c = buildConnectionString(s);
    QCOMPARE(c.server, QStringLiteral("DRIVER={FreeTDS};Server={db;host};Port=1433;TDS_Version={7.4};"
                                      "ClientCharset={UTF-8};Database={master};APP={Tolvane};"));
    QCOMPARE(c.userName, QStringLiteral("{mon}itor}"));
    QCOMPARE(c.password, QStringLiteral("{p;w}d};"));
}

void TestConnectionSettings::windowsLoginStringHasNoLogin()
{
    ConnectionSettings s;
    s.authentication = ConnectionSettings::Windows;
    s.server = QStringLiteral("host\\inst");
    s.port = QStringLiteral("1433");
    s.userName = QStringLiteral("ignored");
    s.password = QStringLiteral("ignored");
    const OdbcConnectionString c = buildConnectionString(s);
    QVERIFY(c.server.endsWith(QStringLiteral("Trusted_Connection={yes};")));
    QVERIFY(c.server.contains(QStringLiteral("Server={host\\inst};")));
    QVERIFY(!c.server.contains(QStringLiteral("UID")));
    QVERIFY(!c.server.contains(QStringLiteral("ignored")));
    QVERIFY(c.userName.isEmpty());
    QVERIFY(c.password.isEmpty());
}

void TestConnectionSettings::otherDriverUsesItsPortForm()
{
    ConnectionSettings s;
    s.odbcDriver = QStringLiteral("ODBC Driver 18 for SQL Server");
    s.server = QStringLiteral("host");
    s.port = QStringLiteral("1444");
    s.password = QStringLiteral("a}b");
    const OdbcConnectionString c = buildConnectionString(s);
    QVERIFY(
        c.server.startsWith(QStringLiteral("DRIVER={ODBC Driver 18 for SQL Server};Server={host,1444};")));
    QVERIFY(!c.server.contains(QStringLiteral("TDS_Version")));
    QCOMPARE(c.password, QStringLiteral("{a}}b};"));
}

void TestConnectionSettings::badPortText_data()
{
    QTest::addColumn<QString>("port");
    QTest::newRow("empty") << "";
    QTest::newRow("letters") << "14x3";
    QTest::newRow("fraction") << "1433.5";
    QTest::newRow("zero") << "0";
    QTest::newRow("too big") << "65536";
    QTest::newRow("negative") << "-1";
}

void TestConnectionSettings::badPortText()
{
    QFETCH(QString, port);
    ConnectionSettings s;
    s.server = QStringLiteral("host");
    s.port = port;
    QVERIFY_THROWS_EXCEPTION(TolvaneError, buildConnectionString(s));
}

void TestConnectionSettings::unknownAuthenticationIsRefused()
{
    ConnectionSettings s;
    s.authentication = QStringLiteral("auOther");
    s.server = QStringLiteral("host");
    s.port = QStringLiteral("1433");
    QVERIFY_THROWS_EXCEPTION(TolvaneError, buildConnectionString(s));
}

void TestConnectionSettings::dsnInServerIsRefused()
{
    ConnectionSettings s;
    s.server = QStringLiteral("sql.DSN.example");
    s.port = QStringLiteral("1433");
    QVERIFY_THROWS_EXCEPTION(TolvaneError, buildConnectionString(s));
}

void TestConnectionSettings::profileSettings()
{
    ConnectionProfile p;
    p.authentication = ConnectionProfile::Server;
    p.server = QStringLiteral("srv");
    p.port = QStringLiteral("1500");
    p.database = QStringLiteral("other");
    p.userName = QStringLiteral("u");
    p.password = QStringLiteral("pw");
    p.hasLogin = true;
    ConnectionSettings s = ConnectionSettings::fromProfile(p);
    QCOMPARE(s.database, QStringLiteral("master"));
    QCOMPARE(s.userName, QStringLiteral("u"));
    QCOMPARE(s.password, QStringLiteral("pw"));
    QCOMPARE(s.portNumber(), 1500);

    p.authentication = ConnectionProfile::Windows;
    s = ConnectionSettings::fromProfile(p);
    QVERIFY(s.isWindowsAuthentication());
    QVERIFY(s.userName.isEmpty());
    QVERIFY(s.password.isEmpty());
}

void TestConnectionSettings::secretsAreRemoved()
{
    ConnectionSettings s;
    s.password = QStringLiteral("Hunter2;}");
    QCOMPARE(withoutSecrets(QStringLiteral("login Hunter2;} failed"), s), QStringLiteral("login *** failed"));
    QCOMPARE(withoutSecrets(QStringLiteral("DRIVER={x};PWD={a;b};UID=c"), s),
             QStringLiteral("DRIVER={x};PWD=***;UID=c"));
    QCOMPARE(withoutSecrets(QStringLiteral("uid=a;pwd=plain;x=1"), s), QStringLiteral("uid=a;PWD=***;x=1"));
}

QTEST_GUILESS_MAIN(TestConnectionSettings)
#include "tst_connectionsettings.moc"
