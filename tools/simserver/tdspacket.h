#pragma once

#include <QByteArray>
#include <QList>

namespace tds {

enum class PacketType : quint8 {
    SqlBatch = 1,
    PreTds7Login = 2,
    Rpc = 3,
    TabularResult = 4,
    Attention = 6,
    BulkLoad = 7,
    TransactionManager = 14,
    Login7 = 16,
    Sspi = 17,
    PreLogin = 18,
};

constexpr int PacketHeaderSize = 8;
constexpr int MinPacketSize = 512;
constexpr int MaxPacketSize = 32767;
constexpr int DefaultPacketSize = 4096;

struct Message {
    quint8 type = 0;
    QByteArray payload;
};

// Collects the packets of the byte stream into whole messages: a message ends with the
// packet that carries the end-of-message status bit.
class MessageAssembler final {
public:
    // Appends received bytes. Returns false when a packet header is malformed; the
    // stream cannot be resynchronised after that.
    bool feed(const QByteArray& bytes);
    bool hasMessage() const { return !m_ready.isEmpty(); }
    Message takeMessage() { return m_ready.takeFirst(); }

private:
    QByteArray m_buffer;
    Message m_partial;
    bool m_inMessage = false;
    QList<Message> m_ready;
};

// Splits one message into packets of at most packetSize bytes, header included.
QByteArray packetize(PacketType type, const QByteArray& payload, int packetSize, quint16 spid);

} // namespace tds
