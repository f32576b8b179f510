/*
 * Writes batches of samples into PostgreSQL. write first validates each row, claims its instance's
 * advisory lock and makes its month's partitions, all outside any transaction. It then inserts
 * through one prepared statement, inside a transaction with a savepoint per row when the batch
 * holds more than one. A sample the server refuses for its own values is reported as rejected and
 * the rest continue; any other failure stops the batch. purge drops whole months through
 * PostgresSchema.
 */
#include "history/postgressink.h"

#include "history/historyschema.h"
#include "history/postgresschema.h"
#include "sampling/sampleschema.h"
#include "settings/tolvaneerror.h"

#include <QSqlError>

namespace {

// SQLSTATE classes of faults in a sample's own values: data exceptions and integrity
// constraint violations. Anything else is the server's or the connection's.
bool isRowFault(const QSqlError& e)
{
    // Class 22 covers values such as out-of-range numbers or bad dates; class 23 covers constraint
    // violations such as NOT NULL.
    const QString state = e.nativeErrorCode();
    return state.startsWith(QLatin1String("22")) || state.startsWith(QLatin1String("23"));
}

QString message(const QSqlError& e)
{
    return HistoryConnection::messageOf(e);
}

bool run(QSqlQuery& q, const QString& sql)
{
    return q.exec(sql);
}

} // namespace

// m_insert is built on the connection's database, which relies on m_connection being declared
// before it in the class.
PostgresSink::PostgresSink(const HistoryLocation& location)
    : m_connection(location, HistoryConnection::Role::Writer)
    , m_insert(m_connection.database())
{}

PostgresSink::~PostgresSink() = default;

QString PostgresSink::open()
{
    if (!m_connection.isOpen())
        return m_connection.error();
    try {
        PostgresSchema::ensure(m_connection.database());
        ensureMonth(QDate::currentDate());
    } catch (const TolvaneError& e) {
        return prefix() + e.message();
    }
    // Prepared last, after ensure and ensureMonth, because the statement names SQLPerfTbl, which
    // must exist by then.
    if (!m_insert.prepare(PostgresSchema::insertSampleSql()))
        return prefix() + message(m_insert.lastError());
    return {};
}

void PostgresSink::ensureMonth(const QDate& day)
{
    const QDate month(day.year(), day.month(), 1);
    // m_months remembers months already handled in this session. A month is recorded only after
    // both calls succeed, so a failure is retried by the next sample of that month.
    if (m_months.contains(month))
        return;
    // The next month's partitions are made ahead, so the turn of the month never waits.
    PostgresSchema::ensurePartitions(m_connection.database(), month);
    PostgresSchema::ensurePartitions(m_connection.database(), month.addMonths(1));
    m_months.insert(month);
}

QString PostgresSink::holderOf(qint64 key)
{
    const quint64 k = quint64(key);
    QSqlQuery q(m_connection.database());
    q.prepare(QStringLiteral(
        "SELECT a.pid, coalesce(a.application_name, ''), coalesce(host(a.client_addr), 'local socket') "
        "FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
        "WHERE l.locktype = 'advisory' AND l.granted AND l.objsubid = 1 "
        "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
        "AND l.classid::bigint = ? AND l.objid::bigint = ?"));
    // For a one-key advisory lock, pg_locks holds the key's high 32 bits in classid and the low 32
    // bits in objid, with objsubid 1. The key is split through an unsigned copy so its sign bit
    // lands in classid.
    q.bindValue(0, qint64(k >> 32));
    q.bindValue(1, qint64(k & 0xffffffffu));
    // A failure or no matching row gives empty text, and claim's message then names no holder.
    if (!q.exec() || !q.next())
        return {};
    const QString app = q.value(1).toString();
    return QStringLiteral(" (%1from %2, server process %3)")
        .arg(app.isEmpty() ? QString() : app + QLatin1String(" "), q.value(2).toString(),
             q.value(0).toString());
}

void PostgresSink::claim(const QString& instance)
{
    // The lock is taken once per instance and session: session advisory locks stack, and m_claimed
    // avoids both a second hold and the round trip.
    if (m_claimed.contains(instance))
        return;
    const qint64 key = PostgresSchema::instanceKey(instance);
    QSqlQuery lock(m_connection.database());
    // pg_try_advisory_lock does not wait: true means this session now holds the lock, false that
    // another session does.
    lock.prepare(QStringLiteral("SELECT pg_try_advisory_lock(?)"));
    lock.bindValue(0, key);
    if (!lock.exec() || !lock.next())
        throw TolvaneError(message(lock.lastError()));
    if (!lock.value(0).toBool())
        throw TolvaneError(QStringLiteral("Instance %1 is already written by another collector%2")
                               .arg(instance, holderOf(key)));
    QSqlQuery add(m_connection.database());
    // Registration comes after the lock, so only the holder inserts. ON CONFLICT DO NOTHING keeps
    // an already registered instance with its first registration number.
    add.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (?) ON CONFLICT DO NOTHING")
                    .arg(PostgresSchema::ident(QLatin1String(HistorySchema::InstanceTable)),
                         PostgresSchema::ident(QStringLiteral("SQLInstance"))));
    add.bindValue(0, instance);
    if (!add.exec())
        throw TolvaneError(message(add.lastError()));
    m_claimed.insert(instance);
}

QString PostgresSink::rowProblem(const QVariantList& row)
{
    // The count check comes first, so the loop below never reads past the row.
    if (row.size() != SampleSchema::ColumnCount)
        return QStringLiteral("A sample has %1 values; SQLPerfTbl has %2 columns")
            .arg(row.size())
            .arg(SampleSchema::ColumnCount);
    for (int i = 0; i < SampleSchema::ColumnCount; ++i) {
        const SchemaColumn& c = SampleSchema::column(i);
        // The key columns are required whatever their nullRule says, as in the table's DDL.
        const bool required = i == SampleSchema::SQLInstance || i == SampleSchema::CollectionTime ||
                              c.nullRule == NullRule::NotNull;
        if (required && (row[i].isNull() || !row[i].isValid()))
            return QStringLiteral("NOT NULL constraint failed: SQLPerfTbl.%1").arg(c.columnName());
    }
    return {};
}

// Returns true to go on with the next row, even after a rejection, and false when the batch must
// stop with out.error set.
bool PostgresSink::insert(const QVariantList& row, Written& out, bool inTransaction)
{
    try {
        // A value bindSample cannot convert is a rejected sample, not a server fault, so the batch
        // goes on.
        HistorySchema::bindSample(m_insert, row);
    } catch (const TolvaneError& e) {
        out.rejected = e.message();
        return true;
    }
    QSqlQuery savepoint(m_connection.database());
    // In a transaction a failed insert would abort it: a savepoint keeps the rest.
    if (inTransaction && !run(savepoint, QStringLiteral("SAVEPOINT sample"))) {
        out.error = prefix() + message(savepoint.lastError());
        return false;
    }
    if (m_insert.exec()) {
        if (inTransaction && !run(savepoint, QStringLiteral("RELEASE SAVEPOINT sample"))) {
            out.error = prefix() + message(savepoint.lastError());
            return false;
        }
        return true;
    }
    const QSqlError error = m_insert.lastError();
    // Only classes 22 and 23 count as the sample's own fault; a connection or server fault stops
    // the batch.
    if (!isRowFault(error)) {
        out.error = prefix() + message(error);
        return false;
    }
    out.rejected = prefix() + message(error);
    // Rolling back to the savepoint clears the transaction's aborted state, so the next rows can
    // still be inserted.
    if (inTransaction && !run(savepoint, QStringLiteral("ROLLBACK TO SAVEPOINT sample"))) {
        out.error = prefix() + message(savepoint.lastError());
        return false;
    }
    return true;
}

HistorySink::Written PostgresSink::write(const std::deque<QVariantList>& rows, int count)
{
    Written out;
    // Locks and partitions first, outside the transaction: a refused instance or a failed
    // partition takes nothing of the batch.
    std::vector<bool> skip(size_t(count), false);
    try {
        for (int i = 0; i < count; ++i) {
            const QVariantList& row = rows[size_t(i)];
            QString problem = rowProblem(row);
            QVariant time;
            if (problem.isEmpty()) {
                try {
                    time = HistorySchema::storedValue(row[SampleSchema::CollectionTime],
                                                      SampleSchema::column(SampleSchema::CollectionTime));
                } catch (const TolvaneError& e) {
                    problem = e.message();
                }
            }
            if (!problem.isEmpty()) {
                skip[size_t(i)] = true;
                out.rejected = prefix() + problem;
                continue;
            }
            // A refused claim or a partition that cannot be made throws, and the catch below
            // returns before anything is inserted.
            claim(row[SampleSchema::SQLInstance].toString());
            // The month comes from the first ten characters of the stored time's text, read as an
            // ISO date.
            ensureMonth(QDate::fromString(time.toString().left(10), Qt::ISODate));
        }
    } catch (const TolvaneError& e) {
        out.error = prefix() + e.message();
        return out;
    }
    // A single row runs in autocommit, without transaction or savepoint.
    const bool batch = count > 1;
    QSqlDatabase db = m_connection.database();
    if (batch && !db.transaction()) {
        out.error = prefix() + message(db.lastError());
        return out;
    }
    // out.taken moves past each row handled; on a break it stays at the failing row.
    for (; out.taken < count; ++out.taken) {
        if (skip[size_t(out.taken)])
            continue;
        if (!insert(rows[size_t(out.taken)], out, batch))
            break;
    }
    if (batch && out.error.isEmpty() && !db.commit())
        out.error = prefix() + message(db.lastError());
    // A failed batch is rolled back whole, so none of it counts as taken.
    if (batch && !out.error.isEmpty()) {
        db.rollback();
        out.taken = 0;
    }
    return out;
}

HistoryPurge::Step PostgresSink::purge(HistoryPurge& purge, const QDate& today)
{
    if (!purge.isDue(today))
        return HistoryPurge::Step{0, false, 0, HistoryPurge::cutoff(today, purge.keepDays())};
    // Example: keeping 30 days, the cutoff is 30 days before today, and only months ending on or
    // before it are dropped, so up to a month beyond keepDays can remain.
    const qint64 removed =
        PostgresSchema::dropSamplesBefore(m_connection.database(), today.addDays(-purge.keepDays()));
    return purge.finishPass(today, removed);
}

QString PostgresSink::compact()
{
    return prefix() + QStringLiteral("compacting is for the SQLite history file; PostgreSQL gives free "
                                     "space back by itself (autovacuum), and retention drops whole months");
}
