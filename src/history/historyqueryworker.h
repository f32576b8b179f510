#pragma once

#include "core/jobrunner.h"
#include "history/historylocation.h"
#include "history/historyqueries.h"
#include "history/historyresult.h"

#include <QDate>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <functional>

// Runs the history views' queries on a thread of its own, with its own connection to
// the history (the SQLite file or the PostgreSQL database), and hands the rows back on
// the owner's thread. One query at a time: a start while one runs does nothing.
class HistoryQueryWorker final : public QObject {
    Q_OBJECT
public:
    using Query = std::function<HistoryResult(const QSqlDatabase& db)>;

    explicit HistoryQueryWorker(QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(HistoryQueryWorker)

    // False (and nothing started) while an earlier query has not delivered its result.
    bool run(const HistoryLocation& location, Query query);
    bool run(const QString& databasePath, Query query);
    // The daily query.
    bool start(const HistoryLocation& location, const QString& instance, const QDate& from,
               const QDate& until);
    bool start(const QString& databasePath, const QString& instance, const QDate& from, const QDate& until);
    // The averages by hour, day or month.
    bool startAverage(const HistoryLocation& location, const QString& instance, const QDate& from,
                      const QDate& until, AverageGrouping grouping);
    bool startAverage(const QString& databasePath, const QString& instance, const QDate& from,
                      const QDate& until, AverageGrouping grouping);
    // True from a start until finished() or failed() has been emitted.
    bool isRunning() const { return m_runner.isRunning(); }

Q_SIGNALS:
    void finished(const HistoryResult& result);
    void failed(const QString& message);

private:
    JobRunner m_runner;
};
