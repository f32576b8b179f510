/*
 * Tests what ConnectionSettings turn into without any server: quoteOdbcValue in its two styles,
 * the keys buildConnectionString writes for each driver, authentication and encryption choice, its
 * refusals through TolvaneError, fromProfile, FreeTdsConfig::sectionName and withoutSecrets.
 * Data-driven tests pair a _data function that adds columns and rows with a test function that
 * fetches them once per row. buildConnectionString returns the server part and, apart from it, the
 * quoted user name and password.
 */
#include "connection/connectionsettings.h"
#include "connection/freetdsconfig.h"
#include "settings/tolvaneerror.h"

#include <QTest>

// Connection strings built from the settings, without a server.
class TestConnectionSettings final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void quoting_data();
    void quoting();
    void freeTdsRejectsWhatItCannotHold();
    void serverLoginString();
    void windowsLoginStringHasNoLogin();
    void otherDriverUsesItsPortForm();
    void badPortText_data();
    void badPortText();
    void unknownAuthenticationIsRefused();
    void absurdLengthsAreRefusedBeforeTheDriver_data();
    void absurdLengthsAreRefusedBeforeTheDriver();
    void dsnInServerIsRefused();
    void profileSettings();
    void encryptionKeys_data();
    void encryptionKeys();
    void checkedServerMustFitFreeTdsConf_data();
    void checkedServerMustFitFreeTdsConf();
    void checkedSectionNames();
    void secretsAreRemoved();
};

// Both styles wrap the value in braces and keep ';', '=', keywords and blanks verbatim. Only
// Standard doubles each '}': "a}b" becomes "{a}}b}", while FreeTds gives "{a}b}".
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
    // Standard gives three closing braces: the doubled '}' of the value, then the one that ends
    // the value.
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
    // The third argument names the field that an error message speaks of, as
    // freeTdsRejectsWhatItCannotHold checks.
    QCOMPARE(quoteOdbcValue(value, OdbcQuoting::Standard, QStringLiteral("value")), standard);
    QCOMPARE(quoteOdbcValue(value, OdbcQuoting::FreeTds, QStringLiteral("value")), freeTds);
}

// "top};secret" cannot be written in FreeTds form, so it throws. The message names the field
// ("password") but never shows the value, while Standard form takes it by doubling the brace.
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
    // quotingForDriver picks FreeTds for the FreeTDS driver name and Standard for the Microsoft
    // driver.
    QCOMPARE(quotingForDriver(QStringLiteral("FreeTDS")), OdbcQuoting::FreeTds);
    QCOMPARE(quotingForDriver(QStringLiteral("ODBC Driver 18 for SQL Server")), OdbcQuoting::Standard);
}

// Default settings use FreeTDS: TDS 7.4, UTF-8, database master and APP Tolvane. The port " 1433 "
// is trimmed to 1433 and written as a Port key of its own. In FreeTds form neither user name nor
// password doubles its brace, and the password keeps its trailing ';'.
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

// With Windows authentication the string ends with Trusted_Connection, and the user name and
// password are dropped even when set.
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

// A driver other than FreeTDS gets the port after a comma in Server ("host,1444") and no
// TDS_Version. Standard quoting doubles the password's brace: "a}b" becomes "{a}}b};".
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

// None of these is a whole number from 1 to 65535 (0 and 65536 sit just outside), and each must
// throw.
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
    // Neither the Server nor the Windows constant, so building must throw.
    s.authentication = QStringLiteral("auOther");
    s.server = QStringLiteral("host");
    s.port = QStringLiteral("1433");
    QVERIFY_THROWS_EXCEPTION(TolvaneError, buildConnectionString(s));
}

// The limits are 128 characters for password and user name and 255 for the server name. Exactly
// 128 passes (empty message), and the message gives the length but never the text.
void TestConnectionSettings::absurdLengthsAreRefusedBeforeTheDriver_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("message");
    QTest::newRow("password of 100,000")
        << "password" << 100000 << "The password has 100000 characters; SQL Server takes at most 128.";
    QTest::newRow("password of 129") << "password" << 129
                                     << "The password has 129 characters; SQL Server takes at most 128.";
    QTest::newRow("password of 128") << "password" << 128 << "";
    QTest::newRow("user name") << "userName" << 200
                               << "The user name has 200 characters; SQL Server takes at most 128.";
    QTest::newRow("server") << "server" << 256
                            << "The server name has 256 characters; SQL Server takes at most 255.";
}

void TestConnectionSettings::absurdLengthsAreRefusedBeforeTheDriver()
{
    QFETCH(QString, field);
    QFETCH(int, length);
    QFETCH(QString, message);
    ConnectionSettings s;
    s.server = QStringLiteral("host");
    s.port = QStringLiteral("1433");
    s.userName = QStringLiteral("monitor");
    // The field under test is filled with length copies of 'x'; the other fields hold values that
    // pass.
    const QString text(length, QLatin1Char('x'));
    if (field == QLatin1String("password"))
        s.password = text;
    else if (field == QLatin1String("userName"))
        s.userName = text;
    else
        s.server = text;
    try {
        buildConnectionString(s);
        // Reaching this line means nothing was thrown, which only the row with an empty message
        // allows.
        QVERIFY2(message.isEmpty(), "accepted");
    } catch (const TolvaneError& e) {
        QCOMPARE(e.message(), message);
    }
}

void TestConnectionSettings::dsnInServerIsRefused()
{
    ConnectionSettings s;
    // This server text, with DSN in it, must throw.
    s.server = QStringLiteral("sql.DSN.example");
    s.port = QStringLiteral("1433");
    QVERIFY_THROWS_EXCEPTION(TolvaneError, buildConnectionString(s));
}

// fromProfile always sets database master, even when the profile names "other", and turns the port
// text into 1500. When the profile leaves them unset, encryption is Optional and the server
// certificate is not trusted.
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

    QCOMPARE(s.encryption, ConnectionEncryption::Optional);
    QVERIFY(!s.trustServerCertificate);

    // Switched to Windows, the user name and password are dropped, while encryption and trust are
    // copied from the profile.
    p.authentication = ConnectionProfile::Windows;
    p.encryption = ConnectionEncryption::Mandatory;
    p.trustServerCertificate = true;
    s = ConnectionSettings::fromProfile(p);
    QVERIFY(s.isWindowsAuthentication());
    QVERIFY(s.userName.isEmpty());
    QVERIFY(s.password.isEmpty());
    QCOMPARE(s.encryption, ConnectionEncryption::Mandatory);
    QVERIFY(s.trustServerCertificate);
}

// Each row lists substrings the server part must contain and substrings it must not. For FreeTDS,
// Mandatory with trust adds Encryption={require}, while Mandatory with the certificate checked
// swaps Server= for a Servername= section and a separate Port. The other driver uses Encrypt and
// TrustServerCertificate instead.
void TestConnectionSettings::encryptionKeys_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<ConnectionEncryption>("encryption");
    QTest::addColumn<bool>("trust");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    const QString freeTds = ConnectionSettings::DefaultDriver;
    const QString microsoft = QStringLiteral("ODBC Driver 18 for SQL Server");
    constexpr auto optional = ConnectionEncryption::Optional;
    constexpr auto mandatory = ConnectionEncryption::Mandatory;
    // Optional leaves the driver's default, which is what every earlier version sent.
    QTest::newRow("FreeTDS, optional") << freeTds << optional << true << QStringList{"Server={db01\\inst};"}
                                       << QStringList{"Encrypt", "Servername"};
    QTest::newRow("FreeTDS, mandatory, trusted")
        << freeTds << mandatory << true << QStringList{"Server={db01\\inst};", "Encryption={require};"}
        << QStringList{"Servername"};
    // The check needs the program's freetds.conf section, which names the server.
    QTest::newRow("FreeTDS, mandatory, checked")
        << freeTds << mandatory << false
        << QStringList{"Servername={tolvane-checked-", "Port=1433;", "Encryption={require};"}
        << QStringList{"Server={"};
    QTest::newRow("other driver, optional")
        << microsoft << optional << false << QStringList{"Server={db01\\inst,1433};"}
        << QStringList{"Encrypt"};
    QTest::newRow("other driver, mandatory, trusted")
        << microsoft << mandatory << true << QStringList{"Encrypt={yes};TrustServerCertificate={yes};"}
        << QStringList{};
    QTest::newRow("other driver, mandatory, checked")
        << microsoft << mandatory << false << QStringList{"Encrypt={yes};TrustServerCertificate={no};"}
        << QStringList{};
}

void TestConnectionSettings::encryptionKeys()
{
    QFETCH(QString, driver);
    QFETCH(ConnectionEncryption, encryption);
    QFETCH(bool, trust);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);

    ConnectionSettings s;
    s.odbcDriver = driver;
    s.server = QStringLiteral("db01\\inst");
    s.port = QStringLiteral("1433");
    s.encryption = encryption;
    s.trustServerCertificate = trust;
    // Only the server part is checked; user name and password never hold these keys.
    const QString c = buildConnectionString(s).server;
    for (const QString& key : present)
        QVERIFY2(c.contains(key), qPrintable(c));
    for (const QString& key : absent)
        QVERIFY2(!c.contains(key), qPrintable(c));
}

// The certificate check on the default FreeTDS driver is used here (Mandatory, not trusted). Host
// names, instances and IPv6 addresses pass, as does an authorities path with a space. Semicolons,
// line breaks, ']', an empty instance name, a line break in the authorities, and empty authorities
// are all refused.
void TestConnectionSettings::checkedServerMustFitFreeTdsConf_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("authorities");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("host name") << "db01.example.com"
                               << "system" << true;
    QTest::newRow("instance") << "db01\\SQL2019"
                              << "system" << true;
    QTest::newRow("IPv6 address") << "::1"
                                  << "system" << true;
    QTest::newRow("authorities file") << "db01"
                                      << "/etc/ssl/certs/corp root.pem" << true;
    // Anything that could end a freetds.conf line or start a section is refused.
    QTest::newRow("semicolon") << "db;host"
                               << "system" << false;
    QTest::newRow("line break") << "db01\nca file = /tmp/x"
                                << "system" << false;
    QTest::newRow("bracket") << "db01]"
                             << "system" << false;
    QTest::newRow("empty instance") << "db01\\"
                                    << "system" << false;
    QTest::newRow("line break in authorities") << "db01"
                                               << "system\n[other]" << false;
    QTest::newRow("no authorities") << "db01"
                                    << "" << false;
}

void TestConnectionSettings::checkedServerMustFitFreeTdsConf()
{
    QFETCH(QString, server);
    QFETCH(QString, authorities);
    QFETCH(bool, accepted);

    ConnectionSettings s;
    s.server = server;
    s.port = QStringLiteral("1433");
    s.encryption = ConnectionEncryption::Mandatory;
    s.certificateAuthorities = authorities;
    // An accepted server is reached through a freetds.conf section, named in Servername=.
    if (accepted)
        QVERIFY(buildConnectionString(s).server.contains(QStringLiteral("Servername=")));
    else
        QVERIFY_THROWS_EXCEPTION(TolvaneError, buildConnectionString(s));
    // With the certificate trusted, no freetds.conf line is written and any server text goes.
    s.trustServerCertificate = true;
    // The guard leaves out the row with no authorities. Every other row, the refused ones
    // included, must now build with a plain Server= key.
    if (!server.isEmpty() && !authorities.isEmpty())
        QVERIFY(buildConnectionString(s).server.contains(QStringLiteral("Server=")));
}

// One section per server and authorities: two servers never share one, the same one
// always gets the same.
void TestConnectionSettings::checkedSectionNames()
{
    // a and b differ only in server, a and c only in authorities, and a and d in the case of the
    // server and in port.
    ConnectionSettings a;
    a.server = QStringLiteral("db01");
    ConnectionSettings b = a;
    b.server = QStringLiteral("db02");
    ConnectionSettings c = a;
    c.certificateAuthorities = QStringLiteral("/etc/corp.pem");
    ConnectionSettings d = a;
    d.server = QStringLiteral("DB01");
    d.port = QStringLiteral("2000");
    QVERIFY(FreeTdsConfig::sectionName(a) != FreeTdsConfig::sectionName(b));
    QVERIFY(FreeTdsConfig::sectionName(a) != FreeTdsConfig::sectionName(c));
    // DB01 on port 2000 shares db01's section, so the name depends neither on the case of the
    // server nor on the port.
    QCOMPARE(FreeTdsConfig::sectionName(a), FreeTdsConfig::sectionName(d));
    // The section name is already all lower case.
    QCOMPARE(FreeTdsConfig::sectionName(a), FreeTdsConfig::sectionName(a).toLower());
}

// The literal password is masked as *** wherever it appears. Any PWD value, braced or plain and
// whatever the key's case, becomes PWD=***, so "pwd=plain" turns into "PWD=***", and "{a;b}" is
// masked whole, ';' included.
void TestConnectionSettings::secretsAreRemoved()
{
    ConnectionSettings s;
    s.password = QStringLiteral("Hunter2;}");
    QCOMPARE(withoutSecrets(QStringLiteral("login Hunter2;} failed"), s), QStringLiteral("login *** failed"));
    QCOMPARE(withoutSecrets(QStringLiteral("DRIVER={x};PWD={a;b};UID=c"), s),
             QStringLiteral("DRIVER={x};PWD=***;UID=c"));
    QCOMPARE(withoutSecrets(QStringLiteral("uid=a;pwd=plain;x=1"), s), QStringLiteral("uid=a;PWD=***;x=1"));
}

// A QCoreApplication without a GUI is enough; nothing here needs a server or a window.
QTEST_GUILESS_MAIN(TestConnectionSettings)
#include "tst_connectionsettings.moc"
