#pragma once

#include "sampling/sampleschema.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>

class QSqlQuery;

// Tolvane.db's tables, derived from the sample schema, and the stored form of values.
namespace HistorySchema {

inline constexpr char PerfTable[] = "SQLPerfTbl";
inline constexpr char InstanceTable[] = "SQLInstanceTbl";
inline constexpr char TimeIndex[] = "SQLPerfTbl_SQLInstance_collection_time";
inline constexpr char InstanceIndex[] = "SQLInstanceTbl_SQLInstance";

QString createPerfTableSql();
QString createInstanceTableSql();
// Created on every open when missing: the daily and summary queries read a range of one
// instance, which without it means a scan of the whole history.
QString createTimeIndexSql();
QString insertSampleSql();
// A unique index on SQLInstanceTbl's names, for files that do not hold a name twice.
QString createInstanceIndexSql();

// "yyyy-MM-dd HH:mm:ss": fixed width, so text comparison orders by time; milliseconds
// are dropped, not rounded.
QString storedTime(const QDateTime& time);
// A date's midnight in the stored form, as the queries bind their range.
QString storedMidnight(const QDate& date);

// The value to bind for a sample column: null stays null, text as text, the time in its
// stored form, FLOAT as double, INTEGER as 64-bit. Throws TolvaneError for a value that
// cannot be converted.
QVariant storedValue(const QVariant& value, const SchemaColumn& column);

// Binds a sample's 71 values, in the sample schema's order, to the positional parameters
// of an insert prepared from insertSampleSql() (or its PostgreSQL form). Throws
// TolvaneError for a wrong value count or a value that cannot be stored; nothing is
// bound then.
void bindSample(QSqlQuery& insert, const QVariantList& row);

} // namespace HistorySchema
