#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <utility>

namespace tds {

// Appends little-endian integers and the string forms of the protocol to a byte array.
class ByteWriter final {
public:
    void u8(quint8 v) { m_data.append(char(v)); }
    void u16(quint16 v);
    void u16be(quint16 v);
    void u32(quint32 v);
    void u32be(quint32 v);
    void u64(quint64 v);
    void i32(qint32 v) { u32(quint32(v)); }
    void i64(qint64 v) { u64(quint64(v)); }
    void bytes(const QByteArray& b) { m_data.append(b); }
    // UTF-16LE without a length.
    void utf16(const QString& s);
    // UTF-16LE after a one-byte length in characters (at most 255 are written).
    void bVarchar(const QString& s);
    // UTF-16LE after a two-byte length in characters.
    void usVarchar(const QString& s);
    void patchU16(qsizetype at, quint16 v);

    qsizetype size() const { return m_data.size(); }
    const QByteArray& data() const { return m_data; }
    QByteArray take() { return std::exchange(m_data, QByteArray()); }

private:
    QByteArray m_data;
};

// Reads little-endian values. A read past the end sets the failure flag and yields
// zeros, so a parser checks ok() once instead of after every field.
class ByteReader final {
public:
    explicit ByteReader(const QByteArray& data, qsizetype pos = 0)
        : m_data(data)
        , m_pos(pos)
    {}

    quint8 u8();
    quint16 u16();
    quint16 u16be();
    quint32 u32();
    quint32 u32be();
    quint64 u64();
    QByteArray bytes(qsizetype n);
    QString utf16(qsizetype chars);
    QString bVarchar();
    QString usVarchar();
    void skip(qsizetype n);

    qsizetype pos() const { return m_pos; }
    void seek(qsizetype pos);
    qsizetype remaining() const { return m_data.size() - m_pos; }
    bool atEnd() const { return m_pos >= m_data.size(); }
    bool ok() const { return m_ok; }
    void fail() { m_ok = false; }

private:
    bool need(qsizetype n);

    QByteArray m_data;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

QString fromUtf16Le(const QByteArray& bytes);
QByteArray toUtf16Le(const QString& s);

// Windows-1252, the code page of the collation this server announces.
QByteArray toCp1252(const QString& s);
QString fromCp1252(const QByteArray& bytes);

} // namespace tds
