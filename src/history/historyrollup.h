#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Per-minute and per-hour rollups of SQLPerfTbl: for every instance and period, the SUM
// and the COUNT of the non-null values of each numeric column, the number of samples and
// the first and last sample time. A trigger on SQLPerfTbl adds each new sample to both
// in the statement that inserts it, so they never disagree with the raw rows; rows that
// were in the file before the rollups existed are added once by build steps, oldest
// rowid first. Deleting raw rows leaves the rollups as they are.
namespace HistoryRollup {

enum class Grain { Minute, Hour };

inline constexpr char MinuteTable[] = "SQLPerfMinuteTbl";
inline constexpr char HourTable[] = "SQLPerfHourTbl";
inline constexpr char StateTable[] = "SQLRollupStateTbl";
inline constexpr char Trigger[] = "SQLPerfTbl_rollup";

QString tableName(Grain grain);
// The sample schema's indexes of the numeric columns, the ones rolled up.
const QList<int>& rolledColumns();
QString sumColumn(const QString& sampleColumn);   // "SQLCPUUsage_sum"
QString countColumn(const QString& sampleColumn); // "SQLCPUUsage_count"
// The period a stored time falls in, as an SQL expression over the time expression:
// "yyyy-MM-dd HH:mm:00" or "yyyy-MM-dd HH:00:00", so strftime reads it like the time.
QString periodExpression(Grain grain, const QString& time);

// The statements that create the rollup tables, the state table and the trigger.
QStringList createStatements();

// How far the rollups are: the rows of SQLPerfTbl with rowid up to buildUntil were there
// before the rollups and must be added by build steps; builtThrough says how many are.
struct BuildState {
    bool present = false; // all four objects exist
    qint64 builtThrough = 0;
    qint64 buildUntil = 0;
    bool complete() const { return present && builtThrough >= buildUntil; }
    // 0 to 1.
    double share() const;
};

// Creates whatever of the rollups is missing, in one immediate transaction: if any of
// the objects is gone, all of them are made afresh and every row already in SQLPerfTbl
// is left to the build. Call only on a file whose SQLPerfTbl has been checked. Throws
// TolvaneError with SQLite's message.
void ensure(const QSqlDatabase& db);

// Reads the state; a file without the rollups (or an unreadable state) is not present.
BuildState state(const QSqlDatabase& db);

// Adds the next at most maxRows rows of the build to the rollups, in one immediate
// transaction together with the new state, which it returns. Throws TolvaneError.
BuildState buildStep(const QSqlDatabase& db, qint64 maxRows);

// The whole build, in steps of maxRows rows; for tools and tests.
void buildAll(const QSqlDatabase& db, qint64 maxRows = 200000);

} // namespace HistoryRollup
