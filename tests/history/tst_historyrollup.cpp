/*
 * Checks that the per-minute and per-hour rollup tables give the same averages as the raw sample
 * queries. The rollups are kept up by an insert trigger, and by a step-wise build for rows written
 * before they existed. A seeded random history is written partly to a file stripped of its rollup
 * objects and partly after reopening. HistoryRollup::buildStep then runs to completion, and every
 * listed grouping is queried both ways and compared to a relative 1e-9. Smaller cases pin down
 * single sums, the fallback to raw rows while a build is unfinished, rebuilding after damage, and
 * a background RollupBuilder running while a HistoryWriter adds samples.
 */
#include "history/historyqueries.h"
#include "history/historyrollup.h"
#include "history/historyschema.h"
#include "history/historystore.h"
#include "history/historywriter.h"
#include "history/rollupbuilder.h"
#include "historytestdata.h"
#include "settings/tolvaneerror.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using HistoryRollup::Grain;

namespace {

// The two instance names differ only in letter case, and each is queried on its own, so the
// rollups must keep them apart exactly as the raw query does.
const QString InstanceA = QStringLiteral("SRV\\A");
const QString InstanceB = QStringLiteral("srv\\a");

// A random history: samples at a random interval of a few seconds to a few minutes,
// only inside a daily collection window, with gaps of hours to days, now and then two
// samples in one second, nulls in the nullable columns (a whole day of them in one), and
// values from fractions to billions.
struct RandomHistory {
    // First calendar day of the generated span; rows run from its midnight up to, but not
    // including, the midnight that many days later.
    QDate firstDay;
    int days = 0;
    // Daily collection window; makeHistory excludes both bounds, so with 00:00 to 23:59 a sample
    // at exactly midnight or in the last minute of a day is dropped.
    QTime windowStart;
    QTime windowEnd;
    // Complete SQLPerfTbl rows in rising time order, ready for HistoryStore::writeSample.
    QList<QVariantList> rows;
};

// The same seed gives the same rows, so a failing data row can be rerun exactly. Time only moves
// forward. Each pass adds 0 seconds one time in three, otherwise 1 to 40 seconds (1 to 600 one
// time in ten), plus 0 to 999 ms. About one pass in 5000 first jumps 1 hour to 3 days further.
RandomHistory makeHistory(quint32 seed, QDate firstDay, int days, QTime windowStart, QTime windowEnd)
{
    QRandomGenerator rng(seed);
    RandomHistory h{firstDay, days, windowStart, windowEnd, {}};
    // The one day on which every WaitingTasks value is null, so that day's groups average nothing
    // but nulls in that column.
    const QDate allNullDay = firstDay.addDays(int(rng.bounded(days)));
    // Starts at a random second within the first ten minutes of the first day.
    QDateTime t = firstDay.startOfDay().addSecs(rng.bounded(600));
    const QDateTime end = firstDay.addDays(days).startOfDay();
    while (t < end) {
        if (rng.bounded(5000) == 0)
            t = t.addSecs(3600 + rng.bounded(3 * 86400)); // a gap: the program was not running
        // A step of 0 plus the milliseconds added below can leave two samples in the same second.
        const int step = rng.bounded(3) == 0 ? 0 : 1 + int(rng.bounded(rng.bounded(10) == 0 ? 600 : 40));
        t = t.addSecs(step).addMSecs(rng.bounded(1000));
        if (t >= end)
            break;
        // Skipped times still consumed draws, so the rows depend only on the seed and the
        // arguments.
        if (t.time() <= windowStart || t.time() >= windowEnd)
            continue;
        // About one sample in three goes to the lower-case name.
        const QString& instance = rng.bounded(3) == 0 ? InstanceB : InstanceA;
        QVariantList row = sampleRow(instance, t);
        // Only the columns the rollups sum get random values; the other columns keep what
        // sampleRow filled in.
        for (int i : HistoryRollup::rolledColumns()) {
            const SchemaColumn& c = SampleSchema::column(i);
            const bool nullable = c.nullRule != NullRule::NotNull;
            // A nullable column is null about one time in ten, and WaitingTasks is null all
            // through allNullDay.
            if (nullable && (rng.bounded(10) == 0 ||
                             (i == SampleSchema::indexOf(u"WaitingTasks") && t.date() == allNullDay))) {
                row[i] = QVariant();
                continue;
            }
            // Magnitude runs from 10^0 to 10^9, so values range from fractions to billions. Floats
            // are kept to two decimals, and integers take the truncated product: 0.37 times 10^4
            // gives 3700.
            const double magnitude = std::pow(10.0, rng.bounded(10));
            if (c.kind == FieldKind::Float)
                row[i] = std::round(rng.generateDouble() * magnitude * 100) / 100;
            else
                row[i] = qlonglong(rng.generateDouble() * magnitude);
        }
        h.rows << row;
    }
    return h;
}

// All rows go in one transaction, so thousands of samples commit at once; a failed QVERIFY here
// only returns from this helper.
void writeRows(HistoryStore& store, const QList<QVariantList>& rows)
{
    QSqlDatabase db = store.database();
    QVERIFY(db.transaction());
    for (const QVariantList& row : rows)
        store.writeSample(row);
    QVERIFY(db.commit());
}

// Equal within 1e-9 of the larger magnitude: 1e9 and 1e9 + 0.5 match (0.5 ≤ 1), while 1 and
// 1.000001 do not. Two nulls match, one null never does, and the 1e-300 floor lets two zeros
// match.
bool close(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    const double x = a.toDouble();
    const double y = b.toDouble();
    return std::fabs(x - y) <= 1e-9 * std::max({std::fabs(x), std::fabs(y), 1e-300});
}

// The rollup's result against the raw statement's: the same columns, groups, order and
// times, and every average equal to 1e-9 relative.
void compareResults(const HistoryResult& raw, const HistoryResult& rolled, const QString& what)
{
    QCOMPARE(rolled.columns, raw.columns);
    // Group counts are checked first so the loop below can index both results alike; QFAIL only
    // leaves this helper, so callers test QTest::currentTestFailed() after each call.
    if (rolled.rowCount() != raw.rowCount())
        QFAIL(qPrintable(
            QStringLiteral("%1: %2 groups, raw %3").arg(what).arg(rolled.rowCount()).arg(raw.rowCount())));
    for (qsizetype r = 0; r < raw.rowCount(); ++r) {
        // Column 0 holds the group key and must match as text; every later column is an average
        // compared with close().
        QCOMPARE(rolled.value(r, 0).toString(), raw.value(r, 0).toString());
        for (qsizetype c = 1; c < raw.columns.size(); ++c)
            if (!close(raw.value(r, c), rolled.value(r, c)))
                QFAIL(qPrintable(QStringLiteral("%1, row %2 (%3), %4: rollup %5, raw %6")
                                     .arg(what)
                                     .arg(r)
                                     .arg(raw.value(r, 0).toString(), raw.columns[c])
                                     .arg(rolled.value(r, c).toDouble(), 0, 'g', 17)
                                     .arg(raw.value(r, c).toDouble(), 0, 'g', 17)));
    }
}

} // namespace

class TestHistoryRollup final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Nothing needs building in a file created from scratch, so share() is already 1.0 without any
    // buildStep call.
    void newFileHasCompleteRollups()
    {
        FreshHistory h;
        const HistoryRollup::BuildState s = HistoryRollup::state(h.store->database());
        QVERIFY(s.present);
        QVERIFY(s.complete());
        QCOMPARE(s.share(), 1.0);
        RawDb raw(h.store->path());
        for (const char* table :
             {HistoryRollup::MinuteTable, HistoryRollup::HourTable, HistoryRollup::StateTable})
            QCOMPARE(raw.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = '%1'")
                                    .arg(QLatin1String(table)))
                         .toInt(),
                     1);
    }

    // Each sample lands in its minute and hour as it is written; nulls count nowhere.
    void writeAddsToItsMinuteAndHour()
    {
        FreshHistory h;
        // a at 23:59:10.5 with 10 and b at 23:59:50 with 30 share the leap day's 23:59 minute,
        // while c at midnight opens the next day's first minute and hour. The third sampleRow
        // argument lands in SQLCPUUsage, as the sums 40 and 7 below show.
        QVariantList a = sampleRow(InstanceA, at("2024-02-29 23:59:10.500"), 10);
        QVariantList b = sampleRow(InstanceA, at("2024-02-29 23:59:50.000"), 30);
        QVariantList c = sampleRow(InstanceA, at("2024-03-01 00:00:00.000"), 7);
        // b's WaitingTasks is null, so that minute has WaitingTasks_count 1 while samples and
        // SQLCPUUsage_count are 2.
        b[SampleSchema::indexOf(u"WaitingTasks")] = QVariant();
        for (const QVariantList& row : {a, b, c})
            h.store->writeSample(row);
        RawDb raw(h.store->path());
        const auto minute = [&](const char* column, const char* period) {
            return raw.scalar(QStringLiteral("SELECT %1 FROM SQLPerfMinuteTbl WHERE period = '%2'")
                                  .arg(QLatin1String(column), QLatin1String(period)));
        };
        QCOMPARE(minute("SQLCPUUsage_sum", "2024-02-29 23:59:00").toDouble(), 40.0);
        QCOMPARE(minute("SQLCPUUsage_count", "2024-02-29 23:59:00").toInt(), 2);
        QCOMPARE(minute("WaitingTasks_count", "2024-02-29 23:59:00").toInt(), 1);
        QCOMPARE(minute("samples", "2024-02-29 23:59:00").toInt(), 2);
        // first_time and last_time keep whole seconds, so a's 23:59:10.500 reads back as 23:59:10.
        QCOMPARE(minute("first_time", "2024-02-29 23:59:00").toString(),
                 QStringLiteral("2024-02-29 23:59:10"));
        QCOMPARE(minute("last_time", "2024-02-29 23:59:00").toString(),
                 QStringLiteral("2024-02-29 23:59:50"));
        QCOMPARE(minute("SQLCPUUsage_sum", "2024-03-01 00:00:00").toDouble(), 7.0);
        QCOMPARE(raw.scalar(QStringLiteral("SELECT SQLCPUUsage_sum FROM SQLPerfHourTbl "
                                           "WHERE period = '2024-02-29 23:00:00'"))
                     .toDouble(),
                 40.0);
        // One hour row for 23:00 on the leap day and one for the midnight after it, since the hour
        // key includes the date.
        QCOMPARE(raw.scalar(QStringLiteral("SELECT COUNT(*) FROM SQLPerfHourTbl")).toInt(), 2);
    }

    // Randomised histories, part written before the file had rollups (and added by the
    // build), part written afterwards (and added by the trigger): every grouping over
    // random ranges gives the raw statement's result.
    void rollupsEqualTheRawQuery_data()
    {
        // Each data row crosses a calendar edge (leap day into March, year end, end of a 30-day
        // month, weeks across a month), each with its own daily window.
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<QDate>("firstDay");
        QTest::addColumn<int>("days");
        QTest::addColumn<QTime>("windowStart");
        QTest::addColumn<QTime>("windowEnd");
        QTest::newRow("leap February into March, whole day")
            << 11u << QDate(2024, 2, 26) << 6 << QTime(0, 0) << QTime(23, 59);
        QTest::newRow("year end, office hours")
            << 23u << QDate(2023, 12, 29) << 6 << QTime(8, 0) << QTime(17, 30);
        QTest::newRow("30-day month end, evening window")
            << 37u << QDate(2025, 4, 28) << 5 << QTime(18, 15) << QTime(23, 45);
        QTest::newRow("weeks across a month")
            << 41u << QDate(2025, 1, 20) << 20 << QTime(0, 0) << QTime(23, 59);
    }
    void rollupsEqualTheRawQuery()
    {
        QFETCH(quint32, seed);
        QFETCH(QDate, firstDay);
        QFETCH(int, days);
        QFETCH(QTime, windowStart);
        QFETCH(QTime, windowEnd);
        const RandomHistory history = makeHistory(seed, firstDay, days, windowStart, windowEnd);
        // Makes sure the seed and window yield enough rows to exercise every grouping.
        QVERIFY(history.rows.size() > 1000);
        // Two thirds are written before the rollups exist: 3000 rows give older = 2000.
        const qsizetype older = history.rows.size() * 2 / 3;

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tolvane.db"));
        {
            HistoryStore store(path);
            store.openOrCreate();
            // An older file: the same history without the rollups.
            RawDb raw(path);
            // Dropping the trigger and the three rollup tables turns the new file into one from
            // before rollups existed, so the rows written next reach only SQLPerfTbl.
            QVERIFY(raw.exec(QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(HistoryRollup::Trigger))));
            for (const char* table :
                 {HistoryRollup::MinuteTable, HistoryRollup::HourTable, HistoryRollup::StateTable})
                QVERIFY(raw.exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table))));
            writeRows(store, history.rows.mid(0, older));
            QVERIFY(!HistoryRollup::state(store.database()).present);
        }
        // Reopening recreates the rollup objects, marked incomplete because the older rows are not
        // yet summed.
        HistoryStore store(path);
        store.openOrCreate();
        const QSqlDatabase db = store.database();
        QVERIFY(HistoryRollup::state(db).present);
        QVERIFY(!HistoryRollup::state(db).complete());
        // These rows arrive after the rollups exist, so the trigger sums them and the build must
        // not count them again.
        writeRows(store, history.rows.mid(older));
        HistoryRollup::BuildState s;
        int steps = 0;
        do {
            s = HistoryRollup::buildStep(db, 997);
            ++steps;
        } while (!s.complete());
        // The build covers only the rows present at reopening, 997 per step: older = 2000 gives
        // (2000 + 996) / 997 = 3 steps, and the later rows add none.
        QCOMPARE(steps, int((older + 996) / 997));

        // Reseeding with the same seed makes the random ranges reproducible too.
        QRandomGenerator rng(seed);
        // Fixed ranges are the whole span, one day, an empty range with from equal to until, and a
        // reversed one with from after until; both queries must agree on whatever these return.
        QList<std::pair<QDate, QDate>> ranges{{firstDay, firstDay.addDays(days)},
                                              {firstDay.addDays(1), firstDay.addDays(2)},
                                              {firstDay.addDays(2), firstDay.addDays(2)},
                                              {firstDay.addDays(3), firstDay.addDays(1)}};
        for (int i = 0; i < 4; ++i) {
            // Random ranges start anywhere from the day before firstDay to near the end and last 1
            // to days days, so some run past either end of the data.
            const QDate from = firstDay.addDays(int(rng.bounded(days)) - 1);
            ranges.append({from, from.addDays(1 + int(rng.bounded(days)))});
        }
        int groups = 0;
        for (const AverageGrouping& grouping : HistoryQueries::averageGroupings()) {
            // Every listed grouping has a grain, as everyListedGroupingHasARollup checks, so the
            // optional is dereferenced directly.
            const Grain grain = *HistoryQueries::rollupGrain(grouping);
            for (const QString& instance : {InstanceA, InstanceB}) {
                for (const auto& [from, until] : ranges) {
                    const HistoryResult raw =
                        HistoryQueries::averageQuery(db, instance, from, until, grouping);
                    const HistoryResult rolled =
                        HistoryQueries::rollupAverageQuery(db, instance, from, until, grouping, grain);
                    const QString what = QStringLiteral("%1, %2, %3 to %4")
                                             .arg(grouping.entry, instance, from.toString(Qt::ISODate),
                                                  until.toString(Qt::ISODate));
                    // rollupAverageQuery reads the rollups at the grouping's grain; summaryQuery,
                    // which chooses its own source, must match the raw result as well.
                    compareResults(raw, rolled, what);
                    // Stops at the first mismatch so one failure is reported instead of hundreds.
                    if (QTest::currentTestFailed())
                        return;
                    compareResults(raw, HistoryQueries::summaryQuery(db, instance, from, until, grouping),
                                   what);
                    if (QTest::currentTestFailed())
                        return;
                    groups += int(raw.rowCount());
                }
            }
        }
        // Ensures the comparisons covered many groups rather than passing on mostly empty results.
        QVERIFY(groups > 500);
    }

    // While an older file's rollups are being built, the summary reads the raw rows.
    void summaryFallsBackToRawWhileBuilding()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tolvane.db"));
        {
            // Tables made by plain SQL give a file like one written before rollups existed.
            RawDb raw(path);
            QVERIFY(raw.exec(HistorySchema::createPerfTableSql()));
            QVERIFY(raw.exec(HistorySchema::createInstanceTableSql()));
        }
        {
            HistoryStore plain(path);
            plain.openOrCreate();
            RawDb raw(path);
            // The first open added the rollups; with the trigger and state table dropped, the 30
            // samples below, valued 0 to 29 from 10:00 to 10:29, reach only SQLPerfTbl.
            QVERIFY(raw.exec(QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(HistoryRollup::Trigger))));
            QVERIFY(raw.exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(HistoryRollup::StateTable))));
            for (int m = 0; m < 30; ++m)
                plain.writeSample(sampleRow(InstanceA, at("2025-03-01 10:00:00.000").addSecs(60 * m), m));
        }
        // Reopening finds the state table missing and sets the rollups up again, with those 30
        // rows still to build.
        HistoryStore store(path);
        store.openOrCreate();
        const QSqlDatabase db = store.database();
        // Written with the rollups in place, this sample at 11:00 with 1000 is summed by the
        // trigger at once.
        store.writeSample(sampleRow(InstanceA, at("2025-03-01 11:00:00.000"), 1000));
        const QDate day(2025, 3, 1);
        const AverageGrouping byHour = HistoryQueries::grouping(QStringLiteral("%H - by Hour"));
        const HistoryResult raw = HistoryQueries::averageQuery(db, InstanceA, day, day.addDays(1), byHour);
        const HistoryResult partial =
            HistoryQueries::rollupAverageQuery(db, InstanceA, day, day.addDays(1), byHour, Grain::Hour);
        QCOMPARE(raw.rowCount(), 2);
        QCOMPARE(partial.rowCount(), 1); // only the sample written since the rollups exist
        // While the build is unfinished, the summary must equal the raw result, not the partial
        // rollup result.
        QCOMPARE(HistoryQueries::summaryQuery(db, InstanceA, day, day.addDays(1), byHour).toRows(),
                 raw.toRows());

        const HistoryRollup::BuildState half = HistoryRollup::buildStep(db, 15);
        // 15 of the 30 older rows are built. buildUntil stays 30 because the trigger already
        // counted the 11:00 row, giving a share of 15 / 30 = 0.5.
        QCOMPARE(half.builtThrough, 15);
        QCOMPARE(half.buildUntil, 30);
        QCOMPARE(half.share(), 0.5);
        QCOMPARE(HistoryQueries::summaryQuery(db, InstanceA, day, day.addDays(1), byHour).toRows(),
                 raw.toRows());
        QVERIFY(HistoryRollup::buildStep(db, 15).complete());
        // Built: the rollups give the raw averages (14.5 for 10:xx, 1000 for 11:00).
        const HistoryResult built = HistoryQueries::summaryQuery(db, InstanceA, day, day.addDays(1), byHour);
        compareResults(raw, built, QStringLiteral("built"));
        const int cpu = built.columnIndex(QStringLiteral("AVG(SQLCPUUsage)"));
        QCOMPARE(built.value(0, cpu).toDouble(), 14.5);
        QCOMPARE(built.value(1, cpu).toDouble(), 1000.0);
    }

    // A file missing one rollup object gets all of them again, built from the raw rows.
    void damagedRollupsAreMadeAfresh()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tolvane.db"));
        {
            HistoryStore store(path);
            store.openOrCreate();
            for (int m = 0; m < 5; ++m)
                store.writeSample(sampleRow(InstanceA, at("2025-03-01 10:00:00.000").addSecs(60 * m), 2));
            RawDb raw(path);
            // Only the hour table goes; the minute table, trigger and state stay in place.
            QVERIFY(raw.exec(QStringLiteral("DROP TABLE SQLPerfHourTbl")));
        }
        HistoryStore store(path);
        // Reopening finds one object missing and recreates all of them, with all 5 raw rows to
        // build: builtThrough 0, buildUntil 5.
        store.openOrCreate();
        HistoryRollup::BuildState s = HistoryRollup::state(store.database());
        QVERIFY(s.present);
        QCOMPARE(s.builtThrough, 0);
        QCOMPARE(s.buildUntil, 5);
        HistoryRollup::buildAll(store.database());
        RawDb raw(path);
        // The minute sum is 5, not 10, so the minute table was emptied before the rebuild rather
        // than keeping its earlier counts.
        QCOMPARE(raw.scalar(QStringLiteral("SELECT SUM(samples) FROM SQLPerfMinuteTbl")).toInt(), 5);
        QCOMPARE(raw.scalar(QStringLiteral("SELECT samples FROM SQLPerfHourTbl")).toInt(), 5);
    }

    // Deleting raw samples leaves the rollups' sums alone.
    void rollupsOutliveTheRawRows()
    {
        // A fresh file's rollups are complete, so the trigger sums each write: 4 samples of 5 give
        // 20.
        FreshHistory h;
        for (int m = 0; m < 4; ++m)
            h.store->writeSample(sampleRow(InstanceA, at("2025-03-01 10:00:00.000").addSecs(60 * m), 5));
        RawDb raw(h.store->path());
        // Raw rows are deleted through SQL directly, leaving the rollup tables untouched.
        QVERIFY(raw.exec(QStringLiteral("DELETE FROM SQLPerfTbl")));
        QCOMPARE(raw.scalar(QStringLiteral("SELECT SQLCPUUsage_sum FROM SQLPerfHourTbl")).toDouble(), 20.0);
        const QDate day(2025, 3, 1);
        const HistoryResult r =
            HistoryQueries::summaryQuery(h.store->database(), InstanceA, day, day.addDays(1),
                                         HistoryQueries::grouping(QStringLiteral("%d - by Day")));
        // A day group still comes back with no raw rows left, so for a complete file the summary
        // reads the rollups.
        QCOMPARE(r.rowCount(), 1);
    }

    // The background build of an older file, while the writer goes on adding samples on
    // its own thread: every sample is counted once, and the progress climbs to the end.
    void builderCompletesWhileSamplesAreWritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tolvane.db"));
        const QDateTime start = at("2025-03-30 22:00:00.000");
        // Older rows are one per second, odd indices for InstanceA and even for InstanceB, valued
        // i % 97.
        constexpr int Older = 20000;
        {
            HistoryStore store(path);
            store.openOrCreate();
            RawDb raw(path);
            // Only the trigger is dropped; on reopening the rollups are found incomplete and the
            // older rows await the build.
            QVERIFY(raw.exec(QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(HistoryRollup::Trigger))));
            QList<QVariantList> rows;
            for (int i = 0; i < Older; ++i)
                rows << sampleRow(i % 2 ? InstanceA : InstanceB, start.addSecs(i), i % 97);
            writeRows(store, rows);
        }
        HistoryStore store(path);
        store.openOrCreate();
        QVERIFY(!HistoryRollup::state(store.database()).complete());

        HistoryWriter writer;
        writer.setPath(path);
        RollupBuilder builder;
        QSignalSpy progress(&builder, &RollupBuilder::progress);
        QSignalSpy finished(&builder, &RollupBuilder::finished);
        QSignalSpy failed(&builder, &RollupBuilder::failed);
        // start returns while the build goes on, as isRunning shows.
        builder.start(path);
        QVERIFY(builder.isRunning());
        int written = 0;
        // Each 2 ms wait that ends without finished appends one more sample through the writer, up
        // to 5000, so writes interleave with build steps.
        while (!finished.wait(2) && failed.isEmpty() && written < 5000) {
            writer.append(sampleRow(InstanceA, start.addSecs(Older + written), 500));
            ++written;
        }
        QVERIFY(written > 0);
        // If the loop stopped before the build ended, this waits up to 30 seconds more.
        QVERIFY(!finished.isEmpty() || finished.wait(30000));
        QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
        QVERIFY(!builder.isRunning());
        // The writer's queue must drain before rows are counted.
        QTRY_COMPARE_WITH_TIMEOUT(writer.pendingCount(), 0, 10000);
        // Progress values never fall and stay below 1; the end is reported through finished, not
        // by a progress of 1.
        QVERIFY(progress.size() >= 2);
        double last = 0;
        for (const QList<QVariant>& p : progress) {
            QVERIFY(p[0].toDouble() >= last);
            last = p[0].toDouble();
        }
        QVERIFY(last < 1);

        const QSqlDatabase db = store.database();
        QVERIFY(HistoryRollup::state(db).complete());
        RawDb raw(path);
        const int all = raw.scalar(QStringLiteral("SELECT COUNT(*) FROM SQLPerfTbl")).toInt();
        QCOMPARE(all, Older + written);
        // Every row, older or written during the build, is counted exactly once in each rollup
        // table, neither missed nor doubled.
        QCOMPARE(raw.scalar(QStringLiteral("SELECT SUM(samples) FROM SQLPerfHourTbl")).toInt(), all);
        QCOMPARE(raw.scalar(QStringLiteral("SELECT SUM(samples) FROM SQLPerfMinuteTbl")).toInt(), all);
        // The three days from the start date cover all of InstanceA's rows, older and new, at both
        // grains.
        for (const QString& entry : {QStringLiteral("%H - by Hour"), QStringLiteral("%M - by 1 minute")}) {
            const AverageGrouping g = HistoryQueries::grouping(entry);
            const QDate from(2025, 3, 30);
            const HistoryResult rawResult =
                HistoryQueries::averageQuery(db, InstanceA, from, from.addDays(3), g);
            compareResults(rawResult,
                           HistoryQueries::rollupAverageQuery(db, InstanceA, from, from.addDays(3), g,
                                                              *HistoryQueries::rollupGrain(g)),
                           entry);
        }

        // A file that needs no build finishes at once.
        builder.start(path);
        // The second start needs no build, so finished fires again without progress work, making
        // two emissions in all.
        QVERIFY(finished.wait());
        QCOMPARE(finished.size(), 2);
    }

    // Every offered grouping maps to a grain: five-minute groups use the minute rollup, weeks use
    // the hour rollup, and a bare seconds grouping has none.
    void everyListedGroupingHasARollup()
    {
        for (const AverageGrouping& g : HistoryQueries::averageGroupings())
            QVERIFY2(HistoryQueries::rollupGrain(g).has_value(), qPrintable(g.entry));
        QCOMPARE(*HistoryQueries::rollupGrain(HistoryQueries::grouping(QStringLiteral("%M - by 5 minutes"))),
                 Grain::Minute);
        QCOMPARE(*HistoryQueries::rollupGrain(HistoryQueries::grouping(QStringLiteral("%W - by Week"))),
                 Grain::Hour);
        QVERIFY(!HistoryQueries::rollupGrain(AverageGrouping{QStringLiteral("%S"), QStringLiteral("%S"), 1}));
    }
};

QTEST_GUILESS_MAIN(TestHistoryRollup)
#include "tst_historyrollup.moc"
