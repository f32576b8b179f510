/*
 * A bare TDS client over a QTcpSocket, driven step by step by a test. connectTo opens the socket,
 * and login sends PRELOGIN and then LOGIN7. Later requests are built with batchPayload or
 * rpcPayload, wrapped by packet, and may be concatenated before writeRaw so that several messages
 * go out in one write. readPayload feeds socket bytes into a MessageAssembler until a whole
 * message is there. parse then turns that message into RawTokens, using the TDS version recorded
 * at login to choose field widths.
 */
#pragma once

#include "simserver/tdsbuffer.h"
#include "simserver/tdspacket.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

// A bare TDS client for what no driver lets a test do: several messages in one write,
// and the token stream as it arrives. It reads the tokens the simulated server writes
// for integer columns, and stops at anything else.
struct RawToken {
    // Holds one of the constants below, or the ENVCHANGE type code, which is accepted and kept
    // with no other fields set.
    quint8 type = 0;
    quint16 status = 0;   // DONE, DONEPROC, DONEINPROC
    quint64 rowCount = 0; // DONE*
    int number = 0;       // ERROR, INFO
    int severity = 0;
    QString text;
    QString procedure;
    int line = 0;
    qint32 returnStatus = 0; // RETURNSTATUS
    quint32 tdsVersion = 0;  // LOGINACK
    QStringList columns;     // COLMETADATA
    QList<quint8> columnTypes;
    // A NULL and a real zero read the same here. A test can only tell them apart by other means.
    QList<qint64> row; // ROW, NBCROW (a NULL as 0)

    static constexpr quint8 Error = 0xAA;
    static constexpr quint8 Info = 0xAB;
    static constexpr quint8 LoginAck = 0xAD;
    static constexpr quint8 ColMetadata = 0x81;
    static constexpr quint8 Row = 0xD1;
    static constexpr quint8 NbcRow = 0xD2;
    static constexpr quint8 ReturnStatus = 0x79;
    static constexpr quint8 Done = 0xFD;
    static constexpr quint8 DoneProc = 0xFE;
    static constexpr quint8 DoneInProc = 0xFF;
    bool isDone() const { return type == Done || type == DoneProc || type == DoneInProc; }
};

class RawTdsClient final {
public:
    // Waits at most five seconds; false if the connection was not made.
    bool connectTo(quint16 port)
    {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        return m_socket.waitForConnected(5000);
    }

    // PRELOGIN without encryption, then LOGIN7; returns the login's answer.
    QList<RawToken> login(quint32 tdsVersion = 0x74000004, const QString& database = QStringLiteral("master"))
    {
        // Recorded before anything is read, because parse reads DONE row counts and ERROR line
        // numbers at a width that depends on this version.
        m_tdsVersion = tdsVersion;
        tds::ByteWriter pre;
        // VERSION (6 bytes) and ENCRYPTION (1 byte, "not supported"), then the terminator.
        pre.u8(0x00);
        // Each option entry is a type byte, a big-endian offset and a length. Two entries of 5
        // bytes plus the 1-byte terminator make 11, so VERSION's 6 bytes start at 11 and
        // ENCRYPTION's byte starts at 11 + 6 = 17.
        pre.u16be(11);
        pre.u16be(6);
        pre.u8(0x01);
        pre.u16be(17);
        pre.u16be(1);
        pre.u8(0xFF);
        pre.bytes(QByteArray("\x01\x00\x00\x00\x00\x00", 6));
        pre.u8(2);
        write(tds::PacketType::PreLogin, pre.take());
        readPayload(); // options, not tokens

        // The list order fixes each field's slot in the offset table. Slot 2 is the password,
        // which is written from a separate literal and not from this list.
        const QList<QString> fields{QStringLiteral("test-host"),
                                    QStringLiteral("sa"),
                                    QString(),
                                    QStringLiteral("Tolvane"),
                                    QStringLiteral("127.0.0.1"),
                                    QString(),
                                    QStringLiteral("raw"),
                                    QString(),
                                    database};
        tds::ByteWriter data;
        tds::ByteWriter offsets;
        // Fixed fields take 36 bytes, nine offset and length pairs take 36, and the tail takes 22.
        // Together that is 94, the first byte of the variable data.
        const int fixed = 94;
        for (int i = 0; i < fields.size(); ++i) {
            // Offsets count from the start of the login record, so each field sits at 94 plus the
            // bytes already written.
            const int at = fixed + int(data.size());
            if (i == 2) { // the password, scrambled
                QByteArray plain = tds::toUtf16Le(QStringLiteral("secret"));
                for (char& b : plain)
                    b = char(quint8((quint8(b) << 4) | (quint8(b) >> 4)) ^ 0xA5);
                offsets.u16(quint16(at));
                // The length counts characters, not bytes: "secret" is 6 characters and 12 UTF-16
                // bytes.
                offsets.u16(6);
                data.bytes(plain);
                continue;
            }
            offsets.u16(quint16(at));
            // Again a character count; the data holds twice as many bytes.
            offsets.u16(quint16(fields[i].size()));
            data.utf16(fields[i]);
        }
        QByteArray tail(6 + 4 + 4 + 4 + 4, '\0'); // client id, SSPI, attach file, new password, long SSPI
        tds::ByteWriter login;
        // The record's total length in bytes: the fixed part plus the variable data.
        login.u32(quint32(fixed + data.size()));
        login.u32(tdsVersion);
        // Requests the same 4096-byte packet size that packet() uses for splitting.
        login.u32(4096);
        login.u32(7);
        login.u32(1234);
        login.u32(0);
        login.u8(0xE0);
        login.u8(0x03);
        login.u8(0);
        login.u8(0);
        login.u32(0);
        login.u32(0x0409);
        login.bytes(offsets.take());
        login.bytes(tail);
        login.bytes(data.take());
        write(tds::PacketType::Login7, login.take());
        return readMessage();
    }

    static QByteArray batchPayload(const QString& text)
    {
        tds::ByteWriter out;
        // The total length of 22 is its own 4 bytes plus one 18-byte header. That header is its
        // length (4), type (2), an 8-byte zero descriptor and a request count of 1 (4).
        out.u32(22); // ALL_HEADERS: the transaction descriptor header
        out.u32(18);
        out.u16(2);
        out.u64(0);
        out.u32(1);
        out.utf16(text);
        return out.take();
    }

    // A call of the procedure by name, without parameters.
    static QByteArray rpcPayload(const QString& procedure)
    {
        tds::ByteWriter out;
        out.u32(22);
        out.u32(18);
        out.u16(2);
        out.u64(0);
        out.u32(1);
        // The procedure name's length in characters, followed by the name in UTF-16.
        out.u16(quint16(procedure.size()));
        out.utf16(procedure);
        // Option flags are zero, and no parameters follow.
        out.u16(0);
        return out.take();
    }

    static QByteArray packet(tds::PacketType type, const QByteArray& payload)
    {
        // Splits the payload into packets of at most 4096 bytes.
        return tds::packetize(type, payload, 4096, 0);
    }

    void writeRaw(const QByteArray& bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }

    void write(tds::PacketType type, const QByteArray& payload) { writeRaw(packet(type, payload)); }

    // The tokens of the next whole message; empty when none came in time or the server
    // closed the connection.
    QList<RawToken> readMessage(int timeoutMs = 5000) { return parse(readPayload(timeoutMs)); }

    QByteArray readPayload(int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        // Reads bytes already buffered first and only waits when none are left. It gives up when
        // the deadline passes or the socket closes, and returns empty then.
        while (!m_assembler.hasMessage() && !deadline.hasExpired()) {
            if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(int(deadline.remainingTime())))
                break;
            // Bytes the assembler rejects end the read with an empty payload.
            if (!m_assembler.feed(m_socket.readAll()))
                return {};
        }
        if (!m_assembler.hasMessage())
            return {};
        return m_assembler.takeMessage().payload;
    }

    bool waitForClosed(int timeoutMs = 5000)
    {
        // A socket that is already closed counts as closed, with no wait.
        if (m_socket.state() == QAbstractSocket::UnconnectedState)
            return true;
        return m_socket.waitForDisconnected(timeoutMs);
    }

    // Set when a token could not be read; the rest of that message is then left out.
    bool parseFailed = false;

private:
    QList<RawToken> parse(const QByteArray& payload)
    {
        QList<RawToken> tokens;
        tds::ByteReader in(payload);
        // Versions at or above this value carry 8-byte DONE row counts and 4-byte ERROR line
        // numbers; older ones use 4 and 2 bytes.
        const bool wide = m_tdsVersion >= 0x72000000;
        // Column types from the latest COLMETADATA in this payload decode the rows that follow. A
        // ROW with no metadata before it in the same payload decodes as no values.
        QList<quint8> types;
        while (in.ok() && in.pos() < payload.size()) {
            RawToken t;
            t.type = in.u8();
            switch (t.type) {
            case RawToken::Done:
            case RawToken::DoneProc:
            case RawToken::DoneInProc:
                t.status = in.u16();
                in.u16();
                // The current-command field is skipped, and only the status and row count are
                // kept.
                t.rowCount = wide ? in.u64() : in.u32();
                break;
            case RawToken::Error:
            case RawToken::Info: {
                const quint16 length = in.u16();
                const qsizetype end = in.pos() + length;
                // The state byte and the server name are skipped. The token's declared length must
                // match what was read, or the token counts as unreadable.
                t.number = qint32(in.u32());
                in.u8();
                t.severity = in.u8();
                t.text = in.usVarchar();
                in.bVarchar();
                t.procedure = in.bVarchar();
                t.line = wide ? qint32(in.u32()) : in.u16();
                if (in.pos() != end)
                    in.fail();
                break;
            }
            case RawToken::LoginAck: {
                const quint16 length = in.u16();
                const qsizetype end = in.pos() + length;
                in.u8();
                // The interface byte is skipped. The version is big-endian, unlike the other
                // integers, and the program name and version are skipped.
                t.tdsVersion = in.u32be();
                in.skip(end - in.pos());
                break;
            }
            case 0xE3: // ENVCHANGE
                // The token's content is skipped by its length prefix; only the type is kept.
                in.skip(in.u16());
                break;
            case RawToken::ReturnStatus:
                t.returnStatus = qint32(in.u32());
                break;
            case RawToken::ColMetadata: {
                const quint16 count = in.u16();
                types.clear();
                // A count of 0xFFFF means no metadata, and no columns are read.
                for (int i = 0; i < count && count != 0xFFFF; ++i) {
                    in.u32();
                    in.u16();
                    const quint8 type = in.u8();
                    // Type 0x26 has a length byte in its metadata and one before each value. Type
                    // 0x38 is a fixed 4 bytes and 0x7F a fixed 8. Any other type stops parsing.
                    if (type == 0x26)
                        in.u8();
                    else if (type != 0x38 && type != 0x7F)
                        in.fail();
                    types.append(type);
                    t.columns.append(in.bVarchar());
                }
                t.columnTypes = types;
                break;
            }
            case RawToken::Row:
            case RawToken::NbcRow: {
                QByteArray nulls;
                if (t.type == RawToken::NbcRow)
                    nulls = in.bytes((types.size() + 7) / 8);
                for (int i = 0; i < types.size(); ++i) {
                    if (!nulls.isEmpty() && (quint8(nulls.at(i / 8)) >> (i % 8)) & 1) {
                        t.row.append(0);
                        continue;
                    }
                    const int size = types[i] == 0x26 ? in.u8() : types[i] == 0x38 ? 4 : 8;
                    const QByteArray bytes = in.bytes(size);
                    qint64 v = 0;
                    // Builds the value little-endian: bytes 01 02 00 00 give 0x0201. A 4-byte
                    // value is then sign-extended, so FF FF FF FF becomes -1.
                    for (int k = size - 1; k >= 0; --k)
                        v = (v << 8) | quint8(bytes.at(k));
                    if (size == 4)
                        v = qint32(v);
                    t.row.append(v);
                }
                break;
            }
            default:
                in.fail();
            }
            // A token that failed partway is dropped, and the loop stops at it, so the rest of the
            // message is never read.
            if (in.ok())
                tokens.append(t);
        }
        // The flag is sticky across messages: it stays set until a test assigns it back.
        parseFailed = parseFailed || !in.ok();
        return tokens;
    }

    QTcpSocket m_socket;
    tds::MessageAssembler m_assembler;
    // Matches login's default, so readMessage used before login reads the wide formats.
    quint32 m_tdsVersion = 0x74000004;
};
