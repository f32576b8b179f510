#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

// Display formats in the notation the pages are specified in: numbers such as
// "###,##0" and "###,##0.00", date-times such as "hh:nn:ss AM/PM" or
// "dd mmmmm yyyy  hh:nn:ss AM/PM" (nn is minutes, mmmm the full month name).
namespace DisplayFormat {

// A null value or an empty pattern gives the value's plain text.
QString format(const QVariant& value, const QString& pattern, const QLocale& locale = QLocale());

// The same date-time pattern in Qt's notation.
QString toQtDateTimePattern(const QString& pattern);

bool isNumericPattern(const QString& pattern);

// A number pattern in a spreadsheet's notation ("###,##0.00" gives "#,##0.00"); empty
// for a pattern that is not a number's.
QString toSpreadsheetNumberFormat(const QString& pattern);

} // namespace DisplayFormat
