#pragma once

#include <QString>
#include <QVariant>

// How the file writers treat one value of an export table.
enum class ValueKind { Empty, Integer, Real, Bool, DateTime, Date, Time, Bytes, Text };

// Null values, invalid dates, empty text and numbers that are not finite count as empty.
ValueKind valueKind(const QVariant& value);

// The value as text: ISO 8601 for dates and times ("2014-03-07 21:05:09", with
// milliseconds only when there are any), "0x" and upper-case hex for bytes, the
// shortest exact decimal form with a '.' for numbers, "1"/"0" for Booleans.
QString valueText(const QVariant& value, ValueKind kind);

// Appends a number the way valueText writes it, without the detour through QString.
void appendNumber(QByteArray& out, double number);
void appendInteger(QByteArray& out, qint64 number);
