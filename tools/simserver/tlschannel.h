#pragma once

#include "simserver/simencryption.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

struct ssl_ctx_st;
struct ssl_st;
struct bio_st;

// A server certificate with its private key, ready for TLS.
class TlsIdentity final {
public:
    ~TlsIdentity();
    Q_DISABLE_COPY_MOVE(TlsIdentity)

    // A self-signed certificate for "localhost" and 127.0.0.1, made in memory once per
    // process. Throws std::runtime_error when OpenSSL cannot make it.
    static std::shared_ptr<const TlsIdentity> selfSigned();

    // The certificate in PEM form: a client that trusts it can check the server.
    QByteArray certificatePem() const { return m_certificatePem; }
    ssl_ctx_st* context() const { return m_context; }

private:
    TlsIdentity() = default;

    ssl_ctx_st* m_context = nullptr;
    QByteArray m_certificatePem;
};

// The server's end of one TLS session over memory buffers: records come in from the
// client and go out to it by whatever carrier the connection uses at the time.
class TlsChannel final {
public:
    explicit TlsChannel(std::shared_ptr<const TlsIdentity> identity);
    ~TlsChannel();
    Q_DISABLE_COPY_MOVE(TlsChannel)

    // Takes handshake records from the client; reply gets the records to answer with
    // (possibly none yet). False when the handshake failed.
    bool handshake(const QByteArray& records, QByteArray& reply);
    bool isEstablished() const { return m_established; }
    // Takes records from the client; plain gets what they decrypt to (possibly nothing,
    // when a record is still incomplete). False on a record that does not decrypt.
    bool decrypt(const QByteArray& records, QByteArray& plain);
    // The records that carry plain to the client.
    QByteArray encrypt(const QByteArray& plain);
    QString errorString() const { return m_error; }

private:
    QByteArray drainOutput();
    void noteError(const char* where);

    std::shared_ptr<const TlsIdentity> m_identity;
    ssl_st* m_ssl = nullptr;
    bio_st* m_input = nullptr;  // owned by m_ssl
    bio_st* m_output = nullptr; // owned by m_ssl
    bool m_established = false;
    QString m_error;
};

// The encryption of one client connection, between its socket and its TDS packets, as
// MS-TDS lays it down for TDS 7.x: PRELOGIN settles it; the TLS handshake travels inside
// PRELOGIN packets; then TLS records run bare on the socket, for the LOGIN7 message only
// (ENCRYPT_OFF) or for everything in both directions (ENCRYPT_ON, ENCRYPT_REQ).
class TlsWire final {
public:
    TlsWire(SimEncryption mode, std::shared_ptr<const TlsIdentity> identity);
    ~TlsWire();
    Q_DISABLE_COPY_MOVE(TlsWire)

    // The ENCRYPTION value that answers the client's, or nothing when the connection
    // must end (a server that requires encryption and a client that cannot encrypt).
    std::optional<quint8> negotiate(quint8 clientEncryption);
    // True between the PRELOGIN answer and the end of the handshake: every PRELOGIN
    // message then carries handshake records.
    bool inHandshake() const;
    bool handshake(const QByteArray& records, QByteArray& reply);
    // Bytes from the socket in, TDS packet bytes out. False when they do not decrypt.
    bool receive(const QByteArray& bytes, QByteArray& packets);
    // TDS packet bytes in, bytes for the socket out.
    QByteArray transmit(const QByteArray& packets);
    // The LOGIN7 message has arrived: a login-only session goes back to clear text.
    // False when it came in clear although encryption was agreed.
    bool loginReceived();
    SimWireEncryption encryption() const { return m_agreed; }
    QString errorString() const;

private:
    enum class Phase { Clear, Handshake, LoginEncrypted, Encrypted };

    SimEncryption m_mode;
    std::shared_ptr<const TlsIdentity> m_identity;
    std::unique_ptr<TlsChannel> m_channel;
    Phase m_phase = Phase::Clear;
    SimWireEncryption m_agreed = SimWireEncryption::None;
};
