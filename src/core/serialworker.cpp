/*
 * A dedicated QThread, with a context object moved onto it, runs queued jobs in order. Each job's
 * answer goes back through a shared Link, which posts to the worker only while it still exists.
 * finished() then counts the answer off and emits idle at zero.
 */
#include "core/serialworker.h"

#include <QDeadlineTimer>
#include <QThread>

void SerialWorker::Link::deliver(std::function<void(SerialWorker&)> answer)
{
    const QMutexLocker lock(&mutex);
    // The mutex keeps detach() from clearing the pointer between this check and the queued call.
    if (SerialWorker* target = worker)
        QMetaObject::invokeMethod(
            target, [target, answer = std::move(answer)] { answer(*target); }, Qt::QueuedConnection);
}

SerialWorker::SerialWorker(const QString& threadName, QObject* parent)
    : QObject(parent)
    , m_thread(new QThread)
    , m_threadContext(new QObject)
{
    m_link->worker = this;
    m_thread->setObjectName(threadName);
    m_threadContext->moveToThread(m_thread);
    // finished is emitted on the thread itself, after its last work.
    connect(
        m_thread, &QThread::finished, m_threadContext,
        [cleanup = m_cleanup] {
            if (*cleanup)
                (*cleanup)();
        },
        Qt::DirectConnection);
    connect(m_thread, &QThread::finished, m_threadContext, &QObject::deleteLater);
    m_thread->start();
}

SerialWorker::~SerialWorker()
{
    if (m_stopped)
        return;
    detach();
    // Queued behind every job already posted, so those run before the thread quits.
    enqueue([] { QThread::currentThread()->quit(); });
    m_thread->wait();
    delete m_thread;
}

void SerialWorker::onThreadEnd(std::function<void()> cleanup)
{
    *m_cleanup = std::move(cleanup);
}

void SerialWorker::stop(int waitMs)
{
    if (m_stopped)
        return;
    m_stopped = true;
    detach();
    m_thread->quit();
    const bool ended =
        m_thread->wait(waitMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(waitMs));
    if (ended) {
        delete m_thread;
    } else {
        // Still in work no one can cancel: the thread goes when that work has ended.
        QThread* thread = m_thread;
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        if (thread->isFinished())
            thread->deleteLater();
    }
    m_thread = nullptr;
}

void SerialWorker::enqueue(std::function<void()> job)
{
    if (m_stopped) {
        // After stop nothing runs, so the count that post() raised is taken back.
        m_pending = qMax(0, m_pending - 1);
        return;
    }
    QMetaObject::invokeMethod(m_threadContext, std::move(job), Qt::QueuedConnection);
}

void SerialWorker::finished(bool wanted, const std::function<void()>& deliver)
{
    --m_pending;
    if (wanted)
        deliver();
    if (m_pending == 0)
        Q_EMIT idle();
}

void SerialWorker::detach()
{
    const QMutexLocker lock(&m_link->mutex);
    m_link->worker = nullptr;
    m_pending = 0;
}
