#pragma once

#include "history/historyresult.h"
#include "history/historyrollup.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// One entry of the Summary page's grouping list: the strftime format applied to the
// stored time and the divisor of its number.
struct AverageGrouping {
    QString entry; // as the list shows it, e.g. "%H - by Hour"
    QString avgBy; // e.g. "%H"
    int hms = 1;
};

namespace HistoryQueries {

// The 11 entries in list order; "%H - by Hour" is the initial one.
const QList<AverageGrouping>& averageGroupings();
QString defaultGrouping();
// The entry with that text; throws TolvaneError for a text not in the list.
AverageGrouping grouping(const QString& entry);

// The averaged columns of the summary, as the result names them: "AVG(SQLCPUUsage)", ...
QStringList averageColumns();

// How a statement reaches the rows: through the (SQLInstance, collection_time) index, or
// by reading the whole table as a history without the index does (for measuring what the
// index saves, and for checking that both give the same rows).
enum class Access { Index, FullScan };

// The statements, with their named parameters :dStartDate, :dEndDate, :sqlinstance
// (and :avgby, :hms for the summary).
QString dailyQuerySql(Access access = Access::Index);
QString averageQuerySql(Access access = Access::Index);

// Every stored sample of the instance in [from 00:00:00, until 00:00:00), oldest first.
// The range is bound as text in the stored form, so it is a text comparison that the
// (SQLInstance, collection_time) index serves. Throws TolvaneError with SQLite's message.
HistoryResult dailyQuery(const QSqlDatabase& db, const QString& instance, const QDate& from,
                         const QDate& until, Access access = Access::Index);

// Averages of 20 columns over the same range, one row per group of the time component
// the grouping names, ordered by collection_time: the statement over the raw samples.
HistoryResult averageQuery(const QSqlDatabase& db, const QString& instance, const QDate& from,
                           const QDate& until, const AverageGrouping& grouping,
                           Access access = Access::Index);

// The rollup that can answer a grouping: minutes for the groupings within the hour, hours
// for the rest. None for a grouping finer than a minute.
std::optional<HistoryRollup::Grain> rollupGrain(const AverageGrouping& grouping);

// The same averages read from a rollup table: each AVG is the group's SUM over its COUNT,
// and collection_time the group's earliest sample, which is the row SQLite yields when it
// reads the raw rows through the index. The range is whole days, so whole periods.
QString rollupAverageQuerySql(HistoryRollup::Grain grain);
HistoryResult rollupAverageQuery(const QSqlDatabase& db, const QString& instance, const QDate& from,
                                 const QDate& until, const AverageGrouping& grouping,
                                 HistoryRollup::Grain grain);

// What the Summary page runs: the rollups once they hold every sample, else (while an
// older file's rollups are being built, or for a grouping finer than they are) the raw
// statement.
HistoryResult summaryQuery(const QSqlDatabase& db, const QString& instance, const QDate& from,
                           const QDate& until, const AverageGrouping& grouping);

} // namespace HistoryQueries
