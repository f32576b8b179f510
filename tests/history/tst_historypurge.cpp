/*
 * Tests the history purge: the cut-off it computes, how it deletes samples older than the cut-off
 * in batches until a pass is done, and when it is due again. A pass must leave the day summaries
 * read from the rollups unchanged. It must also hold back while the rollups are not built. The
 * last test drives the purge through the writer, which runs it between writes and reports it once
 * by its purged signal.
 */
#include "history/historypurge.h"
#include "history/historyqueries.h"
#include "history/historyrollup.h"
#include "history/historystore.h"
#include "history/historywriter.h"
#include "historytestdata.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A fixed date, so every cut-off and count below comes out the same on each run.
const QDate Today(2025, 3, 10);

// Three instances (one of them without a name) with a sample every minute from
// 1 March 00:00 to 10 March 12:00.
void fill(HistoryStore& store)
{
    // One transaction holds all 13,680 minutes × 3 names = 41,040 inserts; each row's CPU value is
    // its hour.
    QSqlDatabase db = store.database();
    QVERIFY(db.transaction());
    for (QDateTime t = QDate(2025, 3, 1).startOfDay(); t < QDateTime(Today, QTime(12, 0)); t = t.addSecs(60))
        for (const QString& name : {QStringLiteral("SRV\\A"), QStringLiteral("SRV\\B"), QString()})
            store.writeSample(sampleRow(name, t, t.time().hour()));
    QVERIFY(db.commit());
}

} // namespace

class TestHistoryPurge final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cutoffIsMidnightKeepDaysBack()
    {
        // The cut-off is text in the stored time format, at midnight keepDays before the given
        // day; the second case crosses a month boundary.
        QCOMPARE(HistoryPurge::cutoff(Today, 1), QStringLiteral("2025-03-09 00:00:00"));
        QCOMPARE(HistoryPurge::cutoff(QDate(2025, 3, 1), 1), QStringLiteral("2025-02-28 00:00:00"));
        HistoryPurge purge;
        QVERIFY(!purge.isDue(Today)); // keeps everything by default
        purge.setKeepDays(-4);
        // A negative count is clamped to zero.
        QCOMPARE(purge.keepDays(), 0);
    }

    // Batch after batch until nothing before the cut-off is left; the summaries read from
    // the rollups stay as they were.
    void passRemovesOnlyOlderSamples_data()
    {
        QTest::addColumn<int>("keepDays");
        QTest::newRow("keep 3 days") << 3;
        QTest::newRow("keep 1 day") << 1;
        QTest::newRow("keep more than there is") << 30;
    }
    void passRemovesOnlyOlderSamples()
    {
        QFETCH(int, keepDays);
        FreshHistory h;
        fill(*h.store);
        const QSqlDatabase db = h.store->database();
        RawDb raw(h.store->path());
        // With keep 3 days the cut-off is 2025-03-07 00:00:00, so 1 to 6 March are older: 6 × 1440
        // minutes × 3 names = 25,920 rows; with 30 days it falls in February and nothing is older.
        const QString cutoff = HistoryPurge::cutoff(Today, keepDays);
        const int before = raw.scalar(QStringLiteral("SELECT COUNT(*) FROM SQLPerfTbl")).toInt();
        const int older =
            raw.scalar(
                   QStringLiteral("SELECT COUNT(*) FROM SQLPerfTbl WHERE collection_time < '%1'").arg(cutoff))
                .toInt();
        const AverageGrouping byDay = HistoryQueries::grouping(QStringLiteral("%d - by Day"));
        const auto summary = [&] {
            return HistoryQueries::summaryQuery(db, QStringLiteral("SRV\\A"), QDate(2025, 3, 1),
                                                Today.addDays(1), byDay)
                .toRows();
        };
        const QList<QVariantList> summaryBefore = summary();

        HistoryPurge purge;
        purge.setKeepDays(keepDays);
        QVERIFY(purge.isDue(Today));
        qint64 deleted = 0;
        int steps = 0;
        // Each step deletes one batch; the loop stops at passDone, and the bound of 1000 steps
        // fails the test instead of hanging.
        HistoryPurge::Step step;
        do {
            step = purge.step(db, Today);
            deleted += step.deleted;
            QVERIFY(++steps < 1000);
        } while (!step.passDone);
        // passTotal counts the whole pass, so it must equal the sum of the batches.
        QCOMPARE(step.passTotal, deleted);
        QCOMPARE(deleted, qint64(older));
        QCOMPARE(step.cutoff, cutoff);
        if (older > 4000)
            QVERIFY(steps > 1); // the first batch is 2000 rows
        QCOMPARE(raw.scalar(QStringLiteral("SELECT COUNT(*) FROM SQLPerfTbl")).toInt(), before - older);
        // Comparing as text works because stored times and the cut-off share one fixed-width
        // format.
        QCOMPARE(raw.scalar(QStringLiteral("SELECT MIN(collection_time) FROM SQLPerfTbl")).toString() >=
                     cutoff,
                 true);
        // Rows without an instance name are purged too.
        QCOMPARE(raw.scalar(QStringLiteral("SELECT COUNT(*) FROM SQLPerfTbl WHERE SQLInstance IS NULL "
                                           "AND collection_time < '%1'")
                                .arg(cutoff))
                     .toInt(),
                 0);
        QCOMPARE(summary(), summaryBefore);
        // Done for today; tomorrow brings another pass.
        QVERIFY(!purge.isDue(Today));
        // A step taken when the purge is not due deletes nothing.
        QCOMPARE(purge.step(db, Today).deleted, 0);
        QVERIFY(purge.isDue(Today.addDays(1)));
    }

    // An older file whose rollups are not built yet keeps every sample.
    void nothingGoesBeforeTheRollupsHoldIt()
    {
        FreshHistory h;
        fill(*h.store);
        RawDb raw(h.store->path());
        // Marking the rollups as not yet built must make the purge hold back.
        QVERIFY(raw.exec(QStringLiteral("UPDATE SQLRollupStateTbl SET built_through_rowid = 0, "
                                        "build_until_rowid = 100")));
        HistoryPurge purge;
        purge.setKeepDays(1);
        const int before = raw.scalar(QStringLiteral("SELECT COUNT(*) FROM SQLPerfTbl")).toInt();
        const HistoryPurge::Step step = purge.step(h.store->database(), Today);
        QCOMPARE(step.deleted, 0);
        // The pass stays open, so the purge is still due and tries again on a later step.
        QVERIFY(!step.passDone);
        QVERIFY(purge.isDue(Today));
        QCOMPARE(raw.scalar(QStringLiteral("SELECT COUNT(*) FROM SQLPerfTbl")).toInt(), before);
    }

    // The writer runs the pass between its writes and reports it once.
    void writerPurgesAndReportsOnce()
    {
        FreshHistory h;
        // The writer takes its cut-off from the current date, so the samples are placed relative
        // to it: only the one 10 days old lies before a 5-day cut-off.
        const QDate today = QDate::currentDate();
        h.store->writeSample(sampleRow(QStringLiteral("SRV"), today.addDays(-10).startOfDay().addSecs(5)));
        h.store->writeSample(sampleRow(QStringLiteral("SRV"), today.addDays(-3).startOfDay().addSecs(5)));
        HistoryWriter writer;
        QSignalSpy purged(&writer, &HistoryWriter::purged);
        writer.setPath(h.store->path());
        writer.setRetentionDays(5);
        writer.append(sampleRow(QStringLiteral("SRV"), QDateTime::currentDateTime()));
        // The purged signal carries the deleted count first and the cut-off second.
        QVERIFY(purged.wait());
        QCOMPARE(purged.first().at(0).toLongLong(), 1);
        QCOMPARE(purged.first().at(1).toString(), HistoryPurge::cutoff(today, 5));
        writer.append(sampleRow(QStringLiteral("SRV"), QDateTime::currentDateTime().addSecs(1)));
        // Waiting until the second append is written gives the writer a chance to report again,
        // which it must not.
        QTRY_COMPARE(writer.pendingCount(), 0);
        RawDb raw(h.store->path());
        // Left are the 3-day-old sample and the two appended ones.
        QCOMPARE(raw.scalar(QStringLiteral("SELECT COUNT(*) FROM SQLPerfTbl")).toInt(), 3);
        QCOMPARE(purged.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestHistoryPurge)
#include "tst_historypurge.moc"
