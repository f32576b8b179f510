/*
 * Checks that MemTableModel shows the MemTable's rows as of the last refresh made while display
 * updates were on, and that it exposes the schema's cells, headers and roles. Each test builds and
 * opens a table and wraps it in the model. QAbstractItemModelTester then checks the model's
 * invariants while the test appends, trims, refreshes and clears the table. The test reads
 * everything back through the model.
 */
#include "sampling/memtable.h"
#include "sampling/memtablemodel.h"
#include "sampling/sampleschema.h"
#include "sampling/waitschema.h"

#include <QAbstractItemModelTester>
#include <QTest>

namespace {

const QDateTime Base(QDate(2024, 3, 5), QTime(14, 30, 0));

// Builds wait row n. The first cell is the time 5n seconds after Base, and every other cell c
// holds n*10+c, except AvgWaitingTask, which is null for odd n. For example, n=5, c=2 gives 52.
QVariantList waitRow(int n)
{
    QVariantList row{Base.addSecs(5LL * n)};
    // Starts at 1 because the first cell is already the time.
    for (int c = 1; c < WaitSchema::ColumnCount; ++c)
        row << (c == WaitSchema::AvgWaitingTask && n % 2 ? QVariant() : QVariant(qlonglong(n * 10 + c)));
    return row;
}

} // namespace

class TestMemTableModel final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void followsRefreshOnly();
    void cellsAndHeaders();
};

void TestMemTableModel::followsRefreshOnly()
{
    MemTable table(QStringLiteral("WaitsTbl"), WaitSchema::columns());
    table.open();
    MemTableModel model(&table);
    // The tester watches every signal the model emits and fails the running QtTest on a broken
    // model rule.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), WaitSchema::ColumnCount);

    // Updates are switched off before appending, so these appends and the refresh below must not
    // reach the model.
    table.setDisplayUpdatesEnabled(false);
    for (int n = 1; n <= 5; ++n)
        table.trimAndAppend(waitRow(n), 10, 5);
    table.refresh();
    QCOMPARE(model.rowCount(), 0); // updates are off: the grid keeps what it showed

    // "Execute": updates on, refresh, off again.
    table.setDisplayUpdatesEnabled(true);
    // Turning updates on does not reload the model by itself; only the refresh below does.
    QCOMPARE(model.rowCount(), 0);
    table.refresh();
    table.setDisplayUpdatesEnabled(false);
    // The model keeps the five rows after updates are turned off again.
    QCOMPARE(model.rowCount(), 5);

    // Later trims and a clear leave the grid's rows as they were, readable.
    for (int n = 6; n <= 200; ++n)
        table.trimAndAppend(waitRow(n), 1, 5);
    QCOMPARE(model.rowCount(), 5);
    // Row 4 came from waitRow(5), so column 2 is 5*10+2 = 52. It still reads back after 195 more
    // trimmed appends.
    QCOMPARE(model.data(model.index(4, 2)).toLongLong(), qlonglong(52));
    table.clear();
    // After clear, row 0 still shows waitRow(1)'s time, Base plus 5 seconds.
    QCOMPARE(model.data(model.index(0, WaitSchema::CollectionTime)).toDateTime(), Base.addSecs(5));

    table.setDisplayUpdatesEnabled(true);
    table.refresh();
    // With updates on, a refresh shows the cleared table's zero rows.
    QCOMPARE(model.rowCount(), 0);
}

void TestMemTableModel::cellsAndHeaders()
{
    MemTable table(QStringLiteral("GraphMemTbl"), SampleSchema::columns());
    table.open();
    // Only three cells are given; every other column of the placeholder row stays null.
    table.appendPlaceholder({{SampleSchema::SQLInstance, QStringLiteral("SRV\\SQL01")},
                             {SampleSchema::CollectionTime, Base},
                             {SampleSchema::indexOf(u"SQLCPUUsage"), 12.5}});
    table.refresh();
    MemTableModel model(&table);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(model.columnCount(), SampleSchema::ColumnCount);
    QCOMPARE(model.rowCount(), 1);
    for (int c = 0; c < SampleSchema::ColumnCount; ++c)
        QCOMPARE(model.headerData(c, Qt::Horizontal).toString(), SampleSchema::column(c).columnName());
    QCOMPARE(model.data(model.index(0, SampleSchema::SQLInstance)).toString(), QStringLiteral("SRV\\SQL01"));
    QCOMPARE(model.data(model.index(0, SampleSchema::CollectionTime)).toDateTime(), Base);
    // Column 2 is read as the SQLCPUUsage cell set above.
    QCOMPARE(model.data(model.index(0, 2)).toDouble(), 12.5);
    QVERIFY(!model.data(model.index(0, 3)).isValid()); // null: an empty cell
    const auto alignment = [&](int column) {
        return model.data(model.index(0, column), Qt::TextAlignmentRole).value<Qt::Alignment>();
    };
    // The numeric cell aligns right and the text cell aligns left.
    QVERIFY(alignment(2) & Qt::AlignRight);
    QVERIFY(alignment(SampleSchema::SQLInstance) & Qt::AlignLeft);
    // The model gives no decoration.
    QVERIFY(!model.data(model.index(0, 0), Qt::DecorationRole).isValid());
}

QTEST_GUILESS_MAIN(TestMemTableModel)
#include "tst_memtablemodel.moc"
