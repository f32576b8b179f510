/*
 * Runs the simulated server's TLS support through a real client and also checks the negotiation
 * rules directly. Each session test starts a SimServer with an encryption mode and a scripted
 * answer, then opens a QODBC connection with `open()`. That connection goes either straight to the
 * server or through RecordingRelay, a loopback relay on its own thread that forwards bytes both
 * ways and keeps a copy of everything the client sent. The test then searches that copy for the
 * UTF-16 login name and query text. `initTestCase` writes the server certificate and a
 * freetds.conf with two sections, and sets FREETDSCONF before any connection is made.
 * `negotiation` and `loginInClearAfterAgreeingOnTlsIsRefused` call TlsWire directly with PRELOGIN
 * ENCRYPTION byte values and use no socket.
 */
#include "odbcclient.h"
#include "simserver/simserver.h"
#include "simserver/tlschannel.h"

#include <QMutex>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <sql.h>
#include <thread>

// TLS in the simulated server, through the real client stack (Qt's QODBC driver,
// unixODBC, FreeTDS): what PRELOGIN agrees on, what crosses the wire in clear, and how
// the client checks the server's certificate.
namespace {

// Relays one client's connections to the server and keeps what the client sent.
class RecordingRelay final {
public:
    // The listener is created on the relay thread through a BlockingQueuedConnection, so `m_port`
    // is already set when the constructor returns and `port()` can be used at once.
    explicit RecordingRelay(quint16 upstream)
    {
        m_thread.start();
        m_host = new QObject;
        m_host->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_host,
            [this, upstream] {
                // Parented to `m_host`. Accepted sockets are children of the listener, and each
                // upstream socket is a child of its client socket, so deleting `m_host` in the
                // destructor tears down everything still open.
                auto* listener = new QTcpServer(m_host);
                listener->listen(QHostAddress::LocalHost);
                m_port = listener->serverPort();
                QObject::connect(listener, &QTcpServer::newConnection, m_host, [this, listener, upstream] {
                    // One newConnection signal can stand for several pending connections, so the
                    // loop drains all of them.
                    while (QTcpSocket* client = listener->nextPendingConnection()) {
                        // One upstream connection is opened for each accepted client. Because it
                        // is the client socket's child, deleting the client also deletes it.
                        auto* server = new QTcpSocket(client);
                        server->connectToHost(QHostAddress::LocalHost, upstream);
                        QObject::connect(client, &QTcpSocket::readyRead, server, [this, client, server] {
                            const QByteArray bytes = client->readAll();
                            // `sent()` reads `m_sent` from the test thread, so the bytes are
                            // appended under the mutex before they are forwarded.
                            QMutexLocker lock(&m_mutex);
                            m_sent += bytes;
                            server->write(bytes);
                        });
                        // Bytes from the server are passed back to the client without being
                        // recorded; only client-to-server traffic goes into `m_sent`.
                        QObject::connect(server, &QTcpSocket::readyRead, client,
                                         [client, server] { client->write(server->readAll()); });
                        // If the server closes, the client is disconnected too. When the client
                        // disconnects, it is deleted, together with its upstream socket.
                        QObject::connect(server, &QTcpSocket::disconnected, client,
                                         &QTcpSocket::disconnectFromHost);
                        QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
                    }
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~RecordingRelay()
    {
        // `m_host` and its children live on the relay thread, so they are deleted there, and this
        // waits until that is done before the thread is stopped.
        QMetaObject::invokeMethod(
            m_host, [this] { delete m_host; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    Q_DISABLE_COPY_MOVE(RecordingRelay)

    quint16 port() const { return m_port; }
    QByteArray sent() const
    {
        // Returns a copy taken under the lock, so the caller never reads while the relay is
        // appending.
        QMutexLocker lock(&m_mutex);
        return m_sent;
    }

private:
    QThread m_thread;
    QObject* m_host = nullptr;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    QByteArray m_sent;
};

// Gives the raw UTF-16 bytes of `text` in host byte order, two bytes per code unit. For example,
// "ab" becomes 61 00 62 00 on a little-endian host, which is how TDS carries login names and batch
// text.
QByteArray utf16(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// These strings are distinctive, so finding their UTF-16 bytes in the relay's copy can only mean
// they crossed the wire in clear.
const QString ProbeUser = QStringLiteral("tls_probe_login");
const QString ProbeQuery = QStringLiteral("SELECT 'tls-probe-text' AS probe");

} // namespace

class TestSimTls final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void clientAndServerAgree_data();
    void clientAndServerAgree();
    void certificateCheck_data();
    void certificateCheck();
    void cancelInsideTls();
    void negotiation_data();
    void negotiation();
    void loginInClearAfterAgreeingOnTlsIsRefused();

private:
    QSqlDatabase open(const QString& keys, quint16 port, const QString& user = QStringLiteral("sa"));

    // Holds server.pem and freetds.conf for the whole run; FREETDSCONF points into it.
    QTemporaryDir m_dir;
};

void TestSimTls::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // FreeTDS 1.3 takes certificate checks only from a freetds.conf section.
    const QString certificate = m_dir.filePath(QStringLiteral("server.pem"));
    // The server's certificate is written to disk so that the `sim_trusted` section can name it as
    // its ca file.
    QFile pem(certificate);
    QVERIFY(pem.open(QIODevice::WriteOnly));
    pem.write(SimServer::certificatePem());
    pem.close();
    QFile conf(m_dir.filePath(QStringLiteral("freetds.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // Both sections point at 127.0.0.1. `sim_trusted` trusts the server's own certificate.
    // `sim_system` trusts only the system authorities, which `certificateCheck` expects to reject
    // the server.
    conf.write(QStringLiteral("[sim_trusted]\n\thost = 127.0.0.1\n\tca file = %1\n"
                              "[sim_system]\n\thost = 127.0.0.1\n\tca file = system\n")
                   .arg(certificate)
                   .toUtf8());
    conf.close();
    // No thread of this process reads the environment yet.
    qputenv("FREETDSCONF", QFile::encodeName(conf.fileName()));
}

void TestSimTls::cleanup()
{
    // Removes every connection any test opened. `open()` gives each one a fresh name, so several
    // can be registered at once.
    for (const QString& name : QSqlDatabase::connectionNames())
        QSqlDatabase::removeDatabase(name);
}

QSqlDatabase TestSimTls::open(const QString& keys, quint16 port, const QString& user)
{
    // The counter makes connection names unique across all tests: the first call registers "1",
    // the next "2", and so on.
    static int counter = 0;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QString::number(++counter));
    // `keys` is inserted verbatim at the front of the string and must end with ';'. The password
    // is always "secret".
    db.setDatabaseName(QStringLiteral("DRIVER={FreeTDS};%1Port=%2;TDS_Version=7.4;Database=master;"
                                      "ClientCharset=UTF-8;UID=%3;PWD=secret;")
                           .arg(keys)
                           .arg(port)
                           .arg(user));
    // The result of `open()` is not checked here; callers look at `isOpen()` and `lastError()`
    // themselves.
    db.open();
    return db;
}

void TestSimTls::clientAndServerAgree_data()
{
    QTest::addColumn<QString>("clientEncryption"); // FreeTDS's "Encryption" key
    QTest::addColumn<SimEncryption>("server");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<SimWireEncryption>("wire");

    using S = SimEncryption;
    using W = SimWireEncryption;
    // Compared with `negotiation_data`, these outcomes fit FreeTDS sending "not supported" for
    // off, "off" for request and "on" for require. For example, request with Offered gives
    // LoginOnly, while off with Required gives a refused connection.
    QTest::newRow("off, server without TLS") << "off" << S::NotSupported << true << W::None;
    QTest::newRow("off, server offers TLS") << "off" << S::Offered << true << W::None;
    QTest::newRow("off, server requires TLS") << "off" << S::Required << false << W::None;
    QTest::newRow("request, server without TLS") << "request" << S::NotSupported << true << W::None;
    QTest::newRow("request, server offers TLS") << "request" << S::Offered << true << W::LoginOnly;
    QTest::newRow("request, server requires TLS") << "request" << S::Required << true << W::Full;
    QTest::newRow("require, server without TLS") << "require" << S::NotSupported << false << W::None;
    QTest::newRow("require, server offers TLS") << "require" << S::Offered << true << W::Full;
    QTest::newRow("require, server requires TLS") << "require" << S::Required << true << W::Full;
}

// Whatever the two agree on, the session works; and what crosses the wire in clear is
// exactly what MS-TDS leaves in clear: with the login-only agreement the batch, with
// none everything, with full encryption nothing.
void TestSimTls::clientAndServerAgree()
{
    QFETCH(QString, clientEncryption);
    QFETCH(SimEncryption, server);
    QFETCH(bool, opens);
    QFETCH(SimWireEncryption, wire);

    SimServer sim;
    sim.setEncryption(server);
    sim.script().onText([](const QString& text) { return text.contains(u"tls-probe-text"); },
                        SimResponse::result({{SimColumn::varChar(QStringLiteral("probe"), 20)},
                                             {{QStringLiteral("tls-probe-text")}}}));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    // The client connects to the relay's port, not the server's, so every byte it sends is
    // captured on the way.
    RecordingRelay relay(sim.port());

    QSqlDatabase db = open(QStringLiteral("Server=127.0.0.1;Encryption=%1;").arg(clientEncryption),
                           relay.port(), ProbeUser);
    QCOMPARE(db.isOpen(), opens);
    // A connection that fails during PRELOGIN must leave the server with no recorded login.
    if (!opens) {
        QVERIFY(sim.logins().isEmpty());
        return;
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    QVERIFY2(q.exec(ProbeQuery), qPrintable(q.lastError().text()));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("tls-probe-text"));
    // A second batch after the first: the stream stays in step.
    QVERIFY2(q.exec(ProbeQuery) && q.next(), qPrintable(q.lastError().text()));

    // Two batches were run, but there must still be exactly one login.
    QCOMPARE(sim.logins().size(), 1);
    QCOMPARE(sim.logins().first().userName, ProbeUser);
    QCOMPARE(sim.logins().first().encryption, wire);
    const QByteArray sent = relay.sent();
    // The user name travels in LOGIN7, so it is in clear only with None. The query is hidden only
    // with Full; with LoginOnly, for instance, the name is hidden and the query is visible.
    QCOMPARE(sent.contains(utf16(ProbeUser)), wire == SimWireEncryption::None);
    QCOMPARE(sent.contains(utf16(ProbeQuery)), wire != SimWireEncryption::Full);
}

void TestSimTls::certificateCheck_data()
{
    QTest::addColumn<QString>("section"); // of the test's freetds.conf
    QTest::addColumn<bool>("opens");

    QTest::newRow("the server's own certificate as authority") << "sim_trusted" << true;
    QTest::newRow("the system's authorities only") << "sim_system" << false;
}

// A client that checks certificates enters only when it trusts the server's one.
void TestSimTls::certificateCheck()
{
    QFETCH(QString, section);
    QFETCH(bool, opens);

    SimServer sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    // `Servername` picks the freetds.conf section instead of giving a host, and the section's ca
    // file decides whether the server's certificate is accepted.
    QSqlDatabase db = open(QStringLiteral("Servername=%1;Encryption=require;").arg(section), sim.port());
    QVERIFY2(db.isOpen() == opens, qPrintable(db.lastError().text()));
    // A client that rejects the certificate never sends its login, so the server records none.
    QCOMPARE(sim.logins().size(), opens ? 1 : 0);
}

// A cancel (ATTENTION) travels inside TLS like everything else, and the session goes on.
void TestSimTls::cancelInsideTls()
{
    SimServer sim;
    sim.setEncryption(SimEncryption::Required);
    // The 60-second delay keeps the answer held, so the cancel arrives while the server is still
    // waiting.
    sim.script().onText(
        [](const QString& text) { return text.contains(u"WAITFOR"); },
        SimResponse::result({{SimColumn::integer(QStringLiteral("x"))}, {{1}}}).delayed(60000));
    sim.script().onText([](const QString& text) { return text.contains(u"tls-probe-text"); },
                        SimResponse::result({{SimColumn::varChar(QStringLiteral("probe"), 20)},
                                             {{QStringLiteral("tls-probe-text")}}}));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    // No Encryption key is given here; the server's Required alone leads to full encryption.
    QSqlDatabase db = open(QStringLiteral("Server=127.0.0.1;"), sim.port());
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QCOMPARE(sim.logins().first().encryption, SimWireEncryption::Full);

    QSqlQuery q(db);
    q.setForwardOnly(true);
    QVERIFY(q.prepare(QStringLiteral("WAITFOR DELAY '00:01'")));
    QVERIFY(execCancelledOnArrival(q, sim, QStringLiteral("WAITFOR")));
    // A new query on the same connection after the cancel shows that the TLS record stream is
    // still in step.
    QSqlQuery after(db);
    after.setForwardOnly(true);
    QVERIFY2(after.exec(ProbeQuery) && after.next(), qPrintable(after.lastError().text()));
    QCOMPARE(after.value(0).toString(), QStringLiteral("tls-probe-text"));
}

void TestSimTls::negotiation_data()
{
    QTest::addColumn<SimEncryption>("server");
    QTest::addColumn<int>("client"); // ENCRYPTION of the client's PRELOGIN
    QTest::addColumn<int>("answer"); // -1: the server ends the connection
    QTest::addColumn<SimWireEncryption>("wire");

    using S = SimEncryption;
    using W = SimWireEncryption;
    // These are the PRELOGIN ENCRYPTION values from MS-TDS: ENCRYPT_OFF, ENCRYPT_ON,
    // ENCRYPT_NOT_SUP and ENCRYPT_REQ.
    constexpr int off = 0, on = 1, notSupported = 2, required = 3;
    QTest::newRow("none, client off") << S::NotSupported << off << notSupported << W::None;
    QTest::newRow("none, client on") << S::NotSupported << on << notSupported << W::None;
    // An offered server answers a client's off with off, yet the wire is LoginOnly: the login is
    // still encrypted.
    QTest::newRow("offered, client off") << S::Offered << off << off << W::LoginOnly;
    QTest::newRow("offered, client on") << S::Offered << on << on << W::Full;
    QTest::newRow("offered, client requires") << S::Offered << required << on << W::Full;
    QTest::newRow("offered, client cannot") << S::Offered << notSupported << notSupported << W::None;
    QTest::newRow("required, client off") << S::Required << off << required << W::Full;
    QTest::newRow("required, client on") << S::Required << on << on << W::Full;
    // A required server facing a client that cannot do TLS gets nullopt from `negotiate`; the test
    // records that as -1.
    QTest::newRow("required, client cannot") << S::Required << notSupported << -1 << W::None;
}

// The ENCRYPTION answer for every pair, including what FreeTDS never sends.
void TestSimTls::negotiation()
{
    QFETCH(SimEncryption, server);
    QFETCH(int, client);
    QFETCH(int, answer);
    QFETCH(SimWireEncryption, wire);

    TlsWire tls(server, TlsIdentity::selfSigned());
    const std::optional<quint8> got = tls.negotiate(quint8(client));
    QCOMPARE(got ? int(*got) : -1, answer);
    QCOMPARE(tls.encryption(), wire);
    // Any agreement other than None puts the wire into the TLS handshake, which has to come before
    // the login.
    QCOMPARE(tls.inHandshake(), wire != SimWireEncryption::None);
}

// Once TLS is agreed, a LOGIN7 that skips the handshake is not taken.
void TestSimTls::loginInClearAfterAgreeingOnTlsIsRefused()
{
    TlsWire agreed(SimEncryption::Offered, TlsIdentity::selfSigned());
    // Value 0 (off) against Offered gives LoginOnly, so a LOGIN7 sent in clear must not count as
    // received.
    QVERIFY(agreed.negotiate(0));
    QVERIFY(!agreed.loginReceived());

    TlsWire clear(SimEncryption::Offered, TlsIdentity::selfSigned());
    // Value 2 (not supported) leaves the whole session in clear, so a LOGIN7 sent in clear is
    // taken.
    QVERIFY(clear.negotiate(2));
    QVERIFY(clear.loginReceived());

    // Required TLS without a certificate ends the connection rather than going on in clear.
    TlsWire noCertificate(SimEncryption::Required, nullptr);
    QVERIFY(!noCertificate.negotiate(0));
}

QTEST_GUILESS_MAIN(TestSimTls)
#include "tst_simtls.moc"
