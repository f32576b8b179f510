/*
 * Turns a row's statistics date-time into two display texts, a zero-padded day, month name and
 * year, and a twelve-hour clock time, then appends them as two extra fields to every row of a
 * result. Both texts go through the same conversion first, so a null or invalid input leaves both
 * cells empty.
 */
#include "views/database/statisticsdate.h"

#include <QDateTime>

namespace StatisticsDate {

namespace {

QDateTime dateTimeOf(const QVariant& when)
{
    // Null and invalid variants become an invalid QDateTime, which both text functions then turn
    // into an empty cell.
    if (!when.isValid() || when.isNull())
        return {};
    return when.toDateTime();
}

} // namespace

QVariant dateText(const QVariant& when, const QLocale& locale)
{
    const QDateTime dt = dateTimeOf(when);
    if (!dt.isValid())
        return {};
    const QDate d = dt.date();
    return QStringLiteral("%1 %2, %3")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(locale.monthName(d.month(), QLocale::LongFormat))
        .arg(d.year(), 4, 10, QLatin1Char('0'));
}

QVariant timeText(const QVariant& when)
{
    const QDateTime dt = dateTimeOf(when);
    if (!dt.isValid())
        return {};
    const QTime t = dt.time();
    // The clock of twelve hours: midnight and noon are both 12.
    const int hour = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    // Traced: 21:05:09 gives hour 9 and "09:05:09 PM"; 00:30:00 gives hour 12 and "12:30:00 AM".
    return QStringLiteral("%1:%2:%3 %4")
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(t.hour() < 12 ? QLatin1String("AM") : QLatin1String("PM"));
}

void addFields(GridRows& rows, const QLocale& locale)
{
    const int source = fieldIndex(rows.fields, SourceField);
    rows.fields << DateField << TimeField;
    for (QVariantList& row : rows.rows) {
        // Without the source field every row gets two empty cells, but the two names are still
        // appended, so each row keeps as many values as there are fields.
        const QVariant when = source >= 0 ? row.value(source) : QVariant();
        row << dateText(when, locale) << timeText(when);
    }
}

} // namespace StatisticsDate
