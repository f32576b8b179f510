/*
 * Tests the encryption choice of a connection against a simulated server set to offer, require or
 * not support TLS. The choice is checked for a direct ServerConnection and for a saved profile
 * loaded into ServerConnections. The simulated server records each login together with how much of
 * the traffic was encrypted, so each case checks both whether a login happened and what was
 * agreed. FreeTdsConfig::install runs once before the cases. A certificate file written to a
 * temporary folder lets some rows check the server against its own authority, and TOLVANE_HOME,
 * set only by the profile test, is cleared after every case.
 */
#include "connection/freetdsconfig.h"
#include "connection/profile.h"
#include "connection/serverconnection.h"
#include "connection/serverconnections.h"
#include "settings/tolvaneerror.h"
#include "simserver/simserver.h"
#include "simsettings.h"
#include "workerwait.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Encrypted connections end to end: the program's settings and profiles, through Qt's
// ODBC driver, unixODBC and FreeTDS, to a simulated server that offers, requires or
// lacks TLS.
class TestEncryptedConnect final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void encryptionAsChosen_data();
    void encryptionAsChosen();
    void profilesCarryTheChoice_data();
    void profilesCarryTheChoice();
    void checkedSectionLeavesOtherServersAlone();

private:
    // Holds the certificate and the profile files, and lives as long as the test object, so every
    // row can name the same certificate path.
    QTemporaryDir m_dir;
    QString m_certificate;
};

void TestEncryptedConnect::initTestCase()
{
    // As the program does at start, before any thread.
    QVERIFY(!FreeTdsConfig::install().isEmpty());
    QVERIFY(m_dir.isValid());
    m_certificate = m_dir.filePath(QStringLiteral("server.pem"));
    QFile pem(m_certificate);
    QVERIFY(pem.open(QIODevice::WriteOnly));
    // The simulated server's own certificate is written out here, to be named later as the trusted
    // authority.
    pem.write(SimServer::certificatePem());
}

void TestEncryptedConnect::cleanup()
{
    // Cleared after every case, so a home folder set by one profile row cannot reach the next
    // case.
    qunsetenv("TOLVANE_HOME");
}

void TestEncryptedConnect::encryptionAsChosen_data()
{
    QTest::addColumn<SimEncryption>("server");
    QTest::addColumn<ConnectionEncryption>("encryption");
    QTest::addColumn<bool>("trust");
    QTest::addColumn<bool>("ownAuthority");      // the server's certificate as the trusted authority
    QTest::addColumn<SimWireEncryption>("wire"); // None with "failure" set: no login
    QTest::addColumn<QString>("failure");

    using S = SimEncryption;
    using W = SimWireEncryption;
    constexpr auto optional = ConnectionEncryption::Optional;
    constexpr auto mandatory = ConnectionEncryption::Mandatory;
    // Optional is what the program always did: the login encrypted where the server can.
    QTest::newRow("optional, server offers TLS")
        << S::Offered << optional << false << false << W::LoginOnly << "";
    // Without TLS on the server, Optional still logs in, with nothing encrypted.
    QTest::newRow("optional, server without TLS")
        << S::NotSupported << optional << false << false << W::None << "";
    // A server that requires TLS gets full encryption even under Optional.
    QTest::newRow("optional, server requires TLS")
        << S::Required << optional << false << false << W::Full << "";
    // Mandatory encrypts everything once the certificate is accepted, either by trusting it
    // outright or by checking it against the given authority.
    QTest::newRow("mandatory, trusted") << S::Offered << mandatory << true << false << W::Full << "";
    QTest::newRow("mandatory, trusted, server requires TLS")
        << S::Required << mandatory << true << false << W::Full << "";
    QTest::newRow("mandatory, checked against its authority")
        << S::Offered << mandatory << false << true << W::Full << "";
    // Mandatory refuses a server without TLS whether or not the certificate is trusted, and no
    // login reaches the server.
    QTest::newRow("mandatory, server without TLS")
        << S::NotSupported << mandatory << true << false << W::None << "does not offer encryption";
    QTest::newRow("mandatory, checked, server without TLS")
        << S::NotSupported << mandatory << false << false << W::None << "does not offer encryption";
    // With neither trust nor an authority the certificate check fails, so Mandatory makes no
    // login.
    QTest::newRow("mandatory, untrusted certificate")
        << S::Offered << mandatory << false << false << W::None << "certificate is not trusted";
}

void TestEncryptedConnect::encryptionAsChosen()
{
    QFETCH(SimEncryption, server);
    QFETCH(ConnectionEncryption, encryption);
    QFETCH(bool, trust);
    QFETCH(bool, ownAuthority);
    QFETCH(SimWireEncryption, wire);
    QFETCH(QString, failure);

    SimServer sim;
    sim.setEncryption(server);
    // Answers any text holding @@SPID with one row, so a successful row can run a statement over
    // the agreed link.
    sim.script().onText([](const QString& text) { return text.contains(u"@@SPID"); },
                        SimResponse::result({{SimColumn::integer(QStringLiteral("spid"))}, {{55}}}));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    ConnectionSettings settings = simSettings(sim, QStringLiteral("monitor"), QStringLiteral("s3cret-pw"));
    settings.encryption = encryption;
    settings.trustServerCertificate = trust;
    // Only the row that checks against the authority names the certificate file; the others keep
    // what simSettings set.
    if (ownAuthority)
        settings.certificateAuthorities = m_certificate;

    ServerConnection connection(QStringLiteral("MSConnection1"));
    QString error;
    // apply throws TolvaneError when the connection is refused; the message is kept so its wording
    // can be checked.
    try {
        connection.apply(settings);
    } catch (const TolvaneError& e) {
        error = e.message();
    }
    if (!failure.isEmpty()) {
        QVERIFY2(error.contains(failure), qPrintable(error));
        // A refusal names the address and port it tried, never contains the password, and leaves
        // the connection closed with no login recorded.
        QVERIFY2(error.contains(QStringLiteral("127.0.0.1, port %1").arg(sim.port())), qPrintable(error));
        QVERIFY(!error.contains(settings.password));
        QVERIFY(!connection.isOpen());
        QVERIFY(sim.logins().isEmpty());
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(sim.logins().size(), 1);
    // The single login's recorded encryption must match the level the row expects.
    QCOMPARE(sim.logins().first().encryption, wire);
    // Statements run over whatever was agreed.
    const QList<ResultTable> results = connection.execute(QStringLiteral("SELECT @@SPID AS spid"));
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first().rows.size(), 1);
}

void TestEncryptedConnect::profilesCarryTheChoice_data()
{
    QTest::addColumn<ConnectionEncryption>("encryption");
    QTest::addColumn<bool>("trust");
    QTest::addColumn<SimWireEncryption>("wire");
    QTest::addColumn<QString>("failure");

    QTest::newRow("optional") << ConnectionEncryption::Optional << false << SimWireEncryption::LoginOnly
                              << "";
    QTest::newRow("mandatory, trusted")
        << ConnectionEncryption::Mandatory << true << SimWireEncryption::Full << "";
    QTest::newRow("mandatory, untrusted") << ConnectionEncryption::Mandatory << false
                                          << SimWireEncryption::None << "certificate is not trusted";
}

// A saved profile connects both connections with the encryption it was saved with.
void TestEncryptedConnect::profilesCarryTheChoice()
{
    QFETCH(ConnectionEncryption, encryption);
    QFETCH(bool, trust);
    QFETCH(SimWireEncryption, wire);
    QFETCH(QString, failure);

    SimServer sim;
    // Scripts an answer for requests marked MSQuery1: one nvarchar Server column holding one row.
    sim.script().onMarker(
        QStringLiteral("MSQuery1"),
        SimResponse::result({{SimColumn::nVarChar("Server", 300)}, {{QStringLiteral("banner")}}}));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    // TOLVANE_HOME points at the temporary folder for this case and is unset again in cleanup.
    qputenv("TOLVANE_HOME", m_dir.path().toLocal8Bit());
    ConnectionProfile p;
    p.authentication = ConnectionProfile::Server;
    p.server = QStringLiteral("127.0.0.1");
    p.port = QString::number(sim.port());
    p.userName = QStringLiteral("monitor");
    p.password = QStringLiteral("s3cret-pw");
    p.encryption = encryption;
    p.trustServerCertificate = trust;
    const QString path = m_dir.filePath(QStringLiteral("profile.txt"));
    writeProfile(path, p);

    ServerConnections connections;
    // Returns an empty string when both connections opened, or the error text when they did not.
    const QString error = WorkerWait::connectWithProfile(connections, path);
    if (!failure.isEmpty()) {
        QVERIFY2(error.contains(failure), qPrintable(error));
        QVERIFY(sim.logins().isEmpty());
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QList<SimLogin> logins = sim.logins();
    QCOMPARE(logins.size(), 2); // monitoring and analysis connection
    // Each of the two logins must carry the same encryption, so the saved choice reaches both
    // connections.
    for (const SimLogin& login : logins)
        QCOMPARE(login.encryption, wire);
}

// Once a checked section exists, a connection to the same server without the check
// still reaches it in the usual way.
void TestEncryptedConnect::checkedSectionLeavesOtherServersAlone()
{
    SimServer sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    ConnectionSettings checked = simSettings(sim);
    checked.encryption = ConnectionEncryption::Mandatory;
    checked.certificateAuthorities = m_certificate;
    ServerConnection first(QStringLiteral("MSConnection1"));
    // The first connection requires TLS and checks the certificate against the file; the second
    // uses plain simSettings on the same server.
    first.apply(checked);
    ServerConnection second(QStringLiteral("MSConnection2"));
    second.apply(simSettings(sim));
    QCOMPARE(sim.logins().size(), 2);
    // Logins are listed in connection order: the checked one is fully encrypted, the plain one
    // only at login.
    QCOMPARE(sim.logins().at(0).encryption, SimWireEncryption::Full);
    QCOMPARE(sim.logins().at(1).encryption, SimWireEncryption::LoginOnly);
}

QTEST_GUILESS_MAIN(TestEncryptedConnect)
#include "tst_encryptedconnect.moc"
