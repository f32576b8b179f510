/*
 * Classifies a QVariant as a ValueKind and renders it as text for the file writers. valueKind()
 * folds null, invalid and empty values into Empty, so valueText() can print any kind it gets.
 * Numbers go through appendNumber() and appendInteger(), which use std::to_chars and so do not
 * depend on the locale.
 */
#include "export/exportvalue.h"

#include <QDateTime>

#include <charconv>
#include <cmath>

namespace {

QString timeText(const QTime& t)
{
    // Milliseconds appear only when they are nonzero: 21:05:09.250 prints as "21:05:09.250", and
    // 21:05:09.000 prints as "21:05:09".
    return t.toString(t.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
}

} // namespace

ValueKind valueKind(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return ValueKind::Empty;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return ValueKind::Bool;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return ValueKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        // NaN and the infinities become empty cells.
        return std::isfinite(value.toDouble()) ? ValueKind::Real : ValueKind::Empty;
    case QMetaType::QDateTime:
        return value.toDateTime().isValid() ? ValueKind::DateTime : ValueKind::Empty;
    case QMetaType::QDate:
        return value.toDate().isValid() ? ValueKind::Date : ValueKind::Empty;
    case QMetaType::QTime:
        return value.toTime().isValid() ? ValueKind::Time : ValueKind::Empty;
    case QMetaType::QByteArray:
        return value.toByteArray().isEmpty() ? ValueKind::Empty : ValueKind::Bytes;
    default:
        // Strings and all other types land here and are judged by the text toString() gives; empty
        // text counts as Empty.
        return value.toString().isEmpty() ? ValueKind::Empty : ValueKind::Text;
    }
}

QString valueText(const QVariant& value, ValueKind kind)
{
    switch (kind) {
    case ValueKind::Empty:
        return {};
    case ValueKind::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case ValueKind::Integer:
        // ULongLong is read unsigned, so values above the qint64 range keep their digits.
        return value.typeId() == QMetaType::ULongLong ? QString::number(value.toULongLong())
                                                      : QString::number(value.toLongLong());
    case ValueKind::Real: {
        QByteArray text;
        appendNumber(text, value.toDouble());
        return QString::fromLatin1(text);
    }
    case ValueKind::DateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.date().toString(Qt::ISODate) + QLatin1Char(' ') + timeText(dt.time());
    }
    case ValueKind::Date:
        return value.toDate().toString(Qt::ISODate);
    case ValueKind::Time:
        return timeText(value.toTime());
    case ValueKind::Bytes:
        // The bytes 0x0A and 0xFF give "0x0AFF".
        return QStringLiteral("0x") + QString::fromLatin1(value.toByteArray().toHex().toUpper());
    case ValueKind::Text:
        return value.toString();
    }
    return {};
}

void appendNumber(QByteArray& out, double number)
{
    // Whole numbers print without an exponent as far as a double holds them exactly.
    if (number == std::floor(number) && std::abs(number) < 9007199254740992.0) {
        // Whole values print as integers: 3.0 gives "3" and -0.0 gives "0".
        appendInteger(out, qint64(number));
        return;
    }
    char buffer[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // for example "0.1", or "1e+20" for a whole number beyond the exact range.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general);
    out.append(buffer, result.ptr - buffer);
}

void appendInteger(QByteArray& out, qint64 number)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, result.ptr - buffer);
}
