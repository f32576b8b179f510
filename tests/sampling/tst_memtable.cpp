/*
 * Tests MemTable, an in-memory table of typed columns laid out by a schema, along with the two
 * schemas and FirstFill. Rows come in through appendRow, through appendPlaceholder, which sets
 * only the listed columns and leaves the rest null, and through trimAndAppend, which drops the
 * oldest rows beyond what a duration in minutes and a refresh interval in seconds allow. Values
 * are converted to the kind of their column, and a row that fails leaves the table unchanged. A
 * table must be opened before it takes writes, and close empties it. Storage is checked against a
 * std::deque over a random mix of appends and removeFirst calls, and snapshot copies a time column
 * and chosen numeric columns into plain vectors.
 */
#include "sampling/firstfill.h"
#include "sampling/memtable.h"
#include "sampling/sampleschema.h"
#include "sampling/waitschema.h"
#include "settings/tolvaneerror.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

// A local date-time; every sample time and wait time is derived from it.
const QDateTime Base(QDate(2024, 3, 5), QTime(14, 30, 0));

// A full performance sample whose values all derive from n, so a row tells which sample it is.
QVariantList sample(int n)
{
    QVariantList row;
    // Values follow the schema's own column order, so the row fits whatever columns SampleSchema
    // lists.
    for (const SchemaColumn& c : SampleSchema::columns()) {
        switch (c.kind) {
        case FieldKind::Text:
            row << QStringLiteral("SRV\\SQL01");
            break;
        case FieldKind::DateTime:
            row << Base.addSecs(5LL * n);
            break;
        case FieldKind::Float:
            row << n + 0.25;
            break;
        case FieldKind::Int32:
            row << n;
            break;
        case FieldKind::Int64:
            // For n of 3 and up, these values exceed the 32-bit range, e.g. 7e9 for sample 7.
            row << qlonglong(n) * 1000000000LL;
            break;
        }
    }
    return row;
}

// Which sample a row holds, read back from an integer column.
int sampleAt(const MemTable& t, int row)
{
    // Relies on this column holding the Int32 value n that sample writes.
    return t.value(row, SampleSchema::indexOf(u"IOResponseTimeMS")).toInt();
}

} // namespace

class TestMemTable final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void schemas();
    void positionalCopy();
    void conversions_data();
    void conversions();
    void badRowChangesNothing();
    void closedTable();
    void trimBound_data();
    void trimBound();
    void durationShrinks();
    void ringMatchesReference();
    void snapshotAcrossWrap();
    void clearKeepsDisplayState();
    void displayUpdatesAreAState();
    void firstFill_data();
    void firstFill();
    void snapshot();
};

void TestMemTable::schemas()
{
    QCOMPARE(int(WaitSchema::columns().size()), WaitSchema::ColumnCount);
    QCOMPARE(WaitSchema::column(WaitSchema::CollectionTime).columnName(), QStringLiteral("collection_time"));
    QCOMPARE(WaitSchema::column(WaitSchema::CollectionTime).kind, FieldKind::DateTime);
    QVERIFY(WaitSchema::column(WaitSchema::CollectionTime).required);
    QCOMPARE(WaitSchema::column(WaitSchema::AvgWaitingTask).columnName(), QStringLiteral("AvgWaitingTask"));
    // Lookup by name ignores case, and an unknown name gives -1.
    QCOMPARE(WaitSchema::indexOf(u"networkio"), 12);
    QCOMPARE(WaitSchema::indexOf(u"Waits"), -1);
    QCOMPARE(WaitSchema::categoryName(WaitSchema::indexOf(u"BufferIO")), QStringLiteral("Buffer I/O"));
    QCOMPARE(WaitSchema::categoryName(WaitSchema::indexOf(u"UserWaits")), QStringLiteral("User Waits"));
    QCOMPARE(WaitSchema::categoryName(WaitSchema::AvgWaitingTask), QString());
    for (int i = 1; i < WaitSchema::ColumnCount; ++i)
        QCOMPARE(WaitSchema::column(i).kind, FieldKind::Int64);

    // The table is never opened; column queries still work on it.
    MemTable waits(QStringLiteral("WaitsTbl"), WaitSchema::columns());
    QCOMPARE(waits.columnCount(), 18);
    QCOMPARE(waits.columnIndex(u"Transaction"), 16);
}

void TestMemTable::positionalCopy()
{
    MemTable t(QStringLiteral("GraphMemTbl"), SampleSchema::columns());
    t.open();
    t.appendRow(sample(7));
    QCOMPARE(t.rowCount(), 1);
    const QVariantList source = sample(7);
    for (int c = 0; c < t.columnCount(); ++c) {
        QVERIFY(!t.isNull(0, c));
        const QVariant v = t.value(0, c);
        switch (SampleSchema::column(c).kind) {
        case FieldKind::Text:
            QCOMPARE(v.typeId(), QMetaType::QString);
            break;
        case FieldKind::DateTime:
            QCOMPARE(v.typeId(), QMetaType::QDateTime);
            break;
        case FieldKind::Float:
            QCOMPARE(v.typeId(), QMetaType::Double);
            break;
        case FieldKind::Int32:
            QCOMPARE(v.typeId(), QMetaType::Int);
            break;
        case FieldKind::Int64:
            QCOMPARE(v.typeId(), QMetaType::LongLong);
            break;
        }
        // Each stored value equals the source value and carries the type of its column's kind.
        QCOMPARE(v, source.at(c));
    }
    // Large 64-bit values survive exactly (no trip through double).
    QCOMPARE(t.value(0, SampleSchema::indexOf(u"PageReadsSec")).toLongLong(), 7000000000LL);

    // The numeric view the charts use: NaN where there is no number.
    const ColumnStore& store = t.store();
    QCOMPARE(store.number(0, SampleSchema::indexOf(u"SQLCPUUsage")), 7.25);
    QCOMPARE(store.number(0, SampleSchema::indexOf(u"PageReadsSec")), 7e9);
    // A date-time reads as milliseconds since the epoch; sample 7 lies 35 s after Base.
    QCOMPARE(store.number(0, SampleSchema::CollectionTime), double(Base.addSecs(35).toMSecsSinceEpoch()));
    QVERIFY(std::isnan(store.number(0, SampleSchema::SQLInstance)));

    // A row accessor works like a list.
    t.appendRow(SampleSchema::ColumnCount, [](int i) { return sample(8).at(i); });
    QCOMPARE(sampleAt(t, 1), 8);
}

void TestMemTable::conversions_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("in");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QVariant>("out"); // invalid: stored as null

    const QVariant none;
    // A typed null variant is stored as null, just like an invalid one.
    QTest::newRow("null int64") << "PageReadsSec" << QVariant(QMetaType::fromType<qlonglong>()) << false
                                << none;
    QTest::newRow("invalid variant") << "SQLCPUUsage" << QVariant() << false << none;
    QTest::newRow("int64 from double")
        << "PageReadsSec" << QVariant(12.0) << false << QVariant(qlonglong(12));
    QTest::newRow("int64 from text") << "PageReadsSec" << QVariant(QStringLiteral("42")) << false
                                     << QVariant(qlonglong(42));
    QTest::newRow("int64 from word") << "PageReadsSec" << QVariant(QStringLiteral("many")) << true << none;
    // 2^40 does not fit an Int32 column, so the row is rejected instead of truncated.
    QTest::newRow("int32 overflow") << "IOResponseTimeMS" << QVariant(qlonglong(1) << 40) << true << none;
    QTest::newRow("float from text") << "SQLCPUUsage" << QVariant(QStringLiteral("12.5")) << false
                                     << QVariant(12.5);
    QTest::newRow("float from int") << "SQLCPUUsage" << QVariant(3) << false << QVariant(3.0);
    QTest::newRow("float from word") << "SQLCPUUsage" << QVariant(QStringLiteral("x")) << true << none;
    // An empty string is stored as non-null empty text.
    QTest::newRow("empty text is not null")
        << "SQLInstance" << QVariant(QStringLiteral("")) << false << QVariant(QStringLiteral(""));
    QTest::newRow("date-time from text")
        << "collection_time" << QVariant(QStringLiteral("2024-03-05T14:30:00")) << false << QVariant(Base);
    QTest::newRow("date-time from word")
        << "collection_time" << QVariant(QStringLiteral("now")) << true << none;
}

void TestMemTable::conversions()
{
    QFETCH(QString, field);
    QFETCH(QVariant, in);
    QFETCH(bool, fails);
    QFETCH(QVariant, out);
    MemTable t(QStringLiteral("GraphMemTbl"), SampleSchema::columns());
    t.open();
    const int column = t.columnIndex(field);
    QVERIFY(column >= 0);
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(TolvaneError, t.appendPlaceholder({{column, in}}));
        // A rejected placeholder adds no row.
        QCOMPARE(t.rowCount(), 0);
        return;
    }
    t.appendPlaceholder({{column, in}});
    QCOMPARE(t.isNull(0, column), !out.isValid());
    if (out.isValid())
        QCOMPARE(t.value(0, column), out);
    else
        QVERIFY(t.value(0, column).isNull());
}

void TestMemTable::badRowChangesNothing()
{
    MemTable t(QStringLiteral("GraphMemTbl"), SampleSchema::columns());
    t.open();
    // 120 samples at 5 s exactly fill the 10-minute bound of 600/5 rows.
    for (int n = 1; n <= 120; ++n)
        t.trimAndAppend(sample(n), 10, 5);
    QVariantList bad = sample(121);
    bad[SampleSchema::indexOf(u"TransactionsSec")] = QStringLiteral("n/a");
    QVERIFY_THROWS_EXCEPTION(TolvaneError, t.trimAndAppend(bad, 10, 5));
    // The failed call neither trimmed nor appended: the row count stays 120 and the oldest row is
    // still sample 1.
    QCOMPARE(t.rowCount(), 120);
    QCOMPARE(sampleAt(t, 0), 1);

    QVariantList narrow = sample(121);
    narrow.removeLast();
    QVERIFY_THROWS_EXCEPTION(TolvaneError, t.trimAndAppend(narrow, 10, 5));
    QVariantList wide = sample(121);
    wide << 1;
    QVERIFY_THROWS_EXCEPTION(TolvaneError, t.appendRow(wide));
    // An interval of 0 is rejected.
    QVERIFY_THROWS_EXCEPTION(TolvaneError, t.trimAndAppend(sample(121), 10, 0));
    // Index ColumnCount is one past the last column.
    QVERIFY_THROWS_EXCEPTION(TolvaneError, t.appendPlaceholder({{SampleSchema::ColumnCount, 1}}));
    QCOMPARE(t.rowCount(), 120);
    QCOMPARE(sampleAt(t, 119), 120);
    // Row 120 is one past the last row, so reading it throws.
    QVERIFY_THROWS_EXCEPTION(TolvaneError, t.value(120, 0));
}

void TestMemTable::closedTable()
{
    MemTable t(QStringLiteral("GraphMemTbl"), SampleSchema::columns());
    QVERIFY(!t.isOpen());
    QVERIFY_THROWS_EXCEPTION(TolvaneError, t.appendRow(sample(1)));
    t.open();
    t.appendRow(sample(1));
    t.close();
    QVERIFY(!t.isOpen());
    // Closing the table discards its rows.
    QCOMPARE(t.rowCount(), 0);
    QVERIFY_THROWS_EXCEPTION(TolvaneError, t.trimAndAppend(sample(2), 10, 5));
}

void TestMemTable::trimBound_data()
{
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("bound");

    // In every row, the bound equals ceil(duration × 60 / interval), at least 1: e.g. 600/7 ≈ 85.7
    // gives 86, and 60/10000 gives 1.
    QTest::newRow("defaults 10 min / 5 s, 121 samples") << 10 << 5 << 121 << 120;
    QTest::newRow("defaults, 120 samples") << 10 << 5 << 120 << 120;
    QTest::newRow("defaults, 50 samples") << 10 << 5 << 50 << 120;
    QTest::newRow("10 min / 7 s") << 10 << 7 << 200 << 86;
    QTest::newRow("10 min / 60 s") << 10 << 60 << 30 << 10;
    QTest::newRow("1 min / 10000 s") << 1 << 10000 << 5 << 1;
    QTest::newRow("720 min / 1 s") << 720 << 1 << 43300 << 43200;
    QTest::newRow("7 min / 9 s") << 7 << 9 << 100 << 47;
}

void TestMemTable::trimBound()
{
    QFETCH(int, duration);
    QFETCH(int, interval);
    QFETCH(int, samples);
    QFETCH(int, bound);
    QCOMPARE(int(std::max(1.0, std::ceil(MemTable::windowLength(duration, interval)))), bound);
    const int expected = std::min(samples, bound);

    MemTable t(QStringLiteral("GraphMemTbl"), SampleSchema::columns());
    t.open();
    // Rows are added and cleared first, so trimming starts from a table that already held rows.
    for (int n = 1; n <= 7; ++n)
        t.appendRow(sample(-n));
    t.clear();
    for (int n = 1; n <= samples; ++n)
        t.trimAndAppend(sample(n), duration, interval);
    QCOMPARE(t.rowCount(), expected);
    // The newest rows survive: e.g. 200 samples with a bound of 86 leave samples 115 to 200.
    QCOMPARE(sampleAt(t, 0), samples - expected + 1);
    QCOMPARE(sampleAt(t, expected - 1), samples);
}

void TestMemTable::durationShrinks()
{
    MemTable t(QStringLiteral("GraphMemTbl"), SampleSchema::columns());
    t.open();
    for (int n = 1; n <= 120; ++n)
        t.trimAndAppend(sample(n), 10, 5);
    // A change of the refresh interval alone changes no row until the next sample.
    QCOMPARE(t.rowCount(), 120);

    // One minute at 5 s gives a bound of 12, yet trimming alone keeps 11 rows, samples 110 to 120,
    // which leaves room for the next row.
    t.trimToWindow(1, 5);
    QCOMPARE(t.rowCount(), 11);
    QCOMPARE(sampleAt(t, 0), 110);

    MemTable u(QStringLiteral("GraphMemTbl"), SampleSchema::columns());
    u.open();
    for (int n = 1; n <= 120; ++n)
        u.trimAndAppend(sample(n), 10, 5);
    // With the same settings, trimAndAppend ends at the full 12 rows, samples 110 to 121.
    u.trimAndAppend(sample(121), 1, 5);
    QCOMPARE(u.rowCount(), 12);
    QCOMPARE(sampleAt(u, 0), 110);
    QCOMPARE(sampleAt(u, 11), 121);
}

namespace {

// The wait row number n: every value derives from n; in the second half of the ring test
// some rows have no time, so that a snapshot must leave them out.
bool timeless(int n)
{
    // Only numbers from 1000 up can lack a time, so the early rows all have one.
    return n >= 1000 && n % 13 == 0;
}

QVariantList waitRow(int n)
{
    QVariantList row{timeless(n) ? QVariant() : QVariant(Base.addSecs(n))};
    for (int c = 1; c < WaitSchema::ColumnCount; ++c)
        row << (n % 7 == c % 7 ? QVariant() : QVariant(qlonglong(n * 100 + c)));
    return row;
}

// Compares a snapshot of columns 1 to 3 with the rows the reference holds.
void checkSnapshot(const MemTable& t, const std::deque<int>& reference)
{
    const int columns[] = {1, 2, 3};
    // Takes the time column plus wait columns 1 to 3.
    const TableSnapshot s = t.snapshot(WaitSchema::CollectionTime, columns);
    // i counts snapshot rows, which skip timeless rows, so it can lag behind the reference
    // position.
    size_t i = 0;
    for (int n : reference) {
        if (timeless(n))
            continue;
        QCOMPARE(s.times.at(i), Base.addSecs(n).toMSecsSinceEpoch());
        for (int c = 1; c <= 3; ++c) {
            const double v = s.series[size_t(c - 1)].at(i);
            if (n % 7 == c % 7)
                QVERIFY(std::isnan(v));
            else
                QCOMPARE(v, double(n * 100 + c));
        }
        ++i;
    }
    // The snapshot holds no rows beyond those matched.
    QCOMPARE(s.times.size(), i);
}

} // namespace

void TestMemTable::ringMatchesReference()
{
    // Appends and removals in every mix, across growth and wrap-around, against a deque.
    MemTable t(QStringLiteral("WaitsTbl"), WaitSchema::columns());
    t.open();
    std::deque<int> reference;
    QRandomGenerator rng(20240305);
    int next = 0;
    for (int step = 0; step < 4000; ++step) {
        // For the first 2000 steps, appends win 60% of the time, so the table grows through
        // several allocations; after that they win 48%, so it shrinks while wrapping. An empty
        // table always appends.
        const bool append = reference.empty() || rng.bounded(100) < (step < 2000 ? 60 : 48);
        if (append) {
            t.appendRow(waitRow(next));
            reference.push_back(next++);
        } else {
            t.removeFirst();
            reference.pop_front();
        }
        QCOMPARE(t.rowCount(), int(reference.size()));
    }
    for (int r = 0; r < t.rowCount(); ++r) {
        const int n = reference[size_t(r)];
        QCOMPARE(t.isNull(r, WaitSchema::CollectionTime), timeless(n));
        if (!timeless(n))
            QCOMPARE(t.value(r, WaitSchema::CollectionTime).toDateTime(), Base.addSecs(n));
        for (int c = 1; c < WaitSchema::ColumnCount; ++c) {
            QCOMPARE(t.isNull(r, c), n % 7 == c % 7);
            if (!t.isNull(r, c))
                QCOMPARE(t.value(r, c).toLongLong(), qlonglong(n * 100 + c));
        }
    }
    // Makes sure some timeless rows remain, so the snapshot's skipping is exercised.
    QVERIFY(std::any_of(reference.begin(), reference.end(), timeless));
    checkSnapshot(t, reference);
    while (!t.isEmpty())
        t.removeFirst();
    // removeFirst on an empty table leaves it empty and does not throw.
    t.removeFirst();
    QCOMPARE(t.rowCount(), 0);
    // An empty table gives a snapshot with no times.
    checkSnapshot(t, reference = {});
}

void TestMemTable::snapshotAcrossWrap()
{
    // 16 rows fill the first allocation; dropping 5 and adding 5 puts the newest rows at the
    // start of the arrays, so the rows lie in two runs.
    MemTable t(QStringLiteral("WaitsTbl"), WaitSchema::columns());
    t.open();
    std::deque<int> reference;
    for (int n = 0; n < 16; ++n) {
        t.appendRow(waitRow(n));
        reference.push_back(n);
    }
    for (int n = 16; n < 21; ++n) {
        t.removeFirst();
        reference.pop_front();
        t.appendRow(waitRow(n));
        reference.push_back(n);
    }
    checkSnapshot(t, reference);

    // The same with a row that has no time.
    t.removeFirst();
    reference.pop_front();
    const int noTime = 1300;
    // 1300 is a multiple of 13 and at least 1000, so this row has no time.
    QVERIFY(timeless(noTime));
    t.appendRow(waitRow(noTime));
    reference.push_back(noTime);
    checkSnapshot(t, reference);
}

void TestMemTable::clearKeepsDisplayState()
{
    MemTable t(QStringLiteral("GraphMemTbl"), SampleSchema::columns());
    t.open();
    t.setDisplayUpdatesEnabled(false);
    for (int n = 1; n <= 30; ++n)
        t.trimAndAppend(sample(n), 10, 5);
    t.clear();
    QVERIFY(t.isOpen());
    QCOMPARE(t.rowCount(), 0);
    // Clearing keeps display updates off and the table open.
    QVERIFY(!t.displayUpdatesEnabled());
    t.trimAndAppend(sample(31), 10, 5);
    QCOMPARE(t.rowCount(), 1);
    QCOMPARE(sampleAt(t, 0), 31);
}

void TestMemTable::displayUpdatesAreAState()
{
    MemTable t(QStringLiteral("GraphMemTbl"), SampleSchema::columns());
    t.open();
    QSignalSpy changed(&t, &MemTable::displayUpdatesChanged);
    QSignalSpy refreshed(&t, &MemTable::refreshed);
    QVERIFY(t.displayUpdatesEnabled());
    t.setDisplayUpdatesEnabled(false);
    // Setting the same state again emits no further signal.
    t.setDisplayUpdatesEnabled(false);
    t.setDisplayUpdatesEnabled(false);
    QCOMPARE(changed.count(), 1);
    t.refresh();
    // refresh emits nothing while display updates are off.
    QCOMPARE(refreshed.count(), 0);
    t.setDisplayUpdatesEnabled(true);
    QVERIFY(t.displayUpdatesEnabled());
    QCOMPARE(changed.count(), 2);
    // The signal carries the new state.
    QCOMPARE(changed.last().at(0).toBool(), true);
    t.refresh();
    QCOMPARE(refreshed.count(), 1);
}

void TestMemTable::firstFill_data()
{
    QTest::addColumn<bool>("withWaits");
    QTest::newRow("waits not charted") << false;
    QTest::newRow("waits charted") << true;
}

void TestMemTable::firstFill()
{
    QFETCH(bool, withWaits);
    MemTable samples(QStringLiteral("GraphMemTbl"), SampleSchema::columns());
    MemTable waits(QStringLiteral("WaitsTbl"), WaitSchema::columns());
    samples.open();
    waits.open();
    for (int n = 1; n <= 5; ++n) {
        samples.appendRow(sample(n));
        // Wait placeholders set only their time; FirstFill must replace these old rows.
        waits.appendPlaceholder({{WaitSchema::CollectionTime, Base}});
    }
    QSignalSpy refreshed(&samples, &MemTable::refreshed);

    const QDateTime clock(QDate(2024, 3, 5), QTime(9, 15, 42, 120));
    const QString instance = QStringLiteral("SRV\\SQL01");
    // run replaces the rows already in both tables.
    FirstFill::run(samples, waits, withWaits, instance, clock);

    QCOMPARE(samples.rowCount(), 9);
    for (int r = 0; r < 9; ++r) {
        QCOMPARE(samples.value(r, SampleSchema::SQLInstance).toString(), instance);
        // Nine placeholders, at clock + 8 to clock + 16 minutes, carry the instance and a time;
        // every other column stays null.
        QCOMPARE(samples.value(r, SampleSchema::CollectionTime).toDateTime(), clock.addSecs(60LL * (8 + r)));
        for (int c = SampleSchema::CollectionTime + 1; c < SampleSchema::ColumnCount; ++c)
            QVERIFY(samples.isNull(r, c));
    }
    // Waits are emptied when they are not charted, and get 10 placeholders at clock + 7 to + 16
    // minutes when they are.
    QCOMPARE(waits.rowCount(), withWaits ? 10 : 0);
    for (int r = 0; r < waits.rowCount(); ++r) {
        QCOMPARE(waits.value(r, WaitSchema::CollectionTime).toDateTime(), clock.addSecs(60LL * (7 + r)));
        for (int c = 1; c < WaitSchema::ColumnCount; ++c)
            QVERIFY(waits.isNull(r, c));
    }
    // The grid is brought up to date once, and updates are left off.
    QCOMPARE(refreshed.count(), 1);
    QVERIFY(!samples.displayUpdatesEnabled());
    QVERIFY(!waits.displayUpdatesEnabled());

    // The first real sample, although earlier than the placeholders, comes 10th.
    samples.trimAndAppend(sample(1), 10, 5);
    QCOMPARE(samples.rowCount(), 10);
    QCOMPARE(sampleAt(samples, 9), 1);
    // Row 8 is still a placeholder: null in the table and NaN in the numeric view.
    QVERIFY(samples.isNull(8, SampleSchema::indexOf(u"IOResponseTimeMS")));
    QVERIFY(std::isnan(samples.store().number(8, SampleSchema::indexOf(u"SQLCPUUsage"))));

    // With a bound of 10 rows the placeholders go first.
    samples.trimAndAppend(sample(2), 10, 60);
    QCOMPARE(samples.rowCount(), 10);
    QCOMPARE(samples.value(0, SampleSchema::CollectionTime).toDateTime(), clock.addSecs(60LL * 9));
}

void TestMemTable::snapshot()
{
    MemTable t(QStringLiteral("GraphMemTbl"), SampleSchema::columns());
    t.open();
    MemTable waits(QStringLiteral("WaitsTbl"), WaitSchema::columns());
    const QDateTime clock = Base.addSecs(3600);
    // The waits table is never opened; with waits not charted, run still accepts it.
    FirstFill::run(t, waits, false, QStringLiteral("SRV"), clock);
    t.appendPlaceholder({{SampleSchema::indexOf(u"SQLCPUUsage"), 99.0}}); // no time: cannot be placed
    for (int n = 1; n <= 3; ++n)
        t.trimAndAppend(sample(n), 10, 5);

    const int cpu = SampleSchema::indexOf(u"SQLCPUUsage");
    const int reads = SampleSchema::indexOf(u"PageReadsSec");
    const int columns[] = {cpu, reads};
    const TableSnapshot s = t.snapshot(SampleSchema::CollectionTime, columns);
    // Nine placeholders plus three samples make 12; the placeholder without a time is left out.
    QCOMPARE(s.times.size(), size_t(12));
    QCOMPARE(s.series.size(), size_t(2));
    QCOMPARE(s.series[0].size(), size_t(12));
    // Snapshot rows follow row order, not time order: placeholders at clock + 8 minutes come
    // before the samples, which lie near Base.
    QCOMPARE(s.times[0], clock.addSecs(8 * 60).toMSecsSinceEpoch());
    QVERIFY(std::isnan(s.series[0][0]));
    QVERIFY(std::isnan(s.series[1][8]));
    QCOMPARE(s.times[9], sample(1).at(SampleSchema::CollectionTime).toDateTime().toMSecsSinceEpoch());
    QCOMPARE(s.series[0][9], 1.25);
    QCOMPARE(s.series[1][11], 3e9);
    // firstTime and lastTime are the smallest and largest times: sample 1 at Base + 5 s, and the
    // last placeholder at clock + 16 minutes.
    QCOMPARE(s.firstTime, sample(1).at(SampleSchema::CollectionTime).toDateTime().toMSecsSinceEpoch());
    QCOMPARE(s.lastTime, clock.addSecs(16 * 60).toMSecsSinceEpoch());

    // The copy does not follow later changes.
    t.clear();
    QCOMPARE(s.times.size(), size_t(12));
    QCOMPARE(s.series[0][10], 2.25);

    const int text[] = {SampleSchema::SQLInstance};
    // A text column cannot serve as the time column.
    QVERIFY_THROWS_EXCEPTION(TolvaneError, t.snapshot(SampleSchema::SQLInstance, text));
    const int outside[] = {SampleSchema::ColumnCount};
    QVERIFY_THROWS_EXCEPTION(TolvaneError, t.snapshot(SampleSchema::CollectionTime, outside));
}

QTEST_GUILESS_MAIN(TestMemTable)
#include "tst_memtable.moc"
