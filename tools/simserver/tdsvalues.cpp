/*
 * Encodes result-set column metadata and values in the protocol's type formats, and decodes the
 * typed values a client sends. writeTypeInfo and writeValue are both driven by a SimColumn and
 * must agree: a NOT NULL fixed-width column is described by its fixed type id, and writeValue
 * matches that by dropping the length byte. readTypeInfo parses a type description into a
 * TypeInfo, which readValue then uses to decode one value into a QVariant, with a null QVariant
 * for NULL. Decimal and money values travel as text through a 16-byte little-endian magnitude,
 * handled by decimalToMagnitude and magnitudeToDecimal.
 */
#include "simserver/tdsvalues.h"

#include <optional>

#include <QDateTime>
#include <QUuid>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace tds {

namespace {

constexpr quint16 NullShortLength = 0xFFFF;
constexpr quint64 PlpNull = ~quint64(0);
constexpr int PlpChunk = 32 * 1024;
// datetime counts the time of day in ticks of 1/300 second, so a day has 25,920,000 of them.
constexpr int TicksPerDay = 300 * 86400;

bool isMax(const SimColumn& c)
{
    // Zero or a negative length means MAX, which is sent in the PLP form.
    return c.length <= 0;
}

int decimalStorage(int precision)
{
    // Bytes of magnitude by precision: 1 to 9 take 4, 10 to 19 take 8, 20 to 28 take 12, and 29
    // and up take 16.
    if (precision <= 9)
        return 4;
    if (precision <= 19)
        return 8;
    if (precision <= 28)
        return 12;
    return 16;
}

int fixedSize(SimType type)
{
    switch (type) {
    case SimType::Bit:
    case SimType::TinyInt:
        return 1;
    case SimType::SmallInt:
        return 2;
    case SimType::Int:
    case SimType::Real:
        return 4;
    case SimType::BigInt:
    case SimType::Float:
    case SimType::DateTime:
        return 8;
    default:
        return 0;
    }
}

QByteArray encodedText(const SimColumn& column, const QVariant& value)
{
    // varbinary sends the bytes as given, nvarchar sends UTF-16LE and varchar sends code page
    // 1252.
    if (column.type == SimType::VarBinary)
        return value.toByteArray();
    const QString text = value.toString();
    return column.type == SimType::NVarChar ? toUtf16Le(text) : toCp1252(text);
}

void writePlp(ByteWriter& out, const QByteArray& data)
{
    // Total length first, then chunks of at most 32 KiB, each after a four-byte size, then a zero
    // size; 70000 bytes go as 32768, 32768 and 4464. An empty value is just the total 0 and the
    // terminator.
    out.u64(quint64(data.size()));
    for (qsizetype at = 0; at < data.size(); at += PlpChunk) {
        const QByteArray chunk = data.mid(at, PlpChunk);
        out.u32(quint32(chunk.size()));
        out.bytes(chunk);
    }
    out.u32(0);
}

QByteArray readPlp(ByteReader& in, bool& isNull)
{
    // The announced total only tells NULL apart; chunks are read until the zero terminator or
    // until the reader fails.
    const quint64 total = in.u64();
    isNull = total == PlpNull;
    QByteArray data;
    if (isNull)
        return data;
    for (quint32 chunk = in.u32(); chunk != 0 && in.ok(); chunk = in.u32())
        data.append(in.bytes(chunk));
    return data;
}

quint64 littleEndianUnsigned(const QByteArray& bytes)
{
    quint64 v = 0;
    // Walks from the last byte, so 01 02 03 yields 0x030201.
    for (qsizetype i = bytes.size() - 1; i >= 0; --i)
        v = (v << 8) | quint8(bytes.at(i));
    return v;
}

QTime timeFromUnits(quint64 units, int scale)
{
    // Units are 10^-scale seconds: at scale 7, 15,000,000 units give 1500 ms.
    quint64 divisor = 1;
    for (int i = 0; i < scale; ++i)
        divisor *= 10;
    return QTime::fromMSecsSinceStartOfDay(int(units * 1000 / divisor));
}

QDate dateFromDays(quint32 days)
{
    return QDate(1, 1, 1).addDays(days);
}

QString moneyText(qint64 value)
{
    const bool negative = value < 0;
    QByteArray magnitude(16, 0);
    // Negated via value + 1 so the smallest qint64 does not overflow; money counts
    // ten-thousandths, so 12345 reads as "1.2345".
    const quint64 abs = negative ? quint64(-(value + 1)) + 1 : quint64(value);
    qToLittleEndian<quint64>(abs, magnitude.data());
    return magnitudeToDecimal(magnitude, negative, 4);
}

QString textFromBytes(quint8 id, const QByteArray& bytes)
{
    switch (id) {
    case NVarChar:
    case NChar:
    case NText:
    case Xml:
        return fromUtf16Le(bytes);
    default:
        return fromCp1252(bytes);
    }
}

bool isCharacterType(quint8 id)
{
    switch (id) {
    case BigVarChar:
    case BigChar:
    case NVarChar:
    case NChar:
    case Text:
    case NText:
    case Xml:
    case VarCharLegacy:
    case CharLegacy:
        return true;
    default:
        return false;
    }
}

} // namespace

QByteArray defaultCollation()
{
    // The five collation bytes written after every character type description.
    return QByteArray("\x09\x04\xD0\x00\x34", 5);
}

namespace {

// SQL Server describes a NOT NULL column of a fixed-length type with the fixed type, whose
// values carry no length; the nullable form is the variable "N" type.
std::optional<quint8> fixedTypeOf(const SimColumn& column)
{
    // A nullable column always gets the variable-length type.
    if (column.nullable)
        return std::nullopt;
    switch (column.type) {
    case SimType::Bit:
        return quint8(0x32);
    case SimType::TinyInt:
        return quint8(0x30);
    case SimType::SmallInt:
        return quint8(0x34);
    case SimType::Int:
        return quint8(0x38);
    case SimType::BigInt:
        return quint8(0x7F);
    case SimType::Real:
        return quint8(0x3B);
    case SimType::Float:
        return quint8(0x3E);
    case SimType::DateTime:
        return quint8(0x3D);
    default:
        return std::nullopt;
    }
}

} // namespace

void writeTypeInfo(ByteWriter& out, const SimColumn& column)
{
    // A NOT NULL fixed type is described by its id alone.
    if (const auto fixed = fixedTypeOf(column)) {
        out.u8(*fixed);
        return;
    }
    switch (column.type) {
    case SimType::Bit:
        out.u8(BitN);
        out.u8(1);
        return;
    case SimType::TinyInt:
    case SimType::SmallInt:
    case SimType::Int:
    case SimType::BigInt:
        out.u8(IntN);
        out.u8(quint8(fixedSize(column.type)));
        return;
    case SimType::Real:
    case SimType::Float:
        out.u8(FltN);
        out.u8(quint8(fixedSize(column.type)));
        return;
    case SimType::Decimal:
        out.u8(DecimalN);
        // The length is the sign byte plus the magnitude storage, so precision 10 gives 9.
        out.u8(quint8(1 + decimalStorage(column.precision)));
        out.u8(quint8(column.precision));
        out.u8(quint8(column.scale));
        return;
    case SimType::DateTime:
        out.u8(DateTimeN);
        out.u8(8);
        return;
    case SimType::VarChar:
        out.u8(BigVarChar);
        // 0xFFFF marks MAX; otherwise the length is capped at 8000 bytes.
        out.u16(isMax(column) ? NullShortLength : quint16(qMin(column.length, 8000)));
        out.bytes(defaultCollation());
        return;
    case SimType::NVarChar:
        out.u8(NVarChar);
        // nvarchar lengths are in bytes: 50 characters give 100, capped at 4000 characters.
        out.u16(isMax(column) ? NullShortLength : quint16(2 * qMin(column.length, 4000)));
        out.bytes(defaultCollation());
        return;
    case SimType::VarBinary:
        out.u8(BigVarBinary);
        // Binary types carry no collation.
        out.u16(isMax(column) ? NullShortLength : quint16(qMin(column.length, 8000)));
        return;
    }
}

void writeValue(ByteWriter& out, const SimColumn& column, const QVariant& value)
{
    if (fixedTypeOf(column)) {
        // The nullable form without its length byte; a NOT NULL column holds no NULL.
        SimColumn nullable = column;
        nullable.nullable = true;
        QVariant v = value;
        // A NULL is replaced by 0 or 1900-01-01 00:00, which encode at the full width.
        if (v.isNull())
            v = column.type == SimType::DateTime ? QVariant(QDateTime(QDate(1900, 1, 1), QTime(0, 0)))
                                                 : QVariant(0);
        ByteWriter one;
        writeValue(one, nullable, v);
        out.bytes(one.take().mid(1));
        return;
    }
    const bool null = value.isNull();
    switch (column.type) {
    case SimType::Bit:
    case SimType::TinyInt:
    case SimType::SmallInt:
    case SimType::Int:
    case SimType::BigInt: {
        const int size = fixedSize(column.type);
        // A length byte of 0 is NULL; otherwise the low size bytes of the value follow in
        // little-endian order, so SmallInt -2 gives 02 FE FF.
        out.u8(null ? 0 : quint8(size));
        if (null)
            return;
        const qint64 v = column.type == SimType::Bit ? qint64(value.toBool()) : value.toLongLong();
        for (int i = 0; i < size; ++i)
            out.u8(quint8(quint64(v) >> (8 * i)));
        return;
    }
    case SimType::Real: {
        out.u8(null ? 0 : 4);
        if (null)
            return;
        const float f = value.toFloat();
        quint32 bits;
        // The IEEE bit pattern is copied out and written little-endian.
        std::memcpy(&bits, &f, sizeof bits);
        out.u32(bits);
        return;
    }
    case SimType::Float: {
        out.u8(null ? 0 : 8);
        if (null)
            return;
        const double d = value.toDouble();
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        out.u64(bits);
        return;
    }
    case SimType::Decimal: {
        QByteArray magnitude;
        bool negative = false;
        // Floating-point values are first formatted to the column's scale; any other value goes
        // through its string form.
        const QString text = value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float
                                 ? QString::number(value.toDouble(), 'f', column.scale)
                                 : value.toString();
        // NULL, text that does not parse, or a magnitude that overflows 16 bytes, is sent as a
        // zero-length value, which reads as NULL.
        if (null || !decimalToMagnitude(text, column.scale, magnitude, negative)) {
            out.u8(0);
            return;
        }
        const int storage = decimalStorage(column.precision);
        out.u8(quint8(1 + storage));
        // Sign byte 1 for positive and 0 for negative, then the low bytes of the magnitude.
        out.u8(negative ? 0 : 1);
        out.bytes(magnitude.left(storage));
        return;
    }
    case SimType::DateTime: {
        const QDateTime dt = value.toDateTime();
        if (null || !dt.isValid()) {
            out.u8(0);
            return;
        }
        // Days since 1900-01-01, negative before it, and ticks of 1/300 second.
        qint64 days = QDate(1900, 1, 1).daysTo(dt.date());
        qint64 ticks = std::llround(dt.time().msecsSinceStartOfDay() * 0.3);
        // Rounding can reach a full day: 23:59:59.999 is 86,399,999 ms, which times 0.3 rounds to
        // 25,920,000 and so becomes the next day at tick 0.
        if (ticks >= TicksPerDay) {
            ++days;
            ticks -= TicksPerDay;
        }
        out.u8(8);
        out.i32(qint32(days));
        out.u32(quint32(ticks));
        return;
    }
    case SimType::VarChar:
    case SimType::NVarChar:
    case SimType::VarBinary: {
        // MAX columns use the PLP form, whose NULL is the all-ones total.
        if (isMax(column)) {
            if (null)
                out.u64(PlpNull);
            else
                writePlp(out, encodedText(column, value));
            return;
        }
        if (null) {
            out.u16(NullShortLength);
            return;
        }
        const int unit = column.type == SimType::NVarChar ? 2 : 1;
        // Truncated to the declared length in characters, at two bytes each for nvarchar: length
        // 10 keeps 20 bytes.
        const QByteArray data = encodedText(column, value).left(qsizetype(column.length) * unit);
        out.u16(quint16(data.size()));
        out.bytes(data);
        return;
    }
    }
}

TypeInfo readTypeInfo(ByteReader& in)
{
    TypeInfo t;
    t.id = in.u8();
    // The bytes read after the id depend on it; fixed types read nothing more and get their width
    // from the id.
    switch (t.id) {
    case NullType:
        t.maxLength = 0;
        break;
    case Int1:
    case Bit:
        t.maxLength = 1;
        break;
    case Int2:
        t.maxLength = 2;
        break;
    case Int4:
    case DateTim4:
    case Flt4:
    case Money4:
        t.maxLength = 4;
        break;
    case Int8:
    case Flt8:
    case DateTime:
    case Money:
        t.maxLength = 8;
        break;
    case IntN:
    case BitN:
    case FltN:
    case MoneyN:
    case DateTimeN:
    case Guid:
    case VarBinaryLegacy:
    case VarCharLegacy:
    case BinaryLegacy:
    case CharLegacy:
        t.maxLength = in.u8();
        break;
    case DecimalN:
    case NumericN:
    case DecimalLegacy:
    case NumericLegacy:
        t.maxLength = in.u8();
        t.precision = in.u8();
        t.scale = in.u8();
        break;
    case DateN:
        t.maxLength = 3;
        break;
    case TimeN:
    case DateTime2N:
    case DateTimeOffsetN:
        t.scale = in.u8();
        break;
    case BigVarChar:
    case BigChar:
    case NVarChar:
    case NChar:
        t.maxLength = in.u16();
        // Skips the five collation bytes.
        in.skip(5);
        // A maximum length of 0xFFFF means the values use the PLP form.
        t.plp = t.maxLength == NullShortLength;
        break;
    case BigVarBinary:
    case BigBinary:
        t.maxLength = in.u16();
        t.plp = t.maxLength == NullShortLength;
        break;
    case Text:
    case NText:
        t.maxLength = in.u32();
        in.skip(5);
        break;
    case Image:
        t.maxLength = in.u32();
        break;
    case Xml:
        // A non-zero flag byte is followed by three schema names, which are read and discarded.
        if (in.u8() != 0) {
            in.bVarchar();
            in.bVarchar();
            in.usVarchar();
        }
        t.plp = true;
        break;
    default:
        // An unknown id fails the reader, since the size of what follows cannot be known.
        in.fail();
        break;
    }
    return t;
}

QVariant readValue(ByteReader& in, const TypeInfo& t)
{
    const bool character = isCharacterType(t.id);
    // PLP values are decoded before the id is looked at, for every type that set the flag.
    if (t.plp) {
        bool isNull = false;
        const QByteArray data = readPlp(in, isNull);
        if (isNull)
            return {};
        return character ? QVariant(textFromBytes(t.id, data)) : QVariant(data);
    }
    switch (t.id) {
    case NullType:
        return {};
    case BigVarChar:
    case BigChar:
    case NVarChar:
    case NChar:
    case BigVarBinary:
    case BigBinary: {
        const quint16 length = in.u16();
        if (length == NullShortLength)
            return {};
        const QByteArray data = in.bytes(length);
        return character ? QVariant(textFromBytes(t.id, data)) : QVariant(data);
    }
    case Text:
    case NText:
    case Image: {
        const quint32 length = in.u32();
        // For the long types, an all-ones four-byte length is NULL.
        if (length == 0xFFFFFFFFu)
            return {};
        const QByteArray data = in.bytes(length);
        return character ? QVariant(textFromBytes(t.id, data)) : QVariant(data);
    }
    default:
        break;
    }

    // Fixed types carry no length on the wire; the others a one-byte length, 0 for NULL.
    const bool fixed = t.id == Int1 || t.id == Bit || t.id == Int2 || t.id == Int4 || t.id == Int8 ||
                       t.id == Flt4 || t.id == Flt8 || t.id == DateTime || t.id == DateTim4 ||
                       t.id == Money || t.id == Money4;
    const int length = fixed ? int(t.maxLength) : in.u8();
    if (length == 0)
        return {};
    const QByteArray raw = in.bytes(length);
    // A short read returns NULL rather than decoding partial bytes.
    if (!in.ok())
        return {};
    const char* p = raw.constData();

    switch (t.id) {
    case Bit:
    case BitN:
        return QVariant(raw.at(0) != 0);
    case Int1:
    case Int2:
    case Int4:
    case Int8:
    case IntN:
        // The actual length picks the width; a one-byte integer is unsigned, and wider ones are
        // signed.
        switch (length) {
        case 1:
            return QVariant(qint64(quint8(p[0])));
        case 2:
            return QVariant(qint64(qFromLittleEndian<qint16>(p)));
        case 4:
            return QVariant(qint64(qFromLittleEndian<qint32>(p)));
        default:
            return QVariant(qFromLittleEndian<qint64>(p));
        }
    case Flt4:
    case Flt8:
    case FltN:
        // A four-byte float is widened to double.
        if (length == 4) {
            float f;
            std::memcpy(&f, p, sizeof f);
            return QVariant(double(f));
        } else {
            double d;
            std::memcpy(&d, p, sizeof d);
            return QVariant(d);
        }
    case Money:
    case Money4:
    case MoneyN:
        if (length == 4)
            return QVariant(moneyText(qFromLittleEndian<qint32>(p)));
        // Eight-byte money stores its high 32 bits first, then the low 32 bits.
        return QVariant(moneyText(
            qint64(quint64(qFromLittleEndian<quint32>(p)) << 32 | qFromLittleEndian<quint32>(p + 4))));
    case DateTime:
    case DateTim4:
    case DateTimeN:
        if (length == 4) {
            // smalldatetime holds unsigned days since 1900-01-01, then minutes since midnight.
            const QDate date = QDate(1900, 1, 1).addDays(qFromLittleEndian<quint16>(p));
            return QVariant(QDateTime(date, QTime(0, 0).addSecs(60 * qFromLittleEndian<quint16>(p + 2))));
        } else {
            const QDate date = QDate(1900, 1, 1).addDays(qFromLittleEndian<qint32>(p));
            const quint32 ticks = qFromLittleEndian<quint32>(p + 4);
            // Ticks of 1/300 second become rounded milliseconds: tick 1 gives 3 ms, tick 2 gives 7
            // and tick 3 gives 10.
            return QVariant(QDateTime(date, QTime::fromMSecsSinceStartOfDay(int((ticks * 10 + 1) / 3))));
        }
    case Guid: {
        // The first three groups are stored little-endian.
        if (raw.size() != 16)
            return QVariant(raw);
        QByteArray rfc = raw;
        // Reversing bytes 0 to 3, 4 to 5 and 6 to 7 gives the big-endian RFC 4122 order; a value
        // that is not 16 bytes long is returned raw.
        std::reverse(rfc.begin(), rfc.begin() + 4);
        std::reverse(rfc.begin() + 4, rfc.begin() + 6);
        std::reverse(rfc.begin() + 6, rfc.begin() + 8);
        return QVariant(QUuid::fromRfc4122(rfc).toString(QUuid::WithoutBraces));
    }
    case DecimalN:
    case NumericN:
    case DecimalLegacy:
    case NumericLegacy:
        // The first byte is the sign, 0 for negative, and the rest is the magnitude.
        return QVariant(magnitudeToDecimal(raw.mid(1), raw.at(0) == 0, t.scale));
    case DateN:
        return QVariant(dateFromDays(quint32(littleEndianUnsigned(raw))));
    case TimeN:
        return QVariant(timeFromUnits(littleEndianUnsigned(raw), t.scale));
    case DateTime2N:
        // The last three bytes are the date; the bytes before them are the time at the type's
        // scale.
        return QVariant(QDateTime(dateFromDays(quint32(littleEndianUnsigned(raw.right(3)))),
                                  timeFromUnits(littleEndianUnsigned(raw.left(length - 3)), t.scale)));
    case DateTimeOffsetN: {
        // The time comes first, then a three-byte date, both in UTC, then a signed two-byte offset
        // in minutes; the result is shown at that offset without changing the instant.
        const QDateTime utc(dateFromDays(quint32(littleEndianUnsigned(raw.mid(length - 5, 3)))),
                            timeFromUnits(littleEndianUnsigned(raw.left(length - 5)), t.scale), Qt::UTC);
        const int offsetMinutes = qFromLittleEndian<qint16>(p + length - 2);
        return QVariant(utc.toOffsetFromUtc(offsetMinutes * 60));
    }
    case VarCharLegacy:
    case CharLegacy:
        return QVariant(fromCp1252(raw));
    default:
        return QVariant(raw);
    }
}

bool decimalToMagnitude(const QString& text, int scale, QByteArray& magnitude, bool& negative)
{
    QString s = text.trimmed();
    // A leading sign is stripped, and the digits are the whole part followed by the fraction
    // padded or cut to scale: "12.3" at scale 2 gives 1230.
    negative = s.startsWith(u'-');
    if (negative || s.startsWith(u'+'))
        s.remove(0, 1);
    const qsizetype dot = s.indexOf(u'.');
    QString whole = dot < 0 ? s : s.left(dot);
    QString fraction = dot < 0 ? QString() : s.mid(dot + 1);
    // Empty digits on both sides of the dot, or a negative scale, make the parse fail.
    if ((whole.isEmpty() && fraction.isEmpty()) || scale < 0)
        return false;
    bool roundUp = false;
    if (fraction.size() > scale) {
        // Rounds half up on the first dropped digit: "1.25" at scale 1 becomes 12 and then 13.
        roundUp = fraction.at(scale) >= u'5';
        fraction.truncate(scale);
    }
    fraction = fraction.leftJustified(scale, u'0');
    const QString digits = whole + fraction;

    magnitude = QByteArray(16, 0);
    // Multiplies the 16-byte little-endian magnitude by ten and adds the digit; a carry out of the
    // top byte means the value no longer fits, and the parse fails.
    auto addTimesTen = [&magnitude](int digit) {
        int carry = digit;
        for (char& byte : magnitude) {
            const int v = quint8(byte) * 10 + carry;
            byte = char(v & 0xFF);
            carry = v >> 8;
        }
        return carry == 0;
    };
    for (const QChar c : digits) {
        // A non-digit among the kept digits makes the parse fail.
        if (!c.isDigit() || !addTimesTen(c.digitValue()))
            return false;
    }
    if (roundUp) {
        int carry = 1;
        for (char& byte : magnitude) {
            const int v = quint8(byte) + carry;
            byte = char(v & 0xFF);
            carry = v >> 8;
        }
        if (carry)
            return false;
    }
    // A value that rounds to zero loses its minus sign, so "-0.004" at scale 2 is a positive zero.
    if (magnitude == QByteArray(16, 0))
        negative = false;
    return true;
}

QString magnitudeToDecimal(const QByteArray& magnitude, bool negative, int scale)
{
    QByteArray work = magnitude;
    QString digits;
    auto isZero = [&work] {
        for (const char b : work) {
            if (b != 0)
                return false;
        }
        return true;
    };
    // Each pass divides the magnitude by ten, starting from its most significant (last) byte, and
    // prepends the remainder as a digit; a zero magnitude yields no digits.
    while (!isZero()) {
        int remainder = 0;
        for (qsizetype i = work.size() - 1; i >= 0; --i) {
            const int v = remainder * 256 + quint8(work.at(i));
            work[i] = char(v / 10);
            remainder = v % 10;
        }
        digits.prepend(QChar(u'0' + remainder));
    }
    // Padding to scale + 1 digits keeps a leading zero: magnitude 5 at scale 2 gives "005" and
    // then "0.05", and zero gives "0.00".
    digits = digits.rightJustified(scale + 1, u'0');
    if (scale > 0)
        digits.insert(digits.size() - scale, u'.');
    const bool nonZero =
        std::any_of(digits.cbegin(), digits.cend(), [](QChar c) { return c > u'0' && c <= u'9'; });
    // Checking for a non-zero digit means a negative zero prints without a sign.
    if (negative && nonZero)
        digits.prepend(u'-');
    return digits;
}

} // namespace tds
