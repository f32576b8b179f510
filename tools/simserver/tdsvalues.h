#pragma once

#include "simserver/simtypes.h"
#include "simserver/tdsbuffer.h"

// Encoding of column types and values on the wire, and decoding of the typed values a
// client sends as procedure parameters.
namespace tds {

enum TypeId : quint8 {
    Image = 0x22,
    Text = 0x23,
    Guid = 0x24,
    VarBinaryLegacy = 0x25,
    IntN = 0x26,
    VarCharLegacy = 0x27,
    DateN = 0x28,
    TimeN = 0x29,
    DateTime2N = 0x2A,
    DateTimeOffsetN = 0x2B,
    BinaryLegacy = 0x2D,
    CharLegacy = 0x2F,
    Int1 = 0x30,
    Bit = 0x32,
    Int2 = 0x34,
    DecimalLegacy = 0x37,
    Int4 = 0x38,
    DateTim4 = 0x3A,
    Flt4 = 0x3B,
    Money = 0x3C,
    DateTime = 0x3D,
    Flt8 = 0x3E,
    NumericLegacy = 0x3F,
    NullType = 0x1F,
    NText = 0x63,
    BitN = 0x68,
    DecimalN = 0x6A,
    NumericN = 0x6C,
    FltN = 0x6D,
    MoneyN = 0x6E,
    DateTimeN = 0x6F,
    Money4 = 0x7A,
    Int8 = 0x7F,
    BigVarBinary = 0xA5,
    BigVarChar = 0xA7,
    BigBinary = 0xAD,
    BigChar = 0xAF,
    NVarChar = 0xE7,
    NChar = 0xEF,
    Xml = 0xF1,
};

// SQL_Latin1_General_CP1_CI_AS: code page 1252.
QByteArray defaultCollation();

void writeTypeInfo(ByteWriter& out, const SimColumn& column);
// The value as a ROW carries it; a null QVariant writes the type's NULL form.
void writeValue(ByteWriter& out, const SimColumn& column, const QVariant& value);

struct TypeInfo {
    quint8 id = 0;
    quint32 maxLength = 0;
    quint8 precision = 0;
    quint8 scale = 0;
    bool plp = false;
};

// Reads a TYPE_INFO of a parameter; fails the reader for a type it cannot decode.
TypeInfo readTypeInfo(ByteReader& in);
// Reads one value of that type: integers as qint64, floats as double, decimal and
// money as QString with every digit, dates and times as QDate/QTime/QDateTime, text as
// QString, binary as QByteArray, NULL as a null QVariant.
QVariant readValue(ByteReader& in, const TypeInfo& type);

// Decimal text such as "-12.345" scaled to an unsigned magnitude of 16 little-endian
// bytes; returns false when it does not fit.
bool decimalToMagnitude(const QString& text, int scale, QByteArray& magnitude, bool& negative);
QString magnitudeToDecimal(const QByteArray& magnitude, bool negative, int scale);

} // namespace tds
