#pragma once

#include "history/historyqueries.h"
#include "history/historyresult.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

// The history pages' queries on a PostgreSQL history, giving what the SQLite statements
// give for the same samples: the same column names, times as "yyyy-MM-dd HH:mm:ss" text,
// integers as integers, and the summary's averages as each group's SUM over its COUNT
// from the rollups, grouped by the same numbers SQLite's strftime yields.
namespace PostgresQueries {

// Every stored sample of the instance in [from 00:00:00, until 00:00:00), oldest first.
// Throws TolvaneError with the server's message.
HistoryResult daily(const QSqlDatabase& db, const QString& instance, const QDate& from, const QDate& until);
// The averages of the summary page, from the minute or hour rollup.
HistoryResult summary(const QSqlDatabase& db, const QString& instance, const QDate& from, const QDate& until,
                      const AverageGrouping& grouping);
// The statements, for reading and for the benchmark.
QString dailySql();
QString summarySql(const AverageGrouping& grouping);
// The names in SQLInstanceTbl, in order of registration.
QStringList instances(const QSqlDatabase& db);

} // namespace PostgresQueries
