/*
 * Writes samples into a SQLite history through one writer connection and one insert statement,
 * prepared in open() and reused for every sample. openHistorySink picks the PostgreSQL or SQLite
 * sink from the location, opens it, and hands it out only when opening returned no error. Writes
 * stop at the first store error and report how many samples from the front were consumed.
 */
#include "history/historysink.h"

#include "history/historyconnection.h"
#include "history/historyschema.h"
#include "history/postgressink.h"
#include "settings/tolvaneerror.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

constexpr int SqliteConstraint = 19;

// A constraint fails for the sample's own values; any other error is the file's.
bool isRowFault(const QSqlError& e)
{
    // The low byte of an extended SQLite result code is its primary code, so every constraint
    // variant (NOT NULL, UNIQUE and so on) counts as the sample's fault.
    return (e.nativeErrorCode().toInt() & 0xff) == SqliteConstraint;
}

class SqliteSink final : public HistorySink {
public:
    explicit SqliteSink(const HistoryLocation& location)
        : m_connection(location, HistoryConnection::Role::Writer)
        , m_insert(m_connection.database())
    {}

    QString open(const QString& pragma)
    {
        if (!m_connection.isOpen())
            return m_connection.error();
        QSqlQuery q(m_connection.database());
        if (!pragma.isEmpty() && !q.exec(pragma))
            return prefix() + HistoryConnection::messageOf(q.lastError());
        if (!m_insert.prepare(HistorySchema::insertSampleSql()))
            return prefix() + HistoryConnection::messageOf(m_insert.lastError());
        return {};
    }

    Written write(const std::deque<QVariantList>& rows, int count) override
    {
        Written out;
        // A single sample needs no explicit transaction; the statement commits on its own.
        if (count == 1) {
            insertFront(rows, 1, out);
            return out;
        }
        QSqlDatabase db = m_connection.database();
        if (!db.transaction()) {
            out.error = prefix() + HistoryConnection::messageOf(db.lastError());
            return out;
        }
        insertFront(rows, count, out);
        if (out.error.isEmpty() && !db.commit())
            out.error = prefix() + HistoryConnection::messageOf(db.lastError());
        // On a failed insert or a failed commit the whole batch is rolled back and taken is reset
        // to 0, so the caller still holds every sample to retry.
        if (!out.error.isEmpty()) {
            db.rollback();
            out.taken = 0;
        }
        return out;
    }

    HistoryPurge::Step purge(HistoryPurge& purge, const QDate& today) override
    {
        return purge.step(m_connection.database(), today);
    }

    QString compact() override
    {
        // Releases the prepared insert first, since SQLite refuses VACUUM while a statement is
        // active.
        m_insert.finish();
        QSqlQuery q(m_connection.database());
        // The rewritten pages pass through the log; the checkpoint puts them into the
        // file and gives the log's room back.
        if (!q.exec(QStringLiteral("VACUUM")) || !q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")))
            return prefix() + HistoryConnection::messageOf(q.lastError());
        return {};
    }

    QString prefix() const override { return m_connection.prefixed(QString()); }

private:
    // Inserts up to count samples from the front, stopping at the first the file refuses.
    void insertFront(const std::deque<QVariantList>& rows, int count, Written& out)
    {
        // Samples rejected for their own values still count in taken, so they are dropped instead
        // of retried. On a store error taken is not advanced, which leaves the failing sample at
        // the front.
        for (; out.taken < count; ++out.taken) {
            try {
                HistorySchema::bindSample(m_insert, rows[size_t(out.taken)]);
            } catch (const TolvaneError& e) {
                out.rejected = e.message();
                continue;
            }
            if (m_insert.exec())
                continue;
            if (isRowFault(m_insert.lastError())) {
                out.rejected = prefix() + HistoryConnection::messageOf(m_insert.lastError());
                continue;
            }
            out.error = prefix() + HistoryConnection::messageOf(m_insert.lastError());
            return;
        }
    }

    HistoryConnection m_connection;
    QSqlQuery m_insert;
};

} // namespace

std::unique_ptr<HistorySink> openHistorySink(const HistoryLocation& location, const QString& connectionPragma,
                                             QString* error)
{
    QString failure;
    std::unique_ptr<HistorySink> sink;
    if (location.isPostgres()) {
        auto pg = std::make_unique<PostgresSink>(location);
        failure = pg->open();
        sink = std::move(pg);
    } else if (location.isSQLite()) {
        auto file = std::make_unique<SqliteSink>(location);
        failure = file->open(connectionPragma);
        sink = std::move(file);
    } else {
        failure = QStringLiteral("No history location is set");
    }
    // A non-empty failure discards the sink just opened; error is filled only when the caller
    // passed a pointer.
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return nullptr;
    }
    return sink;
}
