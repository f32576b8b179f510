/*
 * Serializes the server's reply tokens into one growing byte buffer that take hands off as a
 * message body. Each method appends a token byte and its fields in the order the client reads
 * them. Tokens with a variable body go through withLength, which reserves a two-byte length and
 * patches it once the body is written. The wide-row-count flag, to be set for the connection
 * before writing, decides whether row counts and message line numbers take 8 and 4 bytes or 4 and
 * 2. Column types and values share one encoder, so metadata and rows agree for the same column
 * list.
 */
#include "simserver/tokenwriter.h"

#include "simserver/tdsvalues.h"

namespace tds {

namespace {

enum Token : quint8 {
    ReturnStatus = 0x79,
    ColMetadata = 0x81,
    ReturnValue = 0xAC,
    LoginAck = 0xAD,
    Row = 0xD1,
    NbcRow = 0xD2,
    EnvChangeToken = 0xE3,
};

// Writes a token whose body starts with a two-byte length.
template <typename Body> void withLength(ByteWriter& out, quint8 token, Body body)
{
    out.u8(token);
    // The patched length excludes the token byte and the two length bytes: a 10-byte body gives
    // size - at - 2 = 10.
    const qsizetype at = out.size();
    out.u16(0);
    body();
    out.patchU16(at, quint16(out.size() - at - 2));
}

} // namespace

void TokenWriter::loginAck(const QString& programName, quint32 tdsVersion, quint8 major, quint8 minor,
                           quint16 build)
{
    withLength(m_out, LoginAck, [&] {
        m_out.u8(1); // T-SQL interface
        m_out.u32be(tdsVersion);
        m_out.bVarchar(programName);
        m_out.u8(major);
        m_out.u8(minor);
        m_out.u16be(build);
    });
}

void TokenWriter::envChange(EnvChange type, const QString& newValue, const QString& oldValue)
{
    withLength(m_out, EnvChangeToken, [&] {
        m_out.u8(quint8(type));
        m_out.bVarchar(newValue);
        m_out.bVarchar(oldValue);
    });
}

void TokenWriter::collationChange(const QByteArray& collation)
{
    withLength(m_out, EnvChangeToken, [&] {
        m_out.u8(quint8(EnvChange::Collation));
        // A one-byte length and the collation bytes form the new value; the trailing zero is an
        // empty old value.
        m_out.u8(quint8(collation.size()));
        m_out.bytes(collation);
        m_out.u8(0);
    });
}

void TokenWriter::message_(quint8 token, const SimMessage& message)
{
    withLength(m_out, token, [&] {
        m_out.i32(message.number);
        m_out.u8(quint8(message.state));
        m_out.u8(quint8(message.severity));
        m_out.usVarchar(message.text);
        m_out.bVarchar(m_serverName);
        m_out.bVarchar(message.procedure);
        // TDS 7.1 numbers the line in 2 bytes.
        if (m_wideRowCounts)
            m_out.i32(message.line);
        else
            m_out.u16(quint16(message.line));
    });
}

void TokenWriter::columnMetadata(const QList<SimColumn>& columns)
{
    m_out.u8(ColMetadata);
    m_out.u16(quint16(columns.size()));
    for (const SimColumn& c : columns) {
        m_out.u32(0); // user type
        m_out.u16(c.nullable ? 0x0001 : 0x0000);
        writeTypeInfo(m_out, c);
        m_out.bVarchar(c.name);
    }
}

void TokenWriter::row(const QList<SimColumn>& columns, const QVariantList& values)
{
    bool anyNull = false;
    for (qsizetype i = 0; i < columns.size(); ++i)
        anyNull = anyNull || (columns.at(i).nullable && (i >= values.size() || values.at(i).isNull()));
    if (!anyNull) {
        m_out.u8(Row);
        for (qsizetype i = 0; i < columns.size(); ++i)
            writeValue(m_out, columns.at(i), values.at(i));
        return;
    }
    m_out.u8(NbcRow);
    // One bit per column, lowest bit first: 10 columns give (10 + 7) / 8 = 2 bytes, and column 9
    // sets bit 1 of byte 1.
    QByteArray bitmap((columns.size() + 7) / 8, 0);
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns.at(i).nullable && (i >= values.size() || values.at(i).isNull()))
            bitmap[i / 8] = char(bitmap.at(i / 8) | (1 << (i % 8)));
    }
    m_out.bytes(bitmap);
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // Columns flagged in the bitmap get no value bytes at all.
        if (!columns.at(i).nullable || (i < values.size() && !values.at(i).isNull()))
            writeValue(m_out, columns.at(i), values.value(i));
    }
}

void TokenWriter::done(DoneToken token, quint16 status, quint16 command, quint64 rowCount)
{
    m_out.u8(token);
    m_out.u16(status);
    m_out.u16(command);
    if (m_wideRowCounts)
        m_out.u64(rowCount);
    else
        m_out.u32(quint32(rowCount));
}

void TokenWriter::returnStatus(qint32 status)
{
    m_out.u8(ReturnStatus);
    m_out.i32(status);
}

// Always an INT output parameter: IntN, with 4 as the type's length and 4 again as the value's
// length before its four bytes.
void TokenWriter::returnValueInt(quint16 ordinal, const QString& name, qint32 value)
{
    m_out.u8(ReturnValue);
    m_out.u16(ordinal);
    m_out.bVarchar(name);
    m_out.u8(0x01); // output parameter
    m_out.u32(0);   // user type
    m_out.u16(0);   // flags
    m_out.u8(IntN);
    m_out.u8(4);
    m_out.u8(4);
    m_out.i32(value);
}

} // namespace tds
