#pragma once

#include "history/historyconnection.h"
#include "history/historysink.h"

#include <QSet>
#include <QSqlQuery>

// The PostgreSQL side of HistorySink (see there). Each instance is claimed at its first
// sample with a session-level advisory lock, held until the connection closes; the
// instance is then registered in SQLInstanceTbl. Each month met gets its partitions, and
// the next month's with them, before a sample of it is written.
class PostgresSink final : public HistorySink {
public:
    explicit PostgresSink(const HistoryLocation& location);
    ~PostgresSink() override;
    Q_DISABLE_COPY_MOVE(PostgresSink)

    // Connects and makes the tables and this month's and next month's partitions; an
    // empty text on success.
    QString open();

    Written write(const std::deque<QVariantList>& rows, int count) override;
    HistoryPurge::Step purge(HistoryPurge& purge, const QDate& today) override;
    QString compact() override;
    QString prefix() const override { return m_connection.prefixed(QString()); }

    // Takes the instance's lock (once); throws TolvaneError naming the holder when another
    // session has it.
    void claim(const QString& instance);

private:
    void ensureMonth(const QDate& day);
    // Why a sample cannot be stored, or empty: a null where the table wants a value.
    static QString rowProblem(const QVariantList& row);
    bool insert(const QVariantList& row, Written& out, bool inTransaction);
    QString holderOf(qint64 key);

    HistoryConnection m_connection;
    QSqlQuery m_insert;
    QSet<QString> m_claimed;
    QSet<QDate> m_months;
};
