/*
 * Builds and runs the PostgreSQL history's DDL, plus the helpers that the writer and the queries
 * use. Table statements are generated from SampleSchema's column list and HistoryRollup's rolled
 * columns, so a column added there changes the samples table, both rollup tables, the trigger body
 * and the insert together. ensure creates the tables, the trigger function and the trigger.
 * ensurePartitions adds monthly partitions, and dropSamplesBefore removes whole months. Every
 * schema change runs through inDdlTransaction under one two-key advisory lock, and every failure
 * surfaces as TolvaneError with the server's message.
 */
#include "history/postgresschema.h"

#include "history/historyconnection.h"
#include "history/historyrollup.h"
#include "history/historyschema.h"
#include "sampling/sampleschema.h"
#include "settings/tolvaneerror.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <utility>

namespace PostgresSchema {

namespace {

using HistoryRollup::Grain;

// Two-key advisory lock space of schema changes; instance locks use the one-key space.
constexpr int DdlLockClass = 0x546f6c76; // "Tolv"
constexpr int DdlLockObject = 1;

const QString Instance = QStringLiteral("SQLInstance");
const QString Time = QStringLiteral("collection_time");

QString perfTable()
{
    return QLatin1String(HistorySchema::PerfTable);
}

// ensurePartitions makes a month's partition for each of these three tables, checking each one on
// its own.
QStringList partitionedTables()
{
    return {perfTable(), HistoryRollup::tableName(Grain::Minute), HistoryRollup::tableName(Grain::Hour)};
}

// Runs unprepared text, so it is given only statements the program builds itself, with identifiers
// passed through ident.
void exec(QSqlQuery& q, const QString& sql)
{
    if (!q.exec(sql))
        throw TolvaneError(HistoryConnection::messageOf(q.lastError()));
}

// values[i] fills the i-th "?", so the list must match the placeholders in count and order.
void execBound(QSqlQuery& q, const QString& sql, const QVariantList& values)
{
    if (!q.prepare(sql))
        throw TolvaneError(HistoryConnection::messageOf(q.lastError()));
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec())
        throw TolvaneError(HistoryConnection::messageOf(q.lastError()));
}

// Text without a positive size gets varchar(50), and both integer kinds share bigint.
QString typeOf(const SchemaColumn& c)
{
    switch (c.kind) {
    case FieldKind::Text:
        return QStringLiteral("varchar(%1)").arg(c.size > 0 ? c.size : 50);
    case FieldKind::DateTime:
        return QStringLiteral("timestamp(0)");
    case FieldKind::Float:
        return QStringLiteral("double precision");
    case FieldKind::Int32:
    case FieldKind::Int64:
        return QStringLiteral("bigint");
    }
    return {};
}

// The two key columns are NOT NULL whatever their nullRule says, since they form the primary key.
// PostgreSQL also requires the partition column to be part of any unique key on a partitioned
// table, and collection_time is.
QString createPerfTableSql()
{
    QStringList defs;
    for (const SchemaColumn& c : SampleSchema::columns()) {
        const QString name = c.columnName();
        const bool key = name == Instance || name == Time;
        defs << ident(name) + QLatin1Char(' ') + typeOf(c) +
                    (key || c.nullRule == NullRule::NotNull ? QLatin1String(" NOT NULL") : QLatin1String(""));
    }
    defs << QStringLiteral("PRIMARY KEY (%1, %2)").arg(ident(Instance), ident(Time));
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\n  %2\n) PARTITION BY RANGE (%3)")
        .arg(ident(perfTable()), defs.join(QLatin1String(",\n  ")), ident(Time));
}

// Each rolled column gets a sum (double precision for floats, bigint otherwise) and a count of its
// non-null values, so an average taken as sum over count ignores nulls. period is the truncated
// minute or hour and is also the partition key.
QString createRollupTableSql(Grain grain)
{
    QStringList defs{
        ident(Instance) + QLatin1String(" varchar(50) NOT NULL"),
        QStringLiteral("period timestamp(0) NOT NULL"), QStringLiteral("first_time timestamp(0) NOT NULL"),
        QStringLiteral("last_time timestamp(0) NOT NULL"), QStringLiteral("samples bigint NOT NULL")};
    for (int i : HistoryRollup::rolledColumns()) {
        const SchemaColumn& c = SampleSchema::column(i);
        defs << ident(HistoryRollup::sumColumn(c.columnName())) +
                    (c.kind == FieldKind::Float ? QLatin1String(" double precision")
                                                : QLatin1String(" bigint")) +
                    QLatin1String(" NOT NULL");
        defs << ident(HistoryRollup::countColumn(c.columnName())) + QLatin1String(" bigint NOT NULL");
    }
    defs << QStringLiteral("PRIMARY KEY (%1, period)").arg(ident(Instance));
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\n  %2\n) PARTITION BY RANGE (period)")
        .arg(ident(HistoryRollup::tableName(grain)), defs.join(QLatin1String(",\n  ")));
}

// Builds one INSERT ... ON CONFLICT that folds NEW into its period's row, inside the trigger
// function. Example: a sample at 12:34:56 lands in period 12:34:00 of the minute rollup and
// 12:00:00 of the hour rollup. The first sample of a period inserts samples 1, and later ones add
// 1 and widen first_time and last_time. A null value adds 0 to both the sum and the count. r is
// the stored row, EXCLUDED the proposed one.
QString rollupUpsert(Grain grain)
{
    QStringList names{ident(Instance), QStringLiteral("period"), QStringLiteral("first_time"),
                      QStringLiteral("last_time"), QStringLiteral("samples")};
    const QString unit = grain == Grain::Minute ? QStringLiteral("minute") : QStringLiteral("hour");
    QStringList values{QStringLiteral("NEW.") + ident(Instance),
                       QStringLiteral("date_trunc('%1', NEW.%2)").arg(unit, ident(Time)),
                       QStringLiteral("NEW.") + ident(Time), QStringLiteral("NEW.") + ident(Time),
                       QStringLiteral("1")};
    QStringList sets{QStringLiteral("first_time = LEAST(r.first_time, EXCLUDED.first_time)"),
                     QStringLiteral("last_time = GREATEST(r.last_time, EXCLUDED.last_time)"),
                     QStringLiteral("samples = r.samples + EXCLUDED.samples")};
    for (int i : HistoryRollup::rolledColumns()) {
        const QString column = SampleSchema::column(i).columnName();
        const QString sum = ident(HistoryRollup::sumColumn(column));
        const QString count = ident(HistoryRollup::countColumn(column));
        names << sum << count;
        values << QStringLiteral("coalesce(NEW.%1, 0)").arg(ident(column))
               << QStringLiteral("(NEW.%1 IS NOT NULL)::int").arg(ident(column));
        sets << QStringLiteral("%1 = r.%1 + EXCLUDED.%1").arg(sum)
             << QStringLiteral("%1 = r.%1 + EXCLUDED.%1").arg(count);
    }
    return QStringLiteral(
               "  INSERT INTO %1 AS r (%2)\n  VALUES (%3)\n  ON CONFLICT (%4, period) DO UPDATE SET %5;\n")
        .arg(ident(HistoryRollup::tableName(grain)), names.join(QLatin1String(", ")),
             values.join(QLatin1String(", ")), ident(Instance), sets.join(QLatin1String(", ")));
}

QString triggerFunctionName()
{
    return ident(QLatin1String(HistoryRollup::Trigger));
}

// One function body updates both rollups. RETURN NULL is ignored for an AFTER trigger, and the
// trigger runs in the inserting statement's transaction, so a rolled-back sample leaves the
// rollups as they were.
QString createTriggerFunctionSql()
{
    return QStringLiteral(
               "CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $body$\nBEGIN\n"
               "%2%3  RETURN NULL;\nEND\n$body$")
        .arg(triggerFunctionName(), rollupUpsert(Grain::Minute), rollupUpsert(Grain::Hour));
}

// FOR EACH ROW fires once per inserted sample. A row skipped by insertSampleSql's ON CONFLICT DO
// NOTHING is not inserted and fires nothing, so a resent sample is not counted twice.
QString createTriggerSql()
{
    return QStringLiteral(
               "CREATE OR REPLACE TRIGGER %1 AFTER INSERT ON %2 FOR EACH ROW EXECUTE FUNCTION %1()")
        .arg(triggerFunctionName(), ident(perfTable()));
}

// registration is assigned by the server in insertion order, giving each instance a number by when
// it was first inserted.
QString createInstanceTableSql()
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2 varchar(50) PRIMARY KEY, "
                          "registration bigint GENERATED ALWAYS AS IDENTITY)")
        .arg(ident(QLatin1String(HistorySchema::InstanceTable)), ident(Instance));
}

// Runs body inside one transaction holding the DDL advisory lock. pg_advisory_xact_lock waits for
// any other holder and is released at commit or rollback, so two writers starting together run
// their IF NOT EXISTS statements one after the other. conn is a handle on the same connection as
// db. Any exception, from body or from commit, rolls back and is rethrown.
template <typename Body> void inDdlTransaction(const QSqlDatabase& db, Body body)
{
    QSqlDatabase conn = db;
    if (!conn.transaction())
        throw TolvaneError(HistoryConnection::messageOf(conn.lastError()));
    try {
        QSqlQuery lock(db);
        exec(lock,
             QStringLiteral("SELECT pg_advisory_xact_lock(%1, %2)").arg(DdlLockClass).arg(DdlLockObject));
        body();
        if (!conn.commit())
            throw TolvaneError(HistoryConnection::messageOf(conn.lastError()));
    } catch (...) {
        conn.rollback();
        throw;
    }
}

// Names are compared exactly, which matches because ident keeps their case when the table is
// created.
QStringList missingColumns(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    execBound(q,
              QStringLiteral("SELECT column_name FROM information_schema.columns "
                             "WHERE table_schema = current_schema() AND table_name = ?"),
              {perfTable()});
    QStringList present;
    while (q.next())
        present << q.value(0).toString();
    QStringList missing;
    for (const SchemaColumn& c : SampleSchema::columns())
        if (!present.contains(c.columnName()))
            missing << c.columnName();
    return missing;
}

// True when a relation with exactly this name exists in the current schema; used for the tables
// and for their monthly partitions.
bool tableExists(const QSqlDatabase& db, const QString& name)
{
    QSqlQuery q(db);
    execBound(q,
              QStringLiteral("SELECT 1 FROM pg_class WHERE relname = ? "
                             "AND relnamespace = current_schema()::regnamespace"),
              {name});
    return q.next();
}

} // namespace

// Example: ab"c becomes "ab""c". Quoting also keeps mixed case, which PostgreSQL would otherwise
// fold to lower case.
QString ident(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void ensure(const QSqlDatabase& db)
{
    // The column check runs before any DDL and only on an existing table, since CREATE TABLE IF
    // NOT EXISTS would keep a table lacking a column without complaint.
    if (tableExists(db, perfTable())) {
        const QStringList missing = missingColumns(db);
        if (!missing.isEmpty())
            throw TolvaneError(
                QStringLiteral("table %1 has no column named %2; the database was left as it is")
                    .arg(perfTable(), missing.first()));
    }
    // The trigger is created after its function and after the samples table it is attached to.
    inDdlTransaction(db, [&db] {
        QSqlQuery q(db);
        exec(q, createPerfTableSql());
        exec(q, createRollupTableSql(Grain::Minute));
        exec(q, createRollupTableSql(Grain::Hour));
        exec(q, createInstanceTableSql());
        exec(q, createTriggerFunctionSql());
        exec(q, createTriggerSql());
    });
}

QString partitionName(const QString& table, const QDate& anyDayOfMonth)
{
    return QStringLiteral("%1_p%2").arg(table, anyDayOfMonth.toString(QStringLiteral("yyyyMM")));
}

void ensurePartitions(const QSqlDatabase& db, const QDate& anyDayOfMonth)
{
    // Example: a day in March becomes the first of March, and the partition covers from the first
    // of March up to, but not including, the first of April.
    const QDate first(anyDayOfMonth.year(), anyDayOfMonth.month(), 1);
    QStringList missing;
    // Existence is checked without the lock, to avoid a transaction when nothing is missing. IF
    // NOT EXISTS inside the lock covers a writer that created the same partition in between.
    for (const QString& table : partitionedTables())
        if (!tableExists(db, partitionName(table, first)))
            missing << table;
    if (missing.isEmpty())
        return;
    inDdlTransaction(db, [&] {
        QSqlQuery q(db);
        for (const QString& table : missing) {
            // Bounds are dates the program makes, in ISO form: nothing of them is outside input.
            exec(q, QStringLiteral(
                        "CREATE TABLE IF NOT EXISTS %1 PARTITION OF %2 FOR VALUES FROM ('%3') TO ('%4')")
                        .arg(ident(partitionName(table, first)), ident(table), first.toString(Qt::ISODate),
                             first.addMonths(1).toString(Qt::ISODate)));
        }
    });
}

QList<QDate> partitionMonths(const QSqlDatabase& db, const QString& table)
{
    QSqlQuery q(db);
    execBound(q,
              QStringLiteral("SELECT c.relname FROM pg_inherits i JOIN pg_class c ON c.oid = i.inhrelid "
                             "JOIN pg_class p ON p.oid = i.inhparent "
                             "WHERE p.relname = ? AND p.relnamespace = current_schema()::regnamespace"),
              {table});
    // Partitions whose name does not end in _p plus six digits, or whose digits are not a valid
    // month, are left out.
    static const QRegularExpression suffix(QStringLiteral("_p(\\d{4})(\\d{2})$"));
    QList<QDate> months;
    while (q.next()) {
        const QRegularExpressionMatch m = suffix.match(q.value(0).toString());
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), 1);
        if (m.hasMatch() && d.isValid())
            months << d;
    }
    std::sort(months.begin(), months.end());
    return months;
}

qint64 dropSamplesBefore(const QSqlDatabase& db, const QDate& cutoff)
{
    QList<QDate> old;
    for (const QDate& month : partitionMonths(db, perfTable()))
        if (month.addMonths(1) <= cutoff)
            old << month;
    if (old.isEmpty())
        return 0;
    qint64 removed = 0;
    inDdlTransaction(db, [&] {
        for (const QDate& month : std::as_const(old)) {
            QSqlQuery count(db);
            // The count is read before the drop and from the hour rollup, whose rows stay, so it
            // reports what the dropped month held. coalesce gives 0 for a month without rollup
            // rows.
            execBound(count,
                      QStringLiteral("SELECT coalesce(SUM(samples), 0) FROM %1 WHERE period >= ?::timestamp "
                                     "AND period < ?::timestamp")
                          .arg(ident(HistoryRollup::tableName(Grain::Hour))),
                      {month.toString(Qt::ISODate), month.addMonths(1).toString(Qt::ISODate)});
            if (count.next())
                removed += count.value(0).toLongLong();
            QSqlQuery drop(db);
            // Dropping the partition removes its rows without a per-row delete; the rollup
            // partitions are left alone.
            exec(drop,
                 QStringLiteral("DROP TABLE IF EXISTS %1").arg(ident(partitionName(perfTable(), month))));
        }
    });
    return removed;
}

// The placeholders follow SampleSchema::columns() order, so values must be bound in that same
// order. ON CONFLICT DO NOTHING without a target covers the primary key.
QString insertSampleSql()
{
    QStringList names;
    QStringList marks;
    for (const SchemaColumn& c : SampleSchema::columns()) {
        names << ident(c.columnName());
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT DO NOTHING")
        .arg(ident(perfTable()), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
}

qint64 instanceKey(const QString& instance)
{
    // Each UTF-8 byte is XORed in and the hash is then multiplied, with quint64 arithmetic
    // wrapping modulo 2^64. The final cast reinterprets the bits as signed for the bigint lock
    // key.
    quint64 hash = 14695981039346656037ull;
    for (const char byte : instance.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 1099511628211ull;
    }
    return qint64(hash);
}

// doy is 1-based and dow counts Sunday as 0, so (dow + 6) % 7 counts Monday as 0 and doy - 1 is
// the 0-based day. Example: in a year starting on Sunday, the first of January gives (0 + 7 - 6) /
// 7 = 0; starting on Monday it gives 7 / 7 = 1.
QString groupExpression(const QString& code, const QString& time)
{
    const auto part = [&time](const char* field) {
        return QStringLiteral("extract(%1 FROM %2)::int").arg(QLatin1String(field), time);
    };
    if (code == QLatin1String("%Y"))
        return part("year");
    if (code == QLatin1String("%m"))
        return part("month");
    if (code == QLatin1String("%d"))
        return part("day");
    if (code == QLatin1String("%H"))
        return part("hour");
    if (code == QLatin1String("%M"))
        return part("minute");
    // SQLite's week of the year: weeks start on Monday, days before the first Monday are week 0.
    if (code == QLatin1String("%W"))
        return QStringLiteral("((%1 - 1 + 7 - ((%2 + 6) % 7)) / 7)").arg(part("doy"), part("dow"));
    // Any other code stops the statement from being built, rather than producing SQL that groups
    // wrongly.
    throw TolvaneError(QStringLiteral("Unknown grouping code: %1").arg(code));
}

} // namespace PostgresSchema
