/*
 * Frames messages into packets and back: MessageAssembler cuts whole packets from buffered socket
 * bytes by their header length and joins their bodies until the end-of-message bit, and packetize
 * splits one outgoing message.
 */
#include "simserver/tdspacket.h"

#include <QtEndian>
#include <algorithm>

namespace tds {

namespace {
constexpr quint8 StatusEndOfMessage = 0x01;
}

bool MessageAssembler::feed(const QByteArray& bytes)
{
    m_buffer.append(bytes);
    while (m_buffer.size() >= PacketHeaderSize) {
        const auto type = quint8(m_buffer.at(0));
        const auto status = quint8(m_buffer.at(1));
        // Big-endian total length including the 8-byte header; a partial packet stays buffered
        // until a later feed completes it.
        const int length = qFromBigEndian<quint16>(m_buffer.constData() + 2);
        if (length < PacketHeaderSize)
            return false;
        if (m_buffer.size() < length)
            break;
        // The message takes the first packet's type; the types of later packets are not checked.
        if (!m_inMessage) {
            m_partial = Message{type, {}};
            m_inMessage = true;
        }
        m_partial.payload.append(m_buffer.constData() + PacketHeaderSize, length - PacketHeaderSize);
        m_buffer.remove(0, length);
        if (status & StatusEndOfMessage) {
            m_ready.append(std::move(m_partial));
            m_partial = {};
            m_inMessage = false;
        }
    }
    return true;
}

QByteArray packetize(PacketType type, const QByteArray& payload, int packetSize, quint16 spid)
{
    // Sizes below 512 are raised to it; at 4096 each packet carries 4088 bytes, so 10000 bytes go
    // out as 4088, 4088 and 1824.
    const int room = std::max(packetSize, MinPacketSize) - PacketHeaderSize;
    QByteArray out;
    out.reserve(payload.size() + (payload.size() / room + 1) * PacketHeaderSize);
    qsizetype offset = 0;
    quint8 packetId = 1;
    // A do-while, so an empty payload still yields one header-only packet marked end-of-message.
    do {
        const qsizetype chunk = std::min<qsizetype>(room, payload.size() - offset);
        const bool last = offset + chunk >= payload.size();
        char header[PacketHeaderSize];
        header[0] = char(type);
        header[1] = char(last ? StatusEndOfMessage : 0);
        qToBigEndian<quint16>(quint16(chunk + PacketHeaderSize), header + 2);
        qToBigEndian<quint16>(spid, header + 4);
        header[6] = char(packetId++);
        header[7] = 0;
        out.append(header, PacketHeaderSize);
        out.append(payload.constData() + offset, chunk);
        offset += chunk;
    } while (offset < payload.size());
    return out;
}

} // namespace tds
