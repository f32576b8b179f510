/*
 * Asks a TDS server in one PRELOGIN exchange whether it would encrypt. It builds the request,
 * waits for the whole reply packet within one shared deadline, and reads the ENCRYPTION option
 * from its payload.
 */
#include "connection/encryptionprobe.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QtEndian>

namespace {

constexpr quint8 PreLoginPacket = 0x12;
constexpr quint8 ReplyPacket = 0x04;
constexpr quint8 EndOfMessage = 0x01;
constexpr int HeaderSize = 8;
constexpr quint8 VersionOption = 0x00;
constexpr quint8 EncryptionOption = 0x01;
constexpr quint8 Terminator = 0xFF;
constexpr quint8 EncryptOn = 0x01;
constexpr quint8 EncryptNotSupported = 0x02;

QByteArray preLoginAskingForEncryption()
{
    // Two options (VERSION, ENCRYPTION), the terminator, then their data.
    constexpr int optionTable = 2 * 5 + 1;
    QByteArray payload;
    auto option = [&payload](quint8 token, quint16 offset, quint16 length) {
        payload.append(char(token));
        char be[2];
        qToBigEndian(offset, be);
        payload.append(be, 2);
        qToBigEndian(length, be);
        payload.append(be, 2);
    };
    // Offsets count from the payload start: the option table takes 11 bytes, so VERSION data sits
    // at 11 for 6 bytes and ENCRYPTION at 17 for 1, giving an 18-byte payload.
    option(VersionOption, optionTable, 6);
    option(EncryptionOption, optionTable + 6, 1);
    payload.append(char(Terminator));
    payload.append(QByteArray(6, '\0'));
    payload.append(char(EncryptOn));

    QByteArray packet(HeaderSize, '\0');
    packet[0] = char(PreLoginPacket);
    packet[1] = char(EndOfMessage);
    // The length counts the header and is big-endian at bytes 2 and 3: 8 + 18 = 26.
    qToBigEndian(quint16(HeaderSize + payload.size()), packet.data() + 2);
    packet[6] = 1; // packet number
    return packet + payload;
}

// The ENCRYPTION value of a PRELOGIN answer's payload.
std::optional<quint8> encryptionOf(const QByteArray& payload)
{
    // Walks 5-byte entries (token, offset, length) until the terminator or until fewer than 5
    // bytes remain; only the first data byte of ENCRYPTION is read.
    for (qsizetype at = 0; at + 5 <= payload.size() && quint8(payload[at]) != Terminator; at += 5) {
        const quint16 offset = qFromBigEndian<quint16>(payload.constData() + at + 1);
        const quint16 length = qFromBigEndian<quint16>(payload.constData() + at + 3);
        if (quint8(payload[at]) == EncryptionOption && length >= 1 && offset < payload.size())
            return quint8(payload[offset]);
    }
    return std::nullopt;
}

} // namespace

std::optional<ServerEncryption> probeServerEncryption(const QString& host, quint16 port, int timeoutMs)
{
    // One deadline covers the connect and every read, so the whole probe waits at most timeoutMs.
    const QDeadlineTimer deadline(timeoutMs);
    QTcpSocket socket;
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return std::nullopt;
    socket.write(preLoginAskingForEncryption());
    QByteArray answer;
    // Keeps reading until the header has arrived, then until the length it declares, which
    // includes the header.
    while (answer.size() < HeaderSize || answer.size() < qFromBigEndian<quint16>(answer.constData() + 2)) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return std::nullopt;
        answer += socket.readAll();
    }
    socket.abort();
    if (quint8(answer[0]) != ReplyPacket)
        return std::nullopt;
    const int length = qFromBigEndian<quint16>(answer.constData() + 2);
    const std::optional<quint8> encryption = encryptionOf(answer.mid(HeaderSize, length - HeaderSize));
    if (!encryption)
        return std::nullopt;
    // Any value other than not-supported, not only EncryptOn, counts as offered.
    return *encryption == EncryptNotSupported ? ServerEncryption::NotSupported : ServerEncryption::Offered;
}
