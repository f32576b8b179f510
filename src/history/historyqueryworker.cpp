/*
 * Runs each history query as a job on the worker's JobRunner. runQuery opens a reader connection
 * for that one query, calls the query on it and turns a TolvaneError into a message; the Outcome
 * then reaches the completion callback, which emits finished or failed. start and startAverage
 * pick the PostgreSQL or the SQLite statements from the location's kind, and the path overloads
 * wrap the path as a SQLite location.
 */
#include "history/historyqueryworker.h"

#include "history/historyconnection.h"
#include "history/historyqueries.h"
#include "history/postgresqueries.h"
#include "settings/tolvaneerror.h"

namespace {

// Either a result or a message: an empty error means success.
struct Outcome {
    HistoryResult result;
    QString error;
};

Outcome runQuery(const HistoryLocation& location, const HistoryQueryWorker::Query& query)
{
    Outcome out;
    const HistoryConnection connection(location, HistoryConnection::Role::Reader);
    // A failed open reports the connection's own message and runs no query.
    if (!connection.isOpen()) {
        out.error = connection.error();
        return out;
    }
    try {
        out.result = query(connection.database());
    } catch (const TolvaneError& e) {
        // Only TolvaneError is turned into a message here; it is passed through the connection's
        // prefixed() first.
        out.error = connection.prefixed(e.message());
    }
    return out;
}

} // namespace

HistoryQueryWorker::HistoryQueryWorker(QObject* parent)
    : QObject(parent)
    , m_runner(QStringLiteral("HistoryQuery"))
{}

bool HistoryQueryWorker::run(const QString& databasePath, Query query)
{
    return run(HistoryLocation::file(databasePath), std::move(query));
}

bool HistoryQueryWorker::run(const HistoryLocation& location, Query query)
{
    // The location is copied and the query moved into the job so they outlive this call; the
    // second callback receives the Outcome and emits.
    return m_runner.start(
        this, [location, query = std::move(query)] { return runQuery(location, query); },
        [this](const Outcome& outcome) {
            if (outcome.error.isEmpty())
                Q_EMIT finished(outcome.result);
            else
                Q_EMIT failed(outcome.error);
        });
}

bool HistoryQueryWorker::start(const HistoryLocation& location, const QString& instance, const QDate& from,
                               const QDate& until)
{
    // Decided on the caller's side and captured, so the job only branches on a bool.
    const bool server = location.isPostgres();
    return run(location, [server, instance, from, until](const QSqlDatabase& db) {
        return server ? PostgresQueries::daily(db, instance, from, until)
                      : HistoryQueries::dailyQuery(db, instance, from, until);
    });
}

bool HistoryQueryWorker::startAverage(const HistoryLocation& location, const QString& instance,
                                      const QDate& from, const QDate& until, AverageGrouping grouping)
{
    const bool server = location.isPostgres();
    return run(location, [server, instance, from, until, grouping](const QSqlDatabase& db) {
        return server ? PostgresQueries::summary(db, instance, from, until, grouping)
                      : HistoryQueries::summaryQuery(db, instance, from, until, grouping);
    });
}

bool HistoryQueryWorker::start(const QString& databasePath, const QString& instance, const QDate& from,
                               const QDate& until)
{
    return start(HistoryLocation::file(databasePath), instance, from, until);
}

bool HistoryQueryWorker::startAverage(const QString& databasePath, const QString& instance, const QDate& from,
                                      const QDate& until, AverageGrouping grouping)
{
    return startAverage(HistoryLocation::file(databasePath), instance, from, until, std::move(grouping));
}
