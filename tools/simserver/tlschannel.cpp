/*
 * Gives each client connection a server-side TLS session that runs entirely over in-memory
 * buffers, and decides from the PRELOGIN ENCRYPTION byte whether TLS wraps the TDS traffic and for
 * how long. TlsIdentity builds one self-signed certificate and key per process and holds a server
 * context limited to TLS 1.2. TlsChannel binds one session of that context to an input and an
 * output memory buffer: the client's bytes are pushed in, and whatever OpenSSL produced is drained
 * out. TlsWire drives a channel through its phases. negotiate must come first and creates the
 * channel, handshake runs until the session is established, receive and transmit then decrypt and
 * encrypt, and loginReceived returns a login-only session to clear text.
 */
#include "simserver/tlschannel.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <mutex>
#include <stdexcept>

namespace {

// The ENCRYPTION values of PRELOGIN.
constexpr quint8 EncryptOff = 0;
constexpr quint8 EncryptOn = 1;
constexpr quint8 EncryptNotSupported = 2;
constexpr quint8 EncryptRequired = 3;

// Thirty days in seconds (30 × 24 × 3600 = 2,592,000), added to the current time to give the
// certificate's notAfter.
constexpr long ValidSeconds = 30L * 24 * 3600;

// Builds the message from the caller's label and the oldest queued OpenSSL error, then clears the
// whole queue so a later failure does not report this one.
std::string openSslError(const char* where)
{
    std::string text = where;
    if (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += ": ";
        text += buffer;
    }
    ERR_clear_error();
    return text;
}

// Turns a failed OpenSSL step into a std::runtime_error carrying the label and OpenSSL's reason,
// so in selfSigned the first failing step aborts the whole build.
void check(bool ok, const char* where)
{
    if (!ok)
        throw std::runtime_error(openSslError(where));
}

// The certificate is both subject and issuer in the context because it signs itself; the extension
// object is freed before its result is checked, so it is released even when the check throws.
void addExtension(X509* certificate, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "X509V3_EXT_conf_nid");
    const int added = X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
    check(added == 1, "X509_add_ext");
}

// The bytes are copied into the QByteArray before BIO_free, because the pointer from
// BIO_get_mem_data points into the BIO's own storage.
QByteArray pemOf(X509* certificate)
{
    BIO* out = BIO_new(BIO_s_mem());
    check(out != nullptr && PEM_write_bio_X509(out, certificate) == 1, "PEM_write_bio_X509");
    char* data = nullptr;
    const long size = BIO_get_mem_data(out, &data);
    QByteArray pem(data, int(size));
    BIO_free(out);
    return pem;
}

} // namespace

// Freeing the context also releases the certificate and key it took in selfSigned.
TlsIdentity::~TlsIdentity()
{
    SSL_CTX_free(m_context);
}

std::shared_ptr<const TlsIdentity> TlsIdentity::selfSigned()
{
    // One per process: a key and a certificate take a moment, and nothing needs two.
    static std::mutex mutex;
    // If any step below throws, made stays empty, so the next call tries the whole build again.
    static std::shared_ptr<const TlsIdentity> made;
    std::lock_guard lock(mutex);
    if (made)
        return made;

    // The unique_ptr holders free the key and the certificate on every exit, including when a
    // check throws partway through.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    check(key != nullptr, "EVP_EC_gen");
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    check(certificate != nullptr, "X509_new");
    X509* c = certificate.get();
    // The value 2 stands for X.509 version 3, which the extensions added below need.
    check(X509_set_version(c, 2) == 1, "X509_set_version");
    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial) == 1, "RAND_bytes");
    serial[0] &= 0x7F; // a positive serial number
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    check(number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(c)) != nullptr,
          "serial number");
    BN_free(number);
    // Validity starts an hour before now, so a client whose clock runs slightly behind still
    // accepts the certificate.
    check(X509_gmtime_adj(X509_getm_notBefore(c), -3600) != nullptr, "notBefore");
    check(X509_gmtime_adj(X509_getm_notAfter(c), ValidSeconds) != nullptr, "notAfter");
    check(X509_set_pubkey(c, key.get()) == 1, "X509_set_pubkey");
    X509_NAME* name = X509_get_subject_name(c);
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0) == 1,
          "subject");
    // Issuer equals subject: the certificate is signed with its own key below.
    check(X509_set_issuer_name(c, name) == 1, "issuer");
    addExtension(c, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(c, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(c, NID_ext_key_usage, "serverAuth");
    // The alternative names let a client that checks the host match the certificate whether it
    // connected to localhost or to 127.0.0.1.
    addExtension(c, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    // Signing comes after every field and extension is set, since any later change would
    // invalidate the signature.
    check(X509_sign(c, key.get(), EVP_sha256()) > 0, "X509_sign");

    // Built with new rather than make_shared because the constructor is private.
    std::shared_ptr<TlsIdentity> identity(new TlsIdentity);
    identity->m_context = SSL_CTX_new(TLS_server_method());
    SSL_CTX* context = identity->m_context;
    check(context != nullptr, "SSL_CTX_new");
    // SQL Server speaks TLS 1.2 inside TDS 7.x; its handshake ends with the server's
    // Finished, so nothing of TLS follows the handshake that the client would not expect.
    check(SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) == 1, "min version");
    check(SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION) == 1, "max version");
    // Without tickets or a session cache, every connection does a full handshake and nothing of a
    // session outlives it.
    SSL_CTX_set_options(context, SSL_OP_NO_TICKET);
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
    check(SSL_CTX_use_certificate(context, c) == 1, "SSL_CTX_use_certificate");
    check(SSL_CTX_use_PrivateKey(context, key.get()) == 1, "SSL_CTX_use_PrivateKey");
    identity->m_certificatePem = pemOf(c);
    made = std::move(identity);
    return made;
}

// One session per connection from the shared context. m_input receives the client's records and
// m_output collects what the session writes; accept state makes it act as the server once the
// handshake starts.
TlsChannel::TlsChannel(std::shared_ptr<const TlsIdentity> identity)
    : m_identity(std::move(identity))
    , m_ssl(SSL_new(m_identity->context()))
    , m_input(BIO_new(BIO_s_mem()))
    , m_output(BIO_new(BIO_s_mem()))
{
    // Throws before SSL_set_bio takes the buffers; from that call on m_ssl owns them.
    if (!m_ssl || !m_input || !m_output)
        throw std::runtime_error(openSslError("SSL_new"));
    SSL_set_bio(m_ssl, m_input, m_output);
    SSL_set_accept_state(m_ssl);
}

TlsChannel::~TlsChannel()
{
    SSL_free(m_ssl); // frees both buffers
}

void TlsChannel::noteError(const char* where)
{
    m_error = QString::fromStdString(openSslError(where));
}

// Reads everything the session has queued for the client, 16 KiB at a time, until the buffer is
// empty; an empty result means nothing is waiting.
QByteArray TlsChannel::drainOutput()
{
    QByteArray out;
    char buffer[16384];
    int n = 0;
    while ((n = BIO_read(m_output, buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    return out;
}

// The output is drained whatever the result, since a step that needs more input can still owe the
// client records. WANT_READ only means the session is waiting for the client's next flight; any
// other result short of 1 is a failure.
bool TlsChannel::handshake(const QByteArray& records, QByteArray& reply)
{
    if (!records.isEmpty() &&
        BIO_write(m_input, records.constData(), int(records.size())) != records.size()) {
        noteError("BIO_write");
        return false;
    }
    const int result = SSL_do_handshake(m_ssl);
    reply = drainOutput();
    if (result == 1) {
        m_established = true;
        return true;
    }
    if (SSL_get_error(m_ssl, result) == SSL_ERROR_WANT_READ)
        return true;
    noteError("TLS handshake");
    return false;
}

// Appends to plain rather than replacing it, reading record after record until the session wants
// more input. A record split across calls stays buffered in m_input and is completed by the next
// call.
bool TlsChannel::decrypt(const QByteArray& records, QByteArray& plain)
{
    if (!records.isEmpty() &&
        BIO_write(m_input, records.constData(), int(records.size())) != records.size()) {
        noteError("BIO_write");
        return false;
    }
    char buffer[16384];
    for (;;) {
        const int n = SSL_read(m_ssl, buffer, sizeof buffer);
        if (n > 0) {
            plain.append(buffer, n);
            continue;
        }
        if (SSL_get_error(m_ssl, n) == SSL_ERROR_WANT_READ)
            return true;
        noteError("TLS record");
        return false;
    }
}

QByteArray TlsChannel::encrypt(const QByteArray& plain)
{
    // A memory buffer takes every byte at once, so one call writes it all.
    if (!plain.isEmpty() && SSL_write(m_ssl, plain.constData(), int(plain.size())) <= 0)
        noteError("SSL_write");
    return drainOutput();
}

TlsWire::TlsWire(SimEncryption mode, std::shared_ptr<const TlsIdentity> identity)
    : m_mode(mode)
    , m_identity(std::move(identity))
{}

TlsWire::~TlsWire() = default;

// Offered mode: a client sending ENCRYPT_OFF (0) gets 0 back and TLS covers only the login, while
// a client sending ENCRYPT_REQ (3) gets ENCRYPT_ON (1). Required mode: a client sending 0 gets
// ENCRYPT_REQ (3), which still means full encryption, because only an answer of ENCRYPT_OFF maps
// to LoginOnly.
std::optional<quint8> TlsWire::negotiate(quint8 clientEncryption)
{
    const bool clientCannot = clientEncryption == EncryptNotSupported;
    const bool clientWantsAll = clientEncryption == EncryptOn || clientEncryption == EncryptRequired;
    quint8 answer = EncryptNotSupported;
    switch (m_mode) {
    case SimEncryption::NotSupported:
        answer = EncryptNotSupported;
        break;
    case SimEncryption::Offered:
        answer = clientCannot ? EncryptNotSupported : clientWantsAll ? EncryptOn : EncryptOff;
        break;
    case SimEncryption::Required:
        if (clientCannot)
            return std::nullopt;
        answer = clientWantsAll ? EncryptOn : EncryptRequired;
        break;
    }
    // A client that asks for encryption from a server without it ends the connection itself.
    if (answer == EncryptNotSupported)
        return answer;
    // Without a certificate no TLS can follow: the connection ends rather than going on in clear.
    if (!m_identity)
        return std::nullopt;
    // A failure to create the session ends the connection instead of letting the exception leave
    // negotiate.
    try {
        m_channel = std::make_unique<TlsChannel>(m_identity);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    m_agreed = answer == EncryptOff ? SimWireEncryption::LoginOnly : SimWireEncryption::Full;
    m_phase = Phase::Handshake;
    return answer;
}

bool TlsWire::inHandshake() const
{
    return m_phase == Phase::Handshake;
}

bool TlsWire::handshake(const QByteArray& records, QByteArray& reply)
{
    // m_channel exists whenever the phase is Handshake, since only negotiate sets that phase and
    // it creates the channel first. A failed step leaves the phase unchanged.
    if (m_phase != Phase::Handshake || !m_channel->handshake(records, reply))
        return false;
    // The phase moves on only once the session is established; until then further PRELOGIN
    // messages with records are expected.
    if (m_channel->isEstablished())
        m_phase = m_agreed == SimWireEncryption::LoginOnly ? Phase::LoginEncrypted : Phase::Encrypted;
    return true;
}

bool TlsWire::receive(const QByteArray& bytes, QByteArray& packets)
{
    // In Clear, which includes a login-only session after LOGIN7, and during the handshake, the
    // socket bytes are the TDS packets themselves.
    if (m_phase == Phase::Clear || m_phase == Phase::Handshake) {
        packets = bytes;
        return true;
    }
    // Cleared first because decrypt appends to what it is given.
    packets.clear();
    return m_channel->decrypt(bytes, packets);
}

QByteArray TlsWire::transmit(const QByteArray& packets)
{
    // Only Encrypted encrypts outgoing data; in LoginEncrypted the server's output is sent as it
    // is.
    return m_phase == Phase::Encrypted ? m_channel->encrypt(packets) : packets;
}

// Only LoginEncrypted changes phase here; afterwards receive passes bytes through unchanged. Clear
// and Encrypted stay as they are.
bool TlsWire::loginReceived()
{
    if (m_phase == Phase::Handshake)
        return false; // a login in clear where encryption was agreed
    if (m_phase == Phase::LoginEncrypted)
        m_phase = Phase::Clear;
    return true;
}

// Empty when no channel was made, as before negotiate or after an answer of ENCRYPT_NOT_SUP.
QString TlsWire::errorString() const
{
    return m_channel ? m_channel->errorString() : QString();
}
