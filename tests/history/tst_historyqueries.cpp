/*
 * Tests the history queries against a fresh store per test. They cover the list of average
 * groupings and the daily query, which returns one instance's raw samples from From's midnight up
 * to Until's midnight. They also cover the average query, which groups those samples by a time
 * field. Stored cells must read back with their kinds, instance names must match exactly, and
 * groups pool the same slot across days and hours. EXPLAIN QUERY PLAN checks that index access
 * seeks on the time index; index and full scan must give the same rows, and SQLite errors must
 * surface as TolvaneError.
 */
#include "history/historyqueries.h"
#include "history/historyschema.h"
#include "history/historystore.h"
#include "historytestdata.h"
#include "settings/tolvaneerror.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

using Times = QList<QDateTime>;

class TestHistoryQueries final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Each test gets a new store in a temporary directory, so no samples carry over between
        // tests.
        m_history = std::make_unique<FreshHistory>();
        QVERIFY(m_history->dir.isValid());
    }
    void cleanup() { m_history.reset(); }

    void groupingList()
    {
        const QList<AverageGrouping>& list = HistoryQueries::averageGroupings();
        // Eleven entries, from by Year down to by 30 minutes.
        QCOMPARE(list.size(), 11);
        QCOMPARE(list.first().entry, QStringLiteral("%Y - by Year"));
        QCOMPARE(list.last().entry, QStringLiteral("%M - by 30 minutes"));
        const AverageGrouping five = HistoryQueries::grouping(QStringLiteral("%M - by 5 minutes"));
        QCOMPARE(five.avgBy, QStringLiteral("%M"));
        // avgBy holds the entry's format field and hms the slot width taken from the entry.
        QCOMPARE(five.hms, 5);
        QCOMPARE(HistoryQueries::grouping(HistoryQueries::defaultGrouping()).avgBy, QStringLiteral("%H"));
        // An entry not in the list throws rather than falling back to a default.
        QVERIFY_THROWS_EXCEPTION(TolvaneError, HistoryQueries::grouping(QStringLiteral("%S - by second")));
    }

    void dailyRange_data()
    {
        QTest::addColumn<Times>("stored");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("until");
        QTest::addColumn<Times>("expected");
        const QDate d1(2014, 3, 1);
        const QDate d2(2014, 3, 2);
        const QDateTime mid1 = at("2014-03-01 00:00:00.000");
        const QDateTime noon1 = at("2014-03-01 12:00:00.000");
        const QDateTime last1 = at("2014-03-01 23:59:59.999");
        const QDateTime mid2 = at("2014-03-02 00:00:00.000");
        // From counts from its midnight and Until stops before its midnight, so equal days select
        // nothing.
        QTest::newRow("same From and Until") << Times{mid1, noon1} << d1 << d1 << Times{};
        QTest::newRow("From midnight in, Until midnight out")
            << Times{mid2, noon1, mid1, last1} << d1 << d2 << Times{mid1, noon1, last1};
        QTest::newRow("Until before From") << Times{mid1, noon1, mid2} << d2 << d1 << Times{};
        // Rows come back oldest first, whatever the insert order.
        QTest::newRow("two days, oldest first")
            << Times{mid2, noon1, mid1} << d1 << d2.addDays(1) << Times{mid1, noon1, mid2};
        QTest::newRow("day without samples") << Times{noon1} << d2 << d2.addDays(1) << Times{};
    }
    void dailyRange()
    {
        QFETCH(Times, stored);
        QFETCH(QDate, from);
        QFETCH(QDate, until);
        QFETCH(Times, expected);
        // Every time is also stored for SRV\\B, which the query for SRV\\A must skip.
        for (const QDateTime& t : stored) {
            m_history->store->writeSample(sampleRow(QStringLiteral("SRV\\A"), t));
            m_history->store->writeSample(sampleRow(QStringLiteral("SRV\\B"), t));
        }
        const HistoryResult r =
            HistoryQueries::dailyQuery(m_history->store->database(), QStringLiteral("SRV\\A"), from, until);
        // The daily query returns every schema column, SQLInstance first.
        QCOMPARE(r.columns.size(), SampleSchema::ColumnCount);
        QCOMPARE(r.columns.first(), QStringLiteral("SQLInstance"));
        QCOMPARE(r.columns.last(), QStringLiteral("Auto_Param_Attempts_sec"));
        QStringList times;
        for (const QVariantList& row : r.toRows()) {
            QCOMPARE(row.first().toString(), QStringLiteral("SRV\\A"));
            times << row[SampleSchema::CollectionTime].toString();
        }
        QStringList wanted;
        // Expected times go through the store's own format, so the comparison is on the text as
        // stored.
        for (const QDateTime& t : expected)
            wanted << HistorySchema::storedTime(t);
        QCOMPARE(times, wanted);
    }

    // The result is held column by column; every cell reads back as it was stored, runs
    // of equal texts included.
    void dailyResultKeepsEachValueAndKind()
    {
        const QVariantList stored{qlonglong(5),       QStringLiteral("x"), QStringLiteral("x"),
                                  QVariant(),         QStringLiteral("y"), 2.5,
                                  QStringLiteral("x")};
        for (int i = 0; i < stored.size(); ++i)
            m_history->store->writeSample(
                sampleRow(QStringLiteral("SRV"), at("2014-03-01 10:00:00.000").addSecs(i)));
        RawDb raw(m_history->store->path());
        QSqlQuery q(raw.db());
        // The raw connection overwrites one column with mixed kinds; rowid i + 1 is the i-th
        // sample written to the fresh table.
        QVERIFY(q.prepare(QStringLiteral("UPDATE SQLPerfTbl SET PageLifeExpectancy = ? WHERE rowid = ?")));
        for (int i = 0; i < stored.size(); ++i) {
            q.bindValue(0, stored[i]);
            q.bindValue(1, i + 1);
            QVERIFY(q.exec());
        }
        const QDate d(2014, 3, 1);
        const HistoryResult r =
            HistoryQueries::dailyQuery(m_history->store->database(), QStringLiteral("SRV"), d, d.addDays(1));
        QCOMPARE(r.rowCount(), int(stored.size()));
        const int ple = r.columnIndex(QStringLiteral("PageLifeExpectancy"));
        const int time = r.columnIndex(QStringLiteral("collection_time"));
        for (int i = 0; i < stored.size(); ++i) {
            const QVariant v = r.value(i, ple);
            if (stored[i].isNull()) {
                QVERIFY(v.isNull());
                QCOMPARE(v.typeId(), int(QMetaType::Double)); // a FLOAT column's null
                QVERIFY(std::isnan(r.number(i, ple)));
            } else {
                QCOMPARE(v.toString(), stored[i].toString());
            }
            // The i-th sample was written i seconds after 10:00, so the rows come back in write
            // order.
            QCOMPARE(r.value(i, time).toString(), QStringLiteral("2014-03-01 10:00:0%1").arg(i));
            QCOMPARE(r.value(i, 0).toString(), QStringLiteral("SRV"));
        }
        QCOMPARE(r.value(0, ple).typeId(), int(QMetaType::Double)); // REAL affinity
        QCOMPARE(r.number(5, ple), 2.5);
        // Row 1 holds the text x, which number() also reads as NaN.
        QVERIFY(std::isnan(r.number(1, ple)));
        // A row or column out of range gives an invalid QVariant rather than failing.
        QVERIFY(!r.value(stored.size(), ple).isValid());
        QVERIFY(!r.value(0, r.columns.size()).isValid());
        QCOMPARE(r.toRows().size(), stored.size());
    }

    void instanceIsMatchedExactly_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<int>("rows");
        QTest::newRow("as stored") << "SRV\\INST" << 1;
        QTest::newRow("other case") << "srv\\inst" << 0;
        QTest::newRow("prefix") << "SRV" << 0;
        // Matching is exact and case-sensitive; the quoted text matches no stored name and selects
        // no rows.
        QTest::newRow("quote in name") << "SRV' OR '1'='1" << 0;
    }
    void instanceIsMatchedExactly()
    {
        QFETCH(QString, asked);
        QFETCH(int, rows);
        m_history->store->writeSample(sampleRow(QStringLiteral("SRV\\INST"), at("2014-03-01 10:00:00.000")));
        const QDate d(2014, 3, 1);
        QCOMPARE(HistoryQueries::dailyQuery(m_history->store->database(), asked, d, d.addDays(1)).rowCount(),
                 rows);
        // The average query filters the instance the same way.
        QCOMPARE(HistoryQueries::averageQuery(m_history->store->database(), asked, d, d.addDays(1),
                                              HistoryQueries::grouping(HistoryQueries::defaultGrouping()))
                     .rowCount(),
                 rows);
    }

    // Samples every 5 minutes over three days, the CPU value being the sample's minute.
    void groupCounts_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("groups");
        QTest::newRow("by Year") << "%Y - by Year" << 1;
        QTest::newRow("by Month") << "%m - by Month" << 1;
        QTest::newRow("by Day") << "%d - by Day" << 3;
        // Slots pool across days: three days by hour give 24 groups, not 72.
        QTest::newRow("by Hour") << "%H - by Hour" << 24;
        // Samples fall only on minutes divisible by 5, so by 1 minute finds 12 distinct minutes,
        // like by 5 minutes.
        QTest::newRow("by 1 minute") << "%M - by 1 minute" << 12;
        QTest::newRow("by 5 minutes") << "%M - by 5 minutes" << 12;
        // Wider slots split the hour: 60 / 10 = 6, 60 / 15 = 4, 60 / 20 = 3, 60 / 30 = 2.
        QTest::newRow("by 10 minutes") << "%M - by 10 minutes" << 6;
        QTest::newRow("by 15 minutes") << "%M - by 15 minutes" << 4;
        QTest::newRow("by 20 minutes") << "%M - by 20 minutes" << 3;
        QTest::newRow("by 30 minutes") << "%M - by 30 minutes" << 2;
    }
    void groupCounts()
    {
        QFETCH(QString, entry);
        QFETCH(int, groups);
        fillThreeDays();
        const HistoryResult r = HistoryQueries::averageQuery(
            m_history->store->database(), QStringLiteral("SRV"), QDate(2014, 3, 1), QDate(2014, 3, 4),
            HistoryQueries::grouping(entry));
        QCOMPARE(r.rowCount(), groups);
        QStringList names{QStringLiteral("collection_time")};
        names << HistoryQueries::averageColumns();
        // The first column is a group's collection_time, followed by the 20 averaged columns.
        QCOMPARE(r.columns, names);
        QCOMPARE(r.columns.size(), 21);
        QCOMPARE(r.columns[1], QStringLiteral("AVG(SQLCPUUsage)"));
        QCOMPARE(r.columns[20], QStringLiteral("AVG(KB_Sent_to_TransportSec)"));
        // Groups come back ordered by their collection_time text.
        for (int i = 1; i < r.rowCount(); ++i)
            QVERIFY(r.value(i - 1, 0).toString() <= r.value(i, 0).toString());
    }

    void hourAveragesPoolTheDays()
    {
        fillThreeDays();
        const HistoryResult r = HistoryQueries::averageQuery(
            m_history->store->database(), QStringLiteral("SRV"), QDate(2014, 3, 1), QDate(2014, 3, 4),
            HistoryQueries::grouping(QStringLiteral("%H - by Hour")));
        // The OTHER samples and the two outside the range carry 1000, so any that leaked in would
        // move an average off 27.5.
        const int cpu = r.columnIndex(QStringLiteral("AVG(SQLCPUUsage)"));
        QList<int> hours;
        for (const QVariantList& row : r.toRows()) {
            // The hour is read back from the group's collection_time text.
            hours << QDateTime::fromString(row[0].toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                         .time()
                         .hour();
            // minutes 0, 5, ..., 55 of each day: the average minute is 27.5
            QCOMPARE(row[cpu].toDouble(), 27.5);
        }
        std::sort(hours.begin(), hours.end());
        QCOMPARE(hours.size(), 24);
        QCOMPARE(hours.first(), 0);
        QCOMPARE(hours.last(), 23);
    }

    void quarterHourSlotsPoolEveryHour()
    {
        fillThreeDays();
        const HistoryResult r = HistoryQueries::averageQuery(
            m_history->store->database(), QStringLiteral("SRV"), QDate(2014, 3, 1), QDate(2014, 3, 4),
            HistoryQueries::grouping(QStringLiteral("%M - by 15 minutes")));
        const int cpu = r.columnIndex(QStringLiteral("AVG(SQLCPUUsage)"));
        QList<double> averages;
        for (const QVariantList& row : r.toRows())
            averages << row[cpu].toDouble();
        // Sorted because the slot order follows whichever collection_time each group shows.
        std::sort(averages.begin(), averages.end());
        // slot 0 holds minutes 0, 5, 10; slot 3 minutes 45, 50, 55
        QCOMPARE(averages, (QList<double>{5, 20, 35, 50}));
    }

    void januaryDaysBeforeFirstMondayAreWeekZero()
    {
        // 1 January 2014 is a Wednesday; the first Monday is the 6th.
        const QList<std::pair<const char*, double>> samples{{"2014-01-01 10:00:00.000", 10},
                                                            {"2014-01-05 23:59:59.000", 30},
                                                            {"2014-01-06 00:00:00.000", 100},
                                                            {"2014-01-12 12:00:00.000", 200}};
        for (const auto& [time, cpu] : samples)
            m_history->store->writeSample(sampleRow(QStringLiteral("SRV"), at(time), cpu));
        const HistoryResult r = HistoryQueries::averageQuery(
            m_history->store->database(), QStringLiteral("SRV"), QDate(2014, 1, 1), QDate(2014, 2, 1),
            HistoryQueries::grouping(QStringLiteral("%W - by Week")));
        // %W puts 1 and 5 January in week 00 and 6 and 12 January in week 01: (10 + 30) / 2 = 20
        // and (100 + 200) / 2 = 150.
        QCOMPARE(r.rowCount(), 2);
        const int cpu = r.columnIndex(QStringLiteral("AVG(SQLCPUUsage)"));
        QCOMPARE(r.value(0, cpu).toDouble(), 20.0);
        QCOMPARE(r.value(1, cpu).toDouble(), 150.0);
        // Week 00 sorts first, since its collection_time is one of its own samples.
        QVERIFY(r.value(0, 0).toString().startsWith(QStringLiteral("2014-01-0")));
    }

    void averageSkipsNullsAndAllNullGivesNull()
    {
        QVariantList a = sampleRow(QStringLiteral("SRV"), at("2014-03-01 09:00:00.000"), 10);
        QVariantList b = sampleRow(QStringLiteral("SRV"), at("2014-03-01 09:30:00.000"), 30);
        QVariantList c = sampleRow(QStringLiteral("SRV"), at("2014-03-01 09:45:00.000"));
        const int cpu = SampleSchema::indexOf(u"SQLCPUUsage");
        const int waiting = SampleSchema::indexOf(u"WaitingTasks");
        // c has no CPU value, and no row has WaitingTasks.
        c[cpu] = QVariant();
        for (QVariantList* row : {&a, &b, &c})
            (*row)[waiting] = QVariant();
        for (const QVariantList& row : {a, b, c})
            m_history->store->writeSample(row);
        const HistoryResult r = HistoryQueries::averageQuery(
            m_history->store->database(), QStringLiteral("SRV"), QDate(2014, 3, 1), QDate(2014, 3, 2),
            HistoryQueries::grouping(QStringLiteral("%H - by Hour")));
        QCOMPARE(r.rowCount(), 1);
        // AVG skips the null: (10 + 30) / 2 = 20, not 40 / 3.
        QCOMPARE(r.value(0, r.columnIndex(QStringLiteral("AVG(SQLCPUUsage)"))).toDouble(), 20.0);
        // A column that is null in every row averages to null, not zero.
        QVERIFY(r.value(0, r.columnIndex(QStringLiteral("AVG(WaitingTasks)"))).isNull());
    }

    void queriesReadTheRangeThroughTheIndex_data()
    {
        QTest::addColumn<bool>("summary");
        QTest::addColumn<bool>("fullScan");
        QTest::newRow("daily") << false << false;
        QTest::newRow("summary") << true << false;
        QTest::newRow("daily, full scan") << false << true;
        QTest::newRow("summary, full scan") << true << true;
    }
    void queriesReadTheRangeThroughTheIndex()
    {
        QFETCH(bool, summary);
        QFETCH(bool, fullScan);
        const auto access = fullScan ? HistoryQueries::Access::FullScan : HistoryQueries::Access::Index;
        RawDb raw(m_history->store->path());
        // The plan is taken from the query's own SQL text, so it is checked without needing data.
        const QString sql =
            QStringLiteral("EXPLAIN QUERY PLAN ") +
            (summary ? HistoryQueries::averageQuerySql(access) : HistoryQueries::dailyQuerySql(access));
        QSqlQuery q(raw.db());
        QVERIFY(q.prepare(sql));
        q.bindValue(QStringLiteral(":dStartDate"), QStringLiteral("2014-03-01 00:00:00"));
        q.bindValue(QStringLiteral(":dEndDate"), QStringLiteral("2014-03-02 00:00:00"));
        q.bindValue(QStringLiteral(":sqlinstance"), QStringLiteral("SRV"));
        if (summary) {
            // The summary query takes two more parameters, the format field and the slot width.
            q.bindValue(QStringLiteral(":avgby"), QStringLiteral("%H"));
            q.bindValue(QStringLiteral(":hms"), 1);
        }
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        QString plan;
        while (q.next())
            plan += q.value(3).toString() + QLatin1Char('\n');
        if (fullScan) {
            // FullScan must read the whole table without any index.
            QVERIFY2(plan.startsWith(QStringLiteral("SCAN sqlperftbl")) &&
                         !plan.contains(QLatin1String("INDEX")),
                     qPrintable(plan));
            return;
        }
        // Index access must seek on the instance and on both ends of the time range.
        QVERIFY2(
            plan.contains(
                QStringLiteral("USING INDEX %1 (SQLInstance=? AND collection_time>? AND collection_time<?)")
                    .arg(QLatin1String(HistorySchema::TimeIndex))),
            qPrintable(plan));
    }

    void indexAndFullScanGiveTheSameRows_data()
    {
        QTest::addColumn<QString>("grouping"); // empty: the daily query
        QTest::newRow("daily") << QString();
        QTest::newRow("by hour") << "%H - by Hour";
        QTest::newRow("by week") << "%W - by Week";
        QTest::newRow("by 5 minutes") << "%M - by 5 minutes";
    }
    void indexAndFullScanGiveTheSameRows()
    {
        QFETCH(QString, grouping);
        fillThreeDays();
        const auto run = [&](HistoryQueries::Access access) {
            const QSqlDatabase db = m_history->store->database();
            const QDate from(2014, 3, 1);
            const QDate until(2014, 3, 3);
            if (grouping.isEmpty())
                return HistoryQueries::dailyQuery(db, QStringLiteral("SRV"), from, until, access).toRows();
            // A group's collection_time is whichever of its samples SQLite yields, and it
            // orders the rows: compare the averages as a set.
            QList<QVariantList> rows =
                HistoryQueries::averageQuery(db, QStringLiteral("SRV"), from, until,
                                             HistoryQueries::grouping(grouping), access)
                    .toRows();
            // The first column is dropped, since it depends on which sample SQLite picks.
            for (QVariantList& row : rows)
                row.removeFirst();
            // Rows are ordered by their cells joined as text, which puts both lists in the same
            // order.
            const auto key = [](const QVariantList& row) {
                QStringList texts;
                for (const QVariant& v : row)
                    texts << v.toString();
                return texts.join(QLatin1Char('|'));
            };
            std::sort(rows.begin(), rows.end(),
                      [&](const QVariantList& a, const QVariantList& b) { return key(a) < key(b); });
            return rows;
        };
        const QList<QVariantList> indexed = run(HistoryQueries::Access::Index);
        QVERIFY(!indexed.isEmpty());
        QCOMPARE(run(HistoryQueries::Access::FullScan), indexed);
    }

    void brokenConnectionReportsSqliteError()
    {
        RawDb raw(m_history->store->path());
        // Renaming the table makes the next query fail inside SQLite.
        QVERIFY(raw.exec(QStringLiteral("ALTER TABLE SQLPerfTbl RENAME TO Gone")));
        try {
            HistoryQueries::dailyQuery(raw.db(), QStringLiteral("SRV"), QDate(2014, 3, 1), QDate(2014, 3, 2));
            QFAIL("query on a missing table succeeded");
        } catch (const TolvaneError& e) {
            // The thrown message carries SQLite's own error text.
            QVERIFY2(e.message().contains(QStringLiteral("no such table")), qPrintable(e.message()));
        }
    }

private:
    // Writes 864 samples every 5 minutes over 1 to 3 March, each with its minute as the CPU value,
    // in one transaction.
    void fillThreeDays()
    {
        QSqlDatabase db = m_history->store->database();
        QVERIFY(db.transaction());
        const QDateTime start = at("2014-03-01 00:00:00.000");
        for (int step = 0; step < 3 * 24 * 12; ++step) {
            const QDateTime t = start.addSecs(step * 300);
            m_history->store->writeSample(sampleRow(QStringLiteral("SRV"), t, t.time().minute()));
            // Every seventh step also writes an OTHER sample at 1000, which the instance filter
            // must exclude.
            if (step % 7 == 0)
                m_history->store->writeSample(sampleRow(QStringLiteral("OTHER"), t, 1000));
        }
        // Outside the range on both sides.
        m_history->store->writeSample(sampleRow(QStringLiteral("SRV"), at("2014-02-28 23:59:59.000"), 1000));
        // 4 March 00:00 is Until's midnight and so lies outside the range.
        m_history->store->writeSample(sampleRow(QStringLiteral("SRV"), at("2014-03-04 00:00:00.000"), 1000));
        QVERIFY(db.commit());
    }

    // Created in init and dropped in cleanup.
    std::unique_ptr<FreshHistory> m_history;
};

QTEST_GUILESS_MAIN(TestHistoryQueries)
#include "tst_historyqueries.moc"
