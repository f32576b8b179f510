/*
 * Tests the worker that runs a daily query in the background and hands the result back through its
 * finished or failed signal on the owner's thread. Only one query runs at a time. A missing file
 * fails with its name and is not created, and reads repeated while this thread keeps writing must
 * not make either side fail.
 */
#include "history/historyqueryworker.h"
#include "history/historystore.h"
#include "historytestdata.h"
#include "settings/tolvaneerror.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestHistoryQueryWorker final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_history = std::make_unique<FreshHistory>();
        QVERIFY(m_history->dir.isValid());
    }
    void cleanup() { m_history.reset(); }

    void deliversRowsOnTheOwnersThread()
    {
        m_history->store->writeSample(sampleRow(QStringLiteral("SRV"), at("2014-03-01 08:00:00.000"), 11));
        // Written out of order; 2 March 00:00 lies on Until's midnight and is left out of the
        // first query.
        m_history->store->writeSample(sampleRow(QStringLiteral("SRV"), at("2014-03-01 07:00:00.000"), 22));
        m_history->store->writeSample(sampleRow(QStringLiteral("SRV"), at("2014-03-02 00:00:00.000"), 33));
        HistoryQueryWorker worker;
        QSignalSpy finished(&worker, &HistoryQueryWorker::finished);
        QSignalSpy failed(&worker, &HistoryQueryWorker::failed);
        QThread* deliveredOn = nullptr;
        connect(&worker, &HistoryQueryWorker::finished, this,
                [&] { deliveredOn = QThread::currentThread(); });

        QVERIFY(worker.start(m_history->store->path(), QStringLiteral("SRV"), QDate(2014, 3, 1),
                             QDate(2014, 3, 2)));
        QVERIFY(worker.isRunning());
        // A second start while a query runs is refused.
        QVERIFY(!worker.start(m_history->store->path(), QStringLiteral("SRV"), QDate(2014, 3, 1),
                              QDate(2014, 3, 3)));
        // finished.wait runs this thread's event loop, which is where the result gets delivered.
        QVERIFY(finished.wait(10000));
        QVERIFY(!worker.isRunning());
        QCOMPARE(failed.count(), 0);
        QCOMPARE(finished.count(), 1);
        // The handler ran on the test thread, not on the worker's.
        QCOMPARE(deliveredOn, QThread::currentThread());
        const auto result = finished.first().first().value<HistoryResult>();
        QCOMPARE(result.rowCount(), 2);
        // Rows come oldest first; column 1 is collection_time.
        QCOMPARE(result.value(0, 1).toString(), QStringLiteral("2014-03-01 07:00:00"));
        // Row 1 is the 08:00 sample, with CPU 11.
        QCOMPARE(result.value(1, result.columnIndex(QStringLiteral("SQLCPUUsage"))).toDouble(), 11.0);

        // Once finished the worker starts again; Until 3 March takes in the third sample.
        QVERIFY(worker.start(m_history->store->path(), QStringLiteral("SRV"), QDate(2014, 3, 1),
                             QDate(2014, 3, 3)));
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.last().first().value<HistoryResult>().rowCount(), 3);
    }

    void missingFileFailsWithoutCreatingOne()
    {
        const QString missing = m_history->dir.filePath(QStringLiteral("Elsewhere.db"));
        HistoryQueryWorker worker;
        QSignalSpy failed(&worker, &HistoryQueryWorker::failed);
        QVERIFY(worker.start(missing, QStringLiteral("SRV"), QDate(2014, 3, 1), QDate(2014, 3, 2)));
        QVERIFY(failed.wait(10000));
        // The error text starts with the file name.
        QVERIFY2(failed.first().first().toString().startsWith(QStringLiteral("Elsewhere.db: ")),
                 qPrintable(failed.first().first().toString()));
        // Opening the file to read must not create it.
        QVERIFY(!QFileInfo::exists(missing));
        QVERIFY(!worker.isRunning());
    }

    // Samples keep being written on this thread while the worker reads again and again:
    // no write and no read may fail.
    void readerAndWriterNeverFailEachOther()
    {
        {
            // 6000 samples five seconds apart, in one transaction, give each read about 8 hours 20
            // minutes of data.
            QSqlDatabase db = m_history->store->database();
            QVERIFY(db.transaction());
            const QDateTime start = at("2014-03-01 00:00:00.000");
            for (int i = 0; i < 6000; ++i)
                m_history->store->writeSample(sampleRow(QStringLiteral("SRV"), start.addSecs(i * 5)));
            QVERIFY(db.commit());
        }
        HistoryQueryWorker worker;
        QSignalSpy finished(&worker, &HistoryQueryWorker::finished);
        QSignalSpy failed(&worker, &HistoryQueryWorker::failed);
        int written = 0;
        QStringList writeErrors;
        QTimer writer;
        // An interval of 0 fires on every pass of the event loop, so writes keep going while
        // finished.wait spins it.
        writer.setInterval(0);
        connect(&writer, &QTimer::timeout, this, [&] {
            try {
                m_history->store->writeSample(
                    sampleRow(QStringLiteral("SRV"), at("2014-03-01 12:00:00.000").addSecs(written)));
                ++written;
            } catch (const TolvaneError& e) {
                writeErrors << e.message();
            }
        });
        writer.start();
        const int rounds = 6;
        qsizetype lastCount = 0;
        for (int round = 0; round < rounds; ++round) {
            QVERIFY(worker.start(m_history->store->path(), QStringLiteral("SRV"), QDate(2014, 3, 1),
                                 QDate(2014, 3, 2)));
            QVERIFY(finished.wait(20000));
            const qsizetype count = finished.last().first().value<HistoryResult>().rowCount();
            // Row counts may only grow from round to round.
            QVERIFY(count >= lastCount);
            lastCount = count;
        }
        writer.stop();
        // Neither the reads nor the writes may report a failure.
        QCOMPARE(failed.count(), 0);
        QCOMPARE(writeErrors, QStringList());
        QVERIFY(written > 0);
        QCOMPARE(finished.count(), rounds);
    }

private:
    std::unique_ptr<FreshHistory> m_history;
};

QTEST_GUILESS_MAIN(TestHistoryQueryWorker)
#include "tst_historyqueryworker.moc"
