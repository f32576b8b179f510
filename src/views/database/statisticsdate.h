#pragma once

#include "views/gridmodel.h"

#include <QLocale>
#include <QVariant>

// When an index's statistics were last updated, as the index pages show it: the date as
// "07 March, 2014" (the locale's month name) and the time as "09:05:09 PM". An index
// without statistics has no date, and both cells stay empty.
namespace StatisticsDate {

inline const QString SourceField = QStringLiteral("stats_update_date");
inline const QString DateField = QStringLiteral("StatDate");
inline const QString TimeField = QStringLiteral("StatTime");

// Null for a null or invalid date-time.
QVariant dateText(const QVariant& when, const QLocale& locale = QLocale());
QVariant timeText(const QVariant& when);

// Appends the two fields to every row, computed from the row's statistics date; rows
// without that field get them empty.
void addFields(GridRows& rows, const QLocale& locale = QLocale());

} // namespace StatisticsDate
