#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class QThread;

// One thread that runs the work posted to it one piece after another, in the order
// posted, and hands each result back on the owner's thread by queued call. Every post
// carries the generation it was posted in; dropReplies() starts a new generation, so an
// answer to work posted before it (after a disconnect, for a page that has gone) is
// dropped instead of delivered, as is one whose context object is gone.
//
// Whatever the work keeps between posts (a connection, a held queue) lives in the
// caller's own state, touched only by the work itself; onThreadEnd() cleans it up on
// the thread as it ends. The worker may go before its thread: a statement that no
// driver can cancel (a login) ends by itself, and its answer finds nobody.
class SerialWorker final : public QObject {
    Q_OBJECT
public:
    explicit SerialWorker(const QString& threadName, QObject* parent = nullptr);
    // Runs what is queued, then ends the thread and waits for it; stop() ends it sooner.
    ~SerialWorker() override;
    Q_DISABLE_COPY_MOVE(SerialWorker)

    // Runs work() on the thread, then done(result) on this object's thread unless the
    // context is gone or dropReplies() came between. Returns the post's id.
    template <typename Work, typename Done> quint64 post(QObject* context, Work work, Done done)
    {
        using Result = decltype(work());
        const quint64 id = nextId();
        const quint64 generation = m_generation;
        QPointer<QObject> guard(context);
        const bool hasContext = context != nullptr;
        const auto link = m_link;
        enqueue(
            [link, generation, guard, hasContext, work = std::move(work), done = std::move(done)]() mutable {
                auto result = std::make_shared<Result>(work());
                link->deliver(
                    [generation, guard, hasContext, done = std::move(done), result](SerialWorker& worker) {
                        worker.finished(generation == worker.m_generation && (!hasContext || guard),
                                        [&] { done(std::move(*result)); });
                    });
            });
        return id;
    }

    // Runs work() on the thread, with nothing to hand back.
    template <typename Work> quint64 post(Work work)
    {
        return post(
            this,
            [work = std::move(work)]() mutable {
                work();
                return true;
            },
            [](bool) {});
    }

    // Answers to everything posted until now are dropped; later posts are answered.
    void dropReplies() { ++m_generation; }
    // Posts whose answers have not come back yet (delivered or dropped).
    int pendingCount() const { return m_pending; }
    bool isBusy() const { return m_pending > 0; }

    // Runs on the thread as it ends, after the last work: the place to close what the
    // work opened there. Set it before the first post.
    void onThreadEnd(std::function<void()> cleanup);

    // Ends the thread without running what is still queued, and waits up to waitMs for
    // the work in hand (-1: for ever). A thread still busy then (a login no driver can
    // cancel) finishes its work on its own and goes away by itself. Nothing more is
    // answered after this.
    void stop(int waitMs);

Q_SIGNALS:
    // Every post has been answered.
    void idle();

private:
    // What the worker and its thread share; the thread may outlive the worker.
    struct Link {
        QMutex mutex;
        SerialWorker* worker = nullptr; // null once the worker has gone
        void deliver(std::function<void(SerialWorker&)> answer);
    };

    quint64 nextId()
    {
        ++m_pending;
        return ++m_lastId;
    }
    void enqueue(std::function<void()> job);
    // One post's answer is back: runs deliver when it is still wanted.
    void finished(bool wanted, const std::function<void()>& deliver);
    // Nothing more is answered: the thread may outlive this object.
    void detach();

    std::shared_ptr<Link> m_link = std::make_shared<Link>();
    QThread* m_thread = nullptr;
    QObject* m_threadContext = nullptr;
    std::shared_ptr<std::function<void()>> m_cleanup = std::make_shared<std::function<void()>>();
    quint64 m_lastId = 0;
    quint64 m_generation = 0;
    int m_pending = 0;
    bool m_stopped = false;
};
