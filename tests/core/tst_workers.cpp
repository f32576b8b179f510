/*
 * Checks SerialWorker, runSteps and JobRunner only through what they do. Each test posts work from
 * the test's thread, then waits with QTRY or a QSignalSpy so that answers can arrive through the
 * event loop. Semaphores act as gates that hold a job mid-run while the test drops replies,
 * destroys a context, stops the worker or discards a job. State that the worker thread touches
 * after the worker object is gone is held in shared_ptr values.
 */
#include "core/jobrunner.h"
#include "core/serialworker.h"
#include "core/steps.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <optional>

#include <atomic>
#include <memory>

// The two shapes of background work: answers come back on the owner's thread, in
// order, and late or orphaned answers are dropped.
class TestWorkers final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runsInOrderOffTheCallersThread()
    {
        SerialWorker worker(QStringLiteral("serial"));
        QList<int> answers;
        QThread* ranOn = nullptr;
        for (int i = 0; i < 20; ++i)
            worker.post(
                this,
                [i, &ranOn] {
                    ranOn = QThread::currentThread();
                    return i;
                },
                [&answers](int value) {
                    // The answer callback must run on the application thread, where this test
                    // object lives.
                    QCOMPARE(QThread::currentThread(), qApp->thread());
                    answers.append(value);
                });
        // The count includes jobs whose answers are not yet handled, so it reads 20 even if the
        // worker thread has already run some jobs; answers need the event loop, which first spins
        // inside QTRY_COMPARE.
        QCOMPARE(worker.pendingCount(), 20);
        QTRY_COMPARE(answers.size(), 20);
        QList<int> expected;
        for (int i = 0; i < 20; ++i)
            expected.append(i);
        QCOMPARE(answers, expected);
        // Only the thread of the last job is kept, which is enough to show that the work ran off
        // the main thread.
        QVERIFY(ranOn != qApp->thread());
        QCOMPARE(worker.pendingCount(), 0);
    }

    void dropsAnswersOfAnEarlierGenerationAndOfAGoneContext()
    {
        SerialWorker worker(QStringLiteral("serial"));
        QSemaphore gate;
        QStringList answers;
        auto context = std::make_unique<QObject>();
        // This job waits on the gate, so it cannot finish before dropReplies; its answer belongs
        // to the earlier generation.
        worker.post(
            this,
            [&gate] {
                gate.acquire();
                return QStringLiteral("before drop");
            },
            [&](const QString& a) { answers.append(a); });
        // This job is also posted before the drop, and its context is destroyed before its answer
        // could be delivered.
        worker.post(
            context.get(), [] { return QStringLiteral("gone context"); },
            [&](const QString& a) { answers.append(a); });
        worker.dropReplies();
        worker.post(
            this, [] { return QStringLiteral("after drop"); }, [&](const QString& a) { answers.append(a); });
        // The context goes before the gate opens, so its job's answer finds no receiver.
        context.reset();
        gate.release();
        QSignalSpy idle(&worker, &SerialWorker::idle);
        QVERIFY(idle.wait());
        // Only the job posted after dropReplies may answer.
        QCOMPARE(answers, QStringList{QStringLiteral("after drop")});
    }

    void destructionRunsQueuedWorkAndCleansUpOnTheThread()
    {
        auto done = std::make_shared<std::atomic<int>>(0);
        auto cleanedOn = std::make_shared<QThread*>(nullptr);
        QThread* workedOn = nullptr;
        {
            SerialWorker worker(QStringLiteral("serial"));
            // The cleanup runs on the worker thread as it ends, and it writes through a shared_ptr
            // so that the value outlives the worker.
            worker.onThreadEnd([cleanedOn] { *cleanedOn = QThread::currentThread(); });
            for (int i = 0; i < 5; ++i)
                worker.post([done, &workedOn] {
                    // The sleep keeps jobs queued when the scope ends, so the checks below show
                    // that destruction waits for all five.
                    QThread::msleep(5);
                    workedOn = QThread::currentThread();
                    ++*done;
                });
        }
        QCOMPARE(done->load(), 5);
        QVERIFY(workedOn);
        QCOMPARE(*cleanedOn, workedOn);
    }

    void stopLeavesUnfinishedWorkToEndByItself()
    {
        // Shared because the job and the cleanup run after the worker object is reset.
        auto gate = std::make_shared<QSemaphore>();
        auto cleaned = std::make_shared<QSemaphore>();
        auto worker = std::make_unique<SerialWorker>(QStringLiteral("serial"));
        worker->onThreadEnd([cleaned] { cleaned->release(); });
        bool answered = false;
        worker->post(
            this,
            [gate] {
                gate->acquire();
                return 1;
            },
            [&answered](int) { answered = true; });
        bool queuedRan = false;
        worker->post([&queuedRan] { queuedRan = true; });
        // The running job is still blocked on the gate after 50 ms, so the worker is left to end
        // by itself, and the job queued behind it never runs.
        worker->stop(50);
        // Destruction after stop does not wait for the blocked job, which only ends when the gate
        // opens.
        worker.reset();
        gate->release();
        // The cleanup still runs once the abandoned job finishes; five seconds bounds the wait.
        QVERIFY(cleaned->tryAcquire(1, 5000));
        // An answer would come as an event already queued: a short wait lets it.
        QTest::qWait(20);
        QVERIFY(!answered);
        QVERIFY(!queuedRan);
    }

    void stepsRunInOrderAndStopAtTheFirstErrorOrWhenOvertaken()
    {
        QStringList ran;
        // Each step ends later, from the event loop, as a reply would.
        auto step = [&ran](const QString& name, const QString& error = {}) -> Step {
            // An empty error means success.
            return [&ran, name, error](Done next) {
                ran.append(name);
                // next is called from a zero-delay timer rather than directly, so runSteps is
                // driven across event-loop turns.
                QTimer::singleShot(0, [next, error] { next(error); });
            };
        };
        std::optional<QString> outcome;
        runSteps({step("a"), step("b"), step("c")}, [&](const QString& e) { outcome = e; });
        QTRY_VERIFY(outcome);
        QCOMPARE(*outcome, QString());
        QCOMPARE(ran, (QStringList{"a", "b", "c"}));

        ran.clear();
        outcome.reset();
        runSteps({step("a"), step("b", "broken"), step("c")}, [&](const QString& e) { outcome = e; });
        QTRY_VERIFY(outcome);
        QCOMPARE(*outcome, QStringLiteral("broken"));
        // The error from b ends the run: c never starts, and the outcome is b's message.
        QCOMPARE(ran, (QStringList{"a", "b"}));

        ran.clear();
        outcome.reset();
        bool current = true;
        // The third argument reports whether this run is still current.
        runSteps(
            {step("a"), step("b"), step("c")}, [&](const QString& e) { outcome = e; },
            [&] { return current; });
        // Once current is false, no step after a runs and the outcome callback is never called.
        current = false;
        QTest::qWait(20);
        QCOMPARE(ran, QStringList{"a"});
        QVERIFY(!outcome);
    }

    void jobRunnerRefusesASecondJobAndDropsADiscardedResult()
    {
        JobRunner runner(QStringLiteral("jobs"));
        QSemaphore gate;
        QList<int> results;
        QVERIFY(runner.start(
            this,
            [&gate] {
                gate.acquire();
                return 1;
            },
            [&](int r) { results.append(r); }));
        // A second start is refused while the first job is still blocked on the gate.
        QVERIFY(!runner.start(
            this, [] { return 2; }, [&](int r) { results.append(r); }));
        runner.discard();
        gate.release();
        // After discard the runner stays busy until the discarded job actually ends.
        QTRY_VERIFY(!runner.isRunning());
        QVERIFY(runner.start(
            this, [] { return 3; }, [&](int r) { results.append(r); }));
        // Only 3 arrives: result 1 was discarded, and job 2 was never started.
        QTRY_COMPARE(results, QList<int>{3});
    }
};

QTEST_GUILESS_MAIN(TestWorkers)
#include "tst_workers.moc"
