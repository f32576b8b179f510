#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The history in PostgreSQL: the same columns as the SQLite file, a primary key
// (SQLInstance, collection_time), range partitions by month on the samples and on the
// per-minute and per-hour rollups, and a trigger that adds each new sample to both
// rollups in the statement that inserts it (SUM and COUNT per column, as in the file).
// Retention drops whole months of samples; the rollups stay. Identifiers are quoted
// (they keep the file's mixed case), values are always bound.
namespace PostgresSchema {

// "name" with any " doubled.
QString ident(const QString& name);

// Creates what is missing, under a transaction-scoped advisory lock, so writers starting
// together create it once. Checks that an existing SQLPerfTbl has every column. Throws
// TolvaneError with the server's message.
void ensure(const QSqlDatabase& db);

// The month's partition of the samples and of both rollups, unless there already. Throws.
void ensurePartitions(const QSqlDatabase& db, const QDate& anyDayOfMonth);
// The partitions of a table: the first day of each month that has one, oldest first.
QList<QDate> partitionMonths(const QSqlDatabase& db, const QString& table);
// The partition's name: SQLPerfTbl_p202612.
QString partitionName(const QString& table, const QDate& anyDayOfMonth);

// Drops every month of samples that ends at or before the day; returns the samples the
// dropped months held (read from the hour rollup, which keeps them). Throws.
qint64 dropSamplesBefore(const QSqlDatabase& db, const QDate& cutoff);

// INSERT of one sample with 71 positional parameters; a sample already stored for the
// same instance and second is left as it is (a writer that restarts may send it again).
QString insertSampleSql();

// The advisory lock key of an instance: FNV-1a 64 of its UTF-8 name, the same on every
// machine and in every version.
qint64 instanceKey(const QString& instance);

// The grouping expression over a timestamp for a strftime code of the summary list
// ("%Y", "%m", "%W", "%d", "%H", "%M"), giving the same numbers as SQLite's strftime.
// Throws TolvaneError for any other code.
QString groupExpression(const QString& strftimeCode, const QString& timeExpression);

} // namespace PostgresSchema
