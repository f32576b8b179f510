/*
 * Deletes raw samples older than the retention in bounded batches on SQLite. Each step lists the
 * instances, deletes up to m_rows old samples across them in one write transaction, then retunes
 * m_rows from how long the step took. A step whose batch is not filled ends the day's pass.
 * setKeepDays clears the pass day, so a changed retention starts a new pass at once.
 */
#include "history/historypurge.h"

#include "history/historyrollup.h"
#include "history/historyschema.h"
#include "settings/tolvaneerror.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>

namespace {

// Bounds of the batch size; growth in one step is further held to four times the previous size.
constexpr qint64 MinRows = 100;
constexpr qint64 MaxRows = 200000;

QString messageOf(const QSqlError& e)
{
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}

void exec(QSqlQuery& q)
{
    if (!q.exec())
        throw TolvaneError(messageOf(q.lastError()));
}

// The instances that have samples, found by seeking through the (SQLInstance,
// collection_time) index one name after another instead of reading all of it.
const char InstancesSql[] = "WITH RECURSIVE names(name) AS ("
                            " SELECT MIN(SQLInstance) FROM SQLPerfTbl"
                            " UNION ALL"
                            " SELECT (SELECT MIN(SQLInstance) FROM SQLPerfTbl WHERE SQLInstance > name)"
                            " FROM names WHERE name IS NOT NULL)"
                            " SELECT name FROM names WHERE name IS NOT NULL";

// The oldest samples of one instance (or of none) first, through the index.
const char DeleteSql[] = "DELETE FROM SQLPerfTbl WHERE rowid IN (SELECT rowid FROM SQLPerfTbl"
                         " WHERE SQLInstance = :name AND collection_time < :cutoff LIMIT :rows)";
// Rows with a NULL SQLInstance need IS NULL, since = :name never matches NULL and the instance
// list leaves NULL out.
const char DeleteNamelessSql[] = "DELETE FROM SQLPerfTbl WHERE rowid IN (SELECT rowid FROM SQLPerfTbl"
                                 " WHERE SQLInstance IS NULL AND collection_time < :cutoff LIMIT :rows)";

} // namespace

void HistoryPurge::setKeepDays(int days)
{
    // A negative count is treated as 0, which turns purging off.
    const int keep = std::max(days, 0);
    if (keep != m_keepDays)
        m_passDay = QDate(); // a new retention gets a pass at once
    m_keepDays = keep;
}

QString HistoryPurge::cutoff(const QDate& today, int keepDays)
{
    // E.g. keepDays 30 gives the stored midnight thirty days before today; samples from that day
    // on stay.
    return HistorySchema::storedMidnight(today.addDays(-keepDays));
}

bool HistoryPurge::isDue(const QDate& today) const
{
    return m_keepDays > 0 && m_passDay != today;
}

HistoryPurge::Step HistoryPurge::step(const QSqlDatabase& db, const QDate& today)
{
    Step result;
    // Set before the early returns, so even a skipped step reports its cut-off.
    result.cutoff = cutoff(today, m_keepDays);
    if (!isDue(today))
        return result;
    // Samples the rollups do not hold yet must stay until the build has added them.
    if (!HistoryRollup::state(db).complete())
        return result;

    QElapsedTimer clock;
    clock.start();
    QSqlQuery begin(db);
    // IMMEDIATE takes the write lock at once rather than at the first DELETE.
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
        throw TolvaneError(messageOf(begin.lastError()));
    try {
        QStringList names;
        QSqlQuery list(db);
        list.setForwardOnly(true);
        if (!list.exec(QLatin1String(InstancesSql)))
            throw TolvaneError(messageOf(list.lastError()));
        while (list.next())
            names << list.value(0).toString();
        list.finish();
        names << QString(); // the samples without a name

        for (const QString& name : names) {
            // One budget of m_rows is shared by all instances: the first ones may use it up,
            // leaving the rest for later steps.
            const qint64 left = m_rows - result.deleted;
            if (left <= 0)
                break;
            QSqlQuery del(db);
            if (!del.prepare(QLatin1String(name.isNull() ? DeleteNamelessSql : DeleteSql)))
                throw TolvaneError(messageOf(del.lastError()));
            if (!name.isNull())
                del.bindValue(QStringLiteral(":name"), name);
            del.bindValue(QStringLiteral(":cutoff"), result.cutoff);
            del.bindValue(QStringLiteral(":rows"), left);
            exec(del);
            result.deleted += del.numRowsAffected();
        }
        QSqlQuery commit(db);
        if (!commit.exec(QStringLiteral("COMMIT")))
            throw TolvaneError(messageOf(commit.lastError()));
    } catch (...) {
        QSqlQuery rollback(db);
        // The rollback's own result is ignored; the original exception is rethrown.
        rollback.exec(QStringLiteral("ROLLBACK"));
        throw;
    }

    // At least 1 ms, so the division below never divides by zero.
    const qint64 ms = std::max<qint64>(clock.elapsed(), 1);
    const bool full = result.deleted >= m_rows;
    // Only a filled batch retunes: e.g. 2000 rows in 200 ms gives 2000*50/200 = 500; 2000 rows in
    // 10 ms gives 10000, capped at 8000 by the fourfold limit.
    if (full)
        m_rows = std::clamp(m_rows * StepMs / ms, MinRows, std::min(MaxRows, m_rows * 4));
    m_passTotal += result.deleted;
    // A batch that is not filled means nothing older is left, so the pass ends and its running
    // total is reported and reset.
    if (!full) {
        result.passDone = true;
        result.passTotal = m_passTotal;
        m_passTotal = 0;
        m_passDay = today;
    }
    return result;
}
