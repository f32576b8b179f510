/*
 * Builds the SQL for per-minute and per-hour rollups from the sample schema's numeric columns,
 * creates them, and fills them in from raw rows that were stored before they existed. The trigger
 * and the build both insert through insertColumns() and mergeClause(), so each one adds into the
 * same (SQLInstance, period) row with an upsert. The state table holds one row with
 * built_through_rowid and build_until_rowid. readState treats the rollups as present only when all
 * four objects exist and that row is there. Every write runs under BEGIN IMMEDIATE, so the state
 * and the sums change together or not at all.
 */
#include "history/historyrollup.h"

#include "history/historyschema.h"
#include "sampling/sampleschema.h"
#include "settings/tolvaneerror.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace HistoryRollup {

namespace {

// The trigger and each build step loop over this list, so every sample is added to both rollup
// tables.
constexpr Grain Grains[] = {Grain::Minute, Grain::Hour};

// Prefers SQLite's own message and falls back to Qt's text when the driver gives none.
QString messageOf(const QSqlError& e)
{
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}

void exec(QSqlQuery& q, const QString& sql)
{
    if (!q.exec(sql))
        throw TolvaneError(messageOf(q.lastError()));
}

// Returns an invalid QVariant when the statement yields no row; callers convert that to 0 with
// toInt().
QVariant scalar(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    exec(q, sql);
    return q.next() ? q.value(0) : QVariant();
}

// Runs body inside BEGIN IMMEDIATE ... COMMIT; any failure rolls back and rethrows.
template <typename Body> auto inWriteTransaction(const QSqlDatabase& db, Body body)
{
    QSqlQuery q(db);
    // IMMEDIATE takes the write lock before the body reads anything, so the state the body reads
    // cannot change before its COMMIT.
    exec(q, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        // body must return a value because the result is stored here; void bodies therefore return
        // 0.
        auto result = body();
        exec(q, QStringLiteral("COMMIT"));
        return result;
    } catch (...) {
        // The rollback runs on a fresh query and its own failure is ignored, so the original
        // exception is the one that propagates.
        QSqlQuery rollback(db);
        rollback.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

QString sampleName(int index)
{
    return QLatin1String(SampleSchema::column(index).name);
}

bool isFloat(int index)
{
    return SampleSchema::column(index).kind == FieldKind::Float;
}

// The order matters: five fixed columns, then a sum/count pair for each rolled column. The value
// lists in triggerSql and buildSql follow the same order.
QStringList insertColumns()
{
    QStringList names{QStringLiteral("SQLInstance"), QStringLiteral("period"), QStringLiteral("first_time"),
                      QStringLiteral("last_time"), QStringLiteral("samples")};
    for (int i : rolledColumns())
        names << sumColumn(sampleName(i)) << countColumn(sampleName(i));
    return names;
}

// Merges a row that meets an existing period into it.
QString mergeClause()
{
    // Sums and counts are added, and the times widen. For example, a stored period with samples 3
    // that meets an incoming row with samples 2 ends with samples 5. min/max work on the times
    // because they are stored as fixed-width text.
    QStringList sets{QStringLiteral("first_time = min(first_time, excluded.first_time)"),
                     QStringLiteral("last_time = max(last_time, excluded.last_time)"),
                     QStringLiteral("samples = samples + excluded.samples")};
    for (int i : rolledColumns())
        for (const QString& c : {sumColumn(sampleName(i)), countColumn(sampleName(i))})
            sets << QStringLiteral("%1 = %1 + excluded.%1").arg(c);
    return QStringLiteral("ON CONFLICT (SQLInstance, period) DO UPDATE SET ") +
           sets.join(QLatin1String(", "));
}

QString createTableSql(Grain grain)
{
    QStringList defs{
        QStringLiteral("SQLInstance VARCHAR(50) NOT NULL"), QStringLiteral("period DATETIME NOT NULL"),
        QStringLiteral("first_time DATETIME NOT NULL"), QStringLiteral("last_time DATETIME NOT NULL"),
        QStringLiteral("samples INTEGER NOT NULL")};
    for (int i : rolledColumns()) {
        // The sum takes the sample column's numeric kind. It can be NOT NULL because every writer
        // supplies coalesce(..., 0).
        defs << sumColumn(sampleName(i)) +
                    (isFloat(i) ? QLatin1String(" FLOAT") : QLatin1String(" INTEGER")) +
                    QLatin1String(" NOT NULL");
        defs << countColumn(sampleName(i)) + QLatin1String(" INTEGER NOT NULL");
    }
    defs << QStringLiteral("PRIMARY KEY (SQLInstance, period)");
    return QStringLiteral("CREATE TABLE %1 (\n  %2\n)")
        .arg(tableName(grain), defs.join(QLatin1String(",\n  ")));
}

QString triggerSql()
{
    QString body;
    for (const Grain grain : Grains) {
        // Each new raw row counts as one sample. A null value adds 0 to the sum and 0 to the
        // count, because "IS NOT NULL" evaluates to 0 or 1.
        QStringList values{QStringLiteral("new.SQLInstance"),
                           periodExpression(grain, QStringLiteral("new.collection_time")),
                           QStringLiteral("new.collection_time"), QStringLiteral("new.collection_time"),
                           QStringLiteral("1")};
        for (int i : rolledColumns())
            values << QStringLiteral("coalesce(new.%1, 0)").arg(sampleName(i))
                   << QStringLiteral("new.%1 IS NOT NULL").arg(sampleName(i));
        body += QStringLiteral("  INSERT INTO %1 (%2)\n  VALUES (%3)\n  %4;\n")
                    .arg(tableName(grain), insertColumns().join(QLatin1String(", ")),
                         values.join(QLatin1String(", ")), mergeClause());
    }
    // The WHEN clause skips rows without an instance or a time, since they have no period key.
    // buildSql applies the same filter.
    return QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2\n"
                          "WHEN new.SQLInstance IS NOT NULL AND new.collection_time IS NOT NULL\n"
                          "BEGIN\n%3END")
        .arg(QLatin1String(Trigger), QLatin1String(HistorySchema::PerfTable), body);
}

// Adds the raw rows with rowid in (:from, :to] to one rollup table.
QString buildSql(Grain grain)
{
    // Groups the rowid range by instance and period. SUM is null when every value in a group is
    // null, hence the coalesce; COUNT(column) counts only non-null values.
    QStringList values{QStringLiteral("SQLInstance"),
                       periodExpression(grain, QStringLiteral("collection_time")),
                       QStringLiteral("MIN(collection_time)"), QStringLiteral("MAX(collection_time)"),
                       QStringLiteral("COUNT(*)")};
    for (int i : rolledColumns())
        values << QStringLiteral("coalesce(SUM(%1), 0)").arg(sampleName(i))
               << QStringLiteral("COUNT(%1)").arg(sampleName(i));
    return QStringLiteral("INSERT INTO %1 (%2)\nSELECT %3 FROM %4\n"
                          "WHERE rowid > :from AND rowid <= :to "
                          "AND SQLInstance IS NOT NULL AND collection_time IS NOT NULL\n"
                          "GROUP BY 1, 2\n%5")
        .arg(tableName(grain), insertColumns().join(QLatin1String(", ")), values.join(QLatin1String(", ")),
             QLatin1String(HistorySchema::PerfTable), mergeClause());
}

int presentObjects(const QSqlDatabase& db)
{
    // Counts how many of the three tables and the trigger exist; callers compare the result with
    // 4.
    return scalar(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE "
                                     "(type = 'table' AND name IN ('%1', '%2', '%3')) OR "
                                     "(type = 'trigger' AND name = '%4')")
                          .arg(QLatin1String(MinuteTable), QLatin1String(HourTable),
                               QLatin1String(StateTable), QLatin1String(Trigger)))
        .toInt();
}

BuildState readState(const QSqlDatabase& db)
{
    BuildState s;
    // If any object is missing, or the state row is absent, the returned state stays not present.
    if (presentObjects(db) != 4)
        return s;
    QSqlQuery q(db);
    exec(q, QStringLiteral("SELECT built_through_rowid, build_until_rowid FROM %1")
                .arg(QLatin1String(StateTable)));
    if (!q.next())
        return s;
    s.present = true;
    s.builtThrough = q.value(0).toLongLong();
    s.buildUntil = q.value(1).toLongLong();
    return s;
}

} // namespace

QString tableName(Grain grain)
{
    return QLatin1String(grain == Grain::Minute ? MinuteTable : HourTable);
}

const QList<int>& rolledColumns()
{
    // Computed once on first use: every schema column except Text and DateTime kinds, kept in
    // schema order.
    static const QList<int> columns = [] {
        QList<int> list;
        for (int i = 0; i < SampleSchema::ColumnCount; ++i) {
            const FieldKind kind = SampleSchema::column(i).kind;
            if (kind != FieldKind::Text && kind != FieldKind::DateTime)
                list << i;
        }
        return list;
    }();
    return columns;
}

QString sumColumn(const QString& sampleColumn)
{
    return sampleColumn + QLatin1String("_sum");
}

QString countColumn(const QString& sampleColumn)
{
    return sampleColumn + QLatin1String("_count");
}

QString periodExpression(Grain grain, const QString& time)
{
    // Truncates the stored time to its first 16 characters ("yyyy-MM-dd HH:mm") or its first 13
    // characters, then pads the seconds (and minutes) with zeros.
    return grain == Grain::Minute ? QStringLiteral("substr(%1, 1, 16) || ':00'").arg(time)
                                  : QStringLiteral("substr(%1, 1, 13) || ':00:00'").arg(time);
}

QStringList createStatements()
{
    // Tables come before the trigger, whose body inserts into them.
    return {createTableSql(Grain::Minute), createTableSql(Grain::Hour),
            QStringLiteral("CREATE TABLE %1 (built_through_rowid INTEGER NOT NULL, "
                           "build_until_rowid INTEGER NOT NULL)")
                .arg(QLatin1String(StateTable)),
            triggerSql()};
}

double BuildState::share() const
{
    // When nothing is present the share is 0. When buildUntil is 0 or less there was nothing to
    // build, so the share is 1. Example: builtThrough 50 and buildUntil 200 give 0.25.
    if (!present)
        return 0;
    if (buildUntil <= 0 || builtThrough >= buildUntil)
        return 1;
    return double(std::max<qint64>(builtThrough, 0)) / double(buildUntil);
}

void ensure(const QSqlDatabase& db)
{
    // This check runs outside any transaction, so a file that already has the rollups takes no
    // write lock. The check is repeated under the lock.
    if (presentObjects(db) == 4)
        return;
    inWriteTransaction(db, [&db] {
        // Another copy of the program may have made them while this one waited.
        if (presentObjects(db) == 4)
            return 0;
        QSqlQuery q(db);
        exec(q, QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(Trigger)));
        // Partial leftovers are dropped with the rest, so a file missing even one object starts
        // the rollups from zero.
        for (const char* table : {MinuteTable, HourTable, StateTable})
            exec(q, QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(table)));
        for (const QString& sql : createStatements())
            exec(q, sql);
        // The trigger covers every row from here on; the build covers the rest.
        exec(q, QStringLiteral("INSERT INTO %1 SELECT 0, coalesce(MAX(rowid), 0) FROM %2")
                    .arg(QLatin1String(StateTable), QLatin1String(HistorySchema::PerfTable)));
        return 0;
    });
}

BuildState state(const QSqlDatabase& db)
{
    try {
        // Any error reading the state reports the rollups as not present instead of throwing.
        return readState(db);
    } catch (const TolvaneError&) {
        return {};
    }
}

BuildState buildStep(const QSqlDatabase& db, qint64 maxRows)
{
    return inWriteTransaction(db, [&] {
        // The state is read again inside the lock, so two concurrent steps cannot add the same
        // range.
        BuildState s = readState(db);
        if (!s.present)
            throw TolvaneError(QStringLiteral("The history file has no rollup tables"));
        if (s.complete())
            return s;
        // The range is (builtThrough, to]. maxRows below 1 counts as 1. Example: built 0, until
        // 450000, maxRows 200000 give steps ending at 200000, 400000 and 450000. A step counts
        // rowids, so gaps make it add fewer rows.
        const qint64 to = std::min(s.buildUntil, s.builtThrough + std::max<qint64>(maxRows, 1));
        for (const Grain grain : Grains) {
            QSqlQuery q(db);
            if (!q.prepare(buildSql(grain)))
                throw TolvaneError(messageOf(q.lastError()));
            q.bindValue(QStringLiteral(":from"), s.builtThrough);
            q.bindValue(QStringLiteral(":to"), to);
            if (!q.exec())
                throw TolvaneError(messageOf(q.lastError()));
        }
        QSqlQuery q(db);
        // Progress is saved in the same transaction as the sums, so a failed step leaves neither
        // and the range is retried whole.
        exec(q,
             QStringLiteral("UPDATE %1 SET built_through_rowid = %2").arg(QLatin1String(StateTable)).arg(to));
        s.builtThrough = to;
        return s;
    });
}

void buildAll(const QSqlDatabase& db, qint64 maxRows)
{
    // Each step commits on its own; an exception from a step ends the loop with the earlier steps
    // kept.
    while (!buildStep(db, maxRows).complete()) {
    }
}

} // namespace HistoryRollup
