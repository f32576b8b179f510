#pragma once

#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <memory>

// Runs one job at a time on a thread of its own and hands its result back on the
// owner's thread. Every start gets an id; a result whose job was discarded (or whose
// context object is gone) is dropped instead of delivered.
class JobRunner final : public QObject {
    Q_OBJECT
public:
    explicit JobRunner(const QString& threadName, QObject* parent = nullptr);
    // Waits for the running job; its result is dropped.
    ~JobRunner() override;
    Q_DISABLE_COPY_MOVE(JobRunner)

    // Runs work() on the job thread, then done(result) on this object's thread unless the
    // context is gone or discard() was called meanwhile. False, and nothing started,
    // while an earlier job has not delivered.
    template <typename Work, typename Done> bool start(QObject* context, Work work, Done done)
    {
        if (m_running)
            return false;
        m_running = true;
        const quint64 id = ++m_lastId;
        using Result = decltype(work());
        auto result = std::make_shared<Result>();
        QPointer<QObject> guard(context);
        m_future = QtConcurrent::run(
            &m_pool, [this, id, work = std::move(work), done = std::move(done), result, guard]() mutable {
                *result = work();
                QMetaObject::invokeMethod(
                    this,
                    [this, id, done = std::move(done), result, guard] {
                        m_running = false;
                        if (id == m_lastId && id > m_discardedUpTo && guard)
                            done(std::move(*result));
                    },
                    Qt::QueuedConnection);
            });
        return true;
    }

    // True from start() until the result has come back (delivered or dropped).
    bool isRunning() const { return m_running; }
    // The running job's result will be dropped.
    void discard() { m_discardedUpTo = m_lastId; }

private:
    QThreadPool m_pool;
    QFuture<void> m_future;
    bool m_running = false;
    quint64 m_lastId = 0;
    quint64 m_discardedUpTo = 0;
};
