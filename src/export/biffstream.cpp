/*
 * Builds BIFF8 records in a growing little-endian byte buffer. begin() writes the type and a zero
 * length and remembers where the record starts, then the writers append its data. end() checks the
 * size, patches the real length in and leaves no record open. Strings are stored as 8-bit
 * characters when every character fits in a byte, else as UTF-16.
 */
#include "export/biffstream.h"

#include <QtEndian>

#include <bit>
#include <stdexcept>

void BiffStream::begin(quint16 type)
{
    m_recordStart = m_data.size();
    u16(type);
    u16(0);
}

void BiffStream::end()
{
    const int length = recordSize();
    // An end() without an open record, or data beyond 8224 bytes, throws instead of writing a
    // length that would not match the bytes.
    if (m_recordStart < 0 || length > MaxRecordData)
        throw std::logic_error("BIFF record too long");
    // The length sits two bytes after the record start, right behind the type.
    qToLittleEndian<quint16>(quint16(length), m_data.data() + m_recordStart + 2);
    m_recordStart = -1;
}

void BiffStream::empty(quint16 type)
{
    begin(type);
    end();
}

void BiffStream::u16(quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    m_data.append(b, 2);
}

void BiffStream::u32(quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    m_data.append(b, 4);
}

void BiffStream::f64(double v)
{
    char b[8];
    qToLittleEndian(std::bit_cast<quint64>(v), b);
    m_data.append(b, 8);
}

void BiffStream::patchU32(qsizetype position, quint32 v)
{
    qToLittleEndian(v, m_data.data() + position);
}

bool BiffStream::compressible(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

void BiffStream::characters(QStringView text, bool compressed)
{
    if (compressed) {
        const qsizetype at = m_data.size();
        m_data.resize(at + text.size());
        char* out = m_data.data() + at;
        for (QChar c : text)
            *out++ = char(c.unicode());
    } else {
        const qsizetype at = m_data.size();
        m_data.resize(at + 2 * text.size());
        char* out = m_data.data() + at;
        for (QChar c : text) {
            qToLittleEndian<quint16>(c.unicode(), out);
            out += 2;
        }
    }
}

void BiffStream::shortString(const QString& text)
{
    // Longer text is cut to 255 characters so that its count fits the one-byte field.
    const QString t = text.left(255);
    const bool compressed = compressible(t);
    u8(quint8(t.size()));
    u8(compressed ? 0 : 1);
    characters(t, compressed);
}

void BiffStream::longString(const QString& text)
{
    const QString t = text.left(0xFFFF);
    const bool compressed = compressible(t);
    u16(quint16(t.size()));
    u8(compressed ? 0 : 1);
    characters(t, compressed);
}
