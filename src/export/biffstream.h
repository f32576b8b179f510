#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// A growing BIFF8 byte stream: records of a 2-byte type, a 2-byte length and at most
// 8224 bytes of data, every number little-endian.
class BiffStream final {
public:
    static constexpr int MaxRecordData = 8224;

    qsizetype size() const { return m_data.size(); }
    void reserve(qsizetype bytes) { m_data.reserve(bytes); }
    QByteArray take() { return std::move(m_data); }

    // Opens a record; end() fills in its length.
    void begin(quint16 type);
    void end();
    // Bytes written since begin().
    int recordSize() const { return int(m_data.size() - m_recordStart - 4); }
    // Where the open record starts (its header included).
    qsizetype recordStart() const { return m_recordStart; }
    // A record without data.
    void empty(quint16 type);

    void u8(quint8 v) { m_data.append(char(v)); }
    void u16(quint16 v);
    void u32(quint32 v);
    void f64(double v);
    void zeros(int count) { m_data.append(count, '\0'); }
    void bytes(const char* data, qsizetype size) { m_data.append(data, size); }
    void patchU32(qsizetype position, quint32 v);

    // Characters as 8-bit when all are below 256 ("compressed"), else as UTF-16.
    static bool compressible(QStringView text);
    void characters(QStringView text, bool compressed);
    // ShortXLUnicodeString: 1-byte count, flags, characters.
    void shortString(const QString& text);
    // XLUnicodeString: 2-byte count, flags, characters.
    void longString(const QString& text);

private:
    QByteArray m_data;
    qsizetype m_recordStart = -1;
};
