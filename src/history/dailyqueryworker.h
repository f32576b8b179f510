#pragma once

#include "history/historyresult.h"

#include <QDate>
#include <QObject>
#include <QString>

class QThread;

// Runs the daily query on a thread of its own, with its own connection to the history
// file, and hands the rows back on the owner's thread. One query at a time: a start
// while one runs does nothing.
class DailyQueryWorker final : public QObject {
    Q_OBJECT
public:
    explicit DailyQueryWorker(QObject* parent = nullptr);
    ~DailyQueryWorker() override;
    Q_DISABLE_COPY_MOVE(DailyQueryWorker)

    // False (and nothing started) while an earlier query has not delivered its result.
    bool start(const QString& databasePath, const QString& instance, const QDate& from, const QDate& until);
    // True from start() until finished() or failed() has been emitted.
    bool isRunning() const { return m_thread != nullptr; }

Q_SIGNALS:
    void finished(const HistoryResult& result);
    void failed(const QString& message);

private:
    QThread* m_thread = nullptr;
};
