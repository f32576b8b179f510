/*
 * Serialises and parses the primitive wire values of the protocol. ByteWriter appends to its own
 * buffer, building wider integers from narrower ones. ByteReader walks its input with a cursor,
 * and every read goes through need(), which latches a failure flag so that later reads return
 * zeros or empty values. Strings on the wire are UTF-16LE and counted in UTF-16 code units, with
 * free helpers for that encoding and for code page 1252.
 */
#include "simserver/tdsbuffer.h"

#include <QtEndian>
#include <array>

namespace tds {

void ByteWriter::u16(quint16 v)
{
    // Little-endian: 0x1234 becomes 34 12; u32 and u64 build on this, so 0x11223344 becomes 44 33
    // 22 11.
    u8(quint8(v));
    u8(quint8(v >> 8));
}

void ByteWriter::u16be(quint16 v)
{
    u8(quint8(v >> 8));
    u8(quint8(v));
}

void ByteWriter::u32(quint32 v)
{
    u16(quint16(v));
    u16(quint16(v >> 16));
}

void ByteWriter::u32be(quint32 v)
{
    u16be(quint16(v >> 16));
    u16be(quint16(v));
}

void ByteWriter::u64(quint64 v)
{
    u32(quint32(v));
    u32(quint32(v >> 32));
}

void ByteWriter::utf16(const QString& s)
{
    m_data.append(toUtf16Le(s));
}

void ByteWriter::bVarchar(const QString& s)
{
    // Cut to 255 code units so the count fits its byte; a surrogate pair counts as two.
    const QString text = s.left(255);
    u8(quint8(text.size()));
    utf16(text);
}

void ByteWriter::usVarchar(const QString& s)
{
    const QString text = s.left(0xFFFF);
    u16(quint16(text.size()));
    utf16(text);
}

void ByteWriter::patchU16(qsizetype at, quint16 v)
{
    // Overwrites two bytes already written, such as a length reserved earlier; at and at + 1 must
    // lie inside the data.
    m_data[at] = char(quint8(v));
    m_data[at + 1] = char(quint8(v >> 8));
}

bool ByteReader::need(qsizetype n)
{
    // Once the flag is down every later read fails, even one that would fit; a negative count
    // fails too.
    if (!m_ok || n < 0 || m_data.size() - m_pos < n) {
        m_ok = false;
        return false;
    }
    return true;
}

quint8 ByteReader::u8()
{
    if (!need(1))
        return 0;
    return quint8(m_data.at(m_pos++));
}

quint16 ByteReader::u16()
{
    if (!need(2))
        return 0;
    const auto v = qFromLittleEndian<quint16>(m_data.constData() + m_pos);
    m_pos += 2;
    return v;
}

quint16 ByteReader::u16be()
{
    if (!need(2))
        return 0;
    const auto v = qFromBigEndian<quint16>(m_data.constData() + m_pos);
    m_pos += 2;
    return v;
}

quint32 ByteReader::u32()
{
    if (!need(4))
        return 0;
    const auto v = qFromLittleEndian<quint32>(m_data.constData() + m_pos);
    m_pos += 4;
    return v;
}

quint32 ByteReader::u32be()
{
    if (!need(4))
        return 0;
    const auto v = qFromBigEndian<quint32>(m_data.constData() + m_pos);
    m_pos += 4;
    return v;
}

quint64 ByteReader::u64()
{
    if (!need(8))
        return 0;
    const auto v = qFromLittleEndian<quint64>(m_data.constData() + m_pos);
    m_pos += 8;
    return v;
}

QByteArray ByteReader::bytes(qsizetype n)
{
    if (!need(n))
        return {};
    QByteArray b = m_data.mid(m_pos, n);
    m_pos += n;
    return b;
}

QString ByteReader::utf16(qsizetype chars)
{
    // The count is in characters, so twice as many bytes are taken.
    return fromUtf16Le(bytes(chars * 2));
}

QString ByteReader::bVarchar()
{
    return utf16(u8());
}

QString ByteReader::usVarchar()
{
    return utf16(u16());
}

void ByteReader::skip(qsizetype n)
{
    // Past the end, the position stays put and the failure flag is set.
    if (need(n))
        m_pos += n;
}

void ByteReader::seek(qsizetype pos)
{
    // The end itself is a valid position.
    if (pos < 0 || pos > m_data.size()) {
        m_ok = false;
        return;
    }
    m_pos = pos;
}

QString fromUtf16Le(const QByteArray& bytes)
{
    // A trailing odd byte is dropped: 5 bytes give 2 characters.
    QString s(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i)
        s[i] = QChar(qFromLittleEndian<quint16>(bytes.constData() + 2 * i));
    return s;
}

QByteArray toUtf16Le(const QString& s)
{
    QByteArray b(s.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i)
        qToLittleEndian<quint16>(s.at(i).unicode(), b.data() + 2 * i);
    return b;
}

namespace {

// Code points of the bytes 0x80 to 0x9F; the rest of the page equals Latin-1.
// Unassigned bytes map to themselves.
constexpr std::array<char16_t, 32> Cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

QByteArray toCp1252(const QString& s)
{
    QByteArray b;
    b.reserve(s.size());
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        // ASCII and 0xA0 to 0xFF are the same byte in Latin-1 and in this code page; any other
        // character is searched in the table and becomes '?' when absent.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            b.append(char(u));
            continue;
        }
        char out = '?';
        for (int i = 0; i < int(Cp1252High.size()); ++i) {
            if (Cp1252High[i] == u) {
                out = char(0x80 + i);
                break;
            }
        }
        b.append(out);
    }
    return b;
}

QString fromCp1252(const QByteArray& bytes)
{
    QString s;
    s.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = quint8(ch);
        // Only 0x80 to 0x9F go through the table; every other byte is its own code point.
        s.append(b >= 0x80 && b < 0xA0 ? QChar(Cp1252High[b - 0x80]) : QChar(b));
    }
    return s;
}

} // namespace tds
