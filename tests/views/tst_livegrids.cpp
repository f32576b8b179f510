#include "sampling/memtable.h"
#include "sampling/memtablemodel.h"
#include "sampling/sampleschema.h"
#include "views/bandedgrid.h"
#include "views/currentvaluesgrid.h"
#include "views/groupedgridmodel.h"
#include "views/inmemorydatapage.h"
#include "views/propertygrid.h"
#include "views/waitbarchart.h"
#include "views/waitdetailpage.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace {

QModelIndex findRow(const QAbstractItemModel& model, const QString& caption, const QModelIndex& parent = {})
{
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex i = model.index(r, 0, parent);
        if (i.data().toString() == caption)
            return i;
        const QModelIndex inner = findRow(model, caption, i);
        if (inner.isValid())
            return inner;
    }
    return {};
}

QStringList captions(const QAbstractItemModel& model, const QModelIndex& parent)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(parent); ++r)
        out << model.index(r, 0, parent).data().toString();
    return out;
}

GridRows detailRows()
{
    GridRows rows;
    rows.fields = {"Wait Category",        "Wait Type",
                   "Wait Time (ms/sec)",   "Recent Wait Time (ms/sec)",
                   "Average Waiter Count", "Cumulative Wait Time",
                   "Avg Waiting Task"};
    rows.rows = {{"Lock", "LCK_M_X", 1500LL, 1425LL, 1.5, 148500000LL, 1LL},
                 {"Buffer I/O", "PAGEIOLATCH_SH", 375LL, 356LL, 0.4, 37125000LL, 0LL},
                 {"Lock", "LCK_M_S", 750LL, 712LL, 0.8, 74250000LL, 0LL},
                 {"Logging", "WRITELOG", 250LL, 237LL, 0.3, 24750000LL, 0LL},
                 {"Lock", "LCK_M_U", 500LL, 475LL, 0.5, 49500000LL, 0LL}};
    return rows;
}

} // namespace

class TestLiveGrids final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void currentValuesLayout()
    {
        CurrentValuesGrid grid;
        PropertyGridModel& model = *grid.model();
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(grid.grid()->objectName(), QStringLiteral("cxDBVerticalGrid1"));
        QCOMPARE(captions(model, {}),
                 QStringList({"Collection Time", "At a Glance", "I/O and Memory", "Page and Lock",
                              "tempdb and others", "Parameterization", "Cache Hit Ratio and Others",
                              "Database Mirroring", "AlwaysOn"}));
        const QList<int> sizes{0, 10, 11, 11, 8, 5, 11, 7, 5};
        int shown = 1;
        for (int c = 0; c < sizes.size(); ++c) {
            QCOMPARE(model.rowCount(model.index(c, 0)), sizes[c]);
            shown += sizes[c];
        }
        // Every column but SQLInstance, the signal wait being the child of SQL CPU.
        QCOMPARE(shown + 1, SampleSchema::ColumnCount - 1);
        QCOMPARE(model.fieldOf(model.index(0, 0)), QStringLiteral("collection_time"));

        // "label" rows show the field's display label.
        const QModelIndex glance = model.index(1, 0);
        const QModelIndex cpu = model.index(0, 0, glance);
        QCOMPARE(cpu.data().toString(), QStringLiteral("SQL CPU (%)"));
        QCOMPARE(model.rowCount(cpu), 1);
        QCOMPARE(model.index(0, 0, cpu).data().toString(), QStringLiteral("Signal Wait (%)"));
        QCOMPARE(model.fieldOf(model.index(0, 0, cpu)), QStringLiteral("pctSignalWait"));
        QCOMPARE(captions(model, model.index(4, 0)).mid(4, 3),
                 QStringList({"tempdb I/O Response (ms)", "tempdb I/O MB/Sec", "Active Temp Tables (#)"}));
        QVERIFY(findRow(model, "Sessions Running (#)").isValid());
        QVERIFY(findRow(model, "Object Plan CacheHit Ratio").isValid());
        QVERIFY(findRow(model, "Flow Control Time (ms/sec)").isValid());

        grid.resize(250, 700);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        PropertyGrid& view = *grid.grid();
        QCOMPARE(view.columnWidth(0), 161);
        QVERIFY(view.isExpanded(glance));
        QVERIFY(view.isExpanded(model.index(2, 0)));
        QVERIFY(!view.isExpanded(cpu));
        for (int c = 3; c < sizes.size(); ++c)
            QVERIFY(!view.isExpanded(model.index(c, 0)));
        // The value column takes the rest of the pane.
        QCOMPARE(view.columnWidth(0) + view.columnWidth(1), view.viewport()->width());
        QVERIFY(model.index(1, 0).data(Qt::FontRole).value<QFont>().bold());
    }

    void currentValuesFormats_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("batches");
        QTest::addColumn<QString>("cpu");
        QTest::addColumn<QString>("memory");
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "1,234,567"
                               << "12.50"
                               << "1,234.00";
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << "1.234.567"
                               << "12,50"
                               << "1.234,00";
    }
    // Each value in its field's display format, with the locale's separators.
    void currentValuesFormats()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, batches);
        QFETCH(QString, cpu);
        QFETCH(QString, memory);
        QLocale::setDefault(locale);
        CurrentValuesGrid grid;
        const QAbstractItemModel& model = *grid.model();
        QCOMPARE(findRow(model, "Batch Requests/Sec").siblingAtColumn(1).data().toString(), QString());
        grid.showRecord(
            {"SQLInstance", "collection_time", "SQLCPUUsage", "BatchRequestsPerSec", "LockMemoryKB"},
            {"SRV\\A", QDateTime(QDate(2024, 5, 14), QTime(21, 5, 9)), 12.5, 1234567LL, 1234LL});
        QCOMPARE(findRow(model, "Batch Requests/Sec").siblingAtColumn(1).data().toString(), batches);
        QCOMPARE(findRow(model, "SQL CPU (%)").siblingAtColumn(1).data().toString(), cpu);
        QCOMPARE(findRow(model, "Lock Memory (kb)").siblingAtColumn(1).data().toString(), memory);
        QVERIFY(
            findRow(model, "Collection Time").siblingAtColumn(1).data().toString().startsWith("09:05:09"));
        QVERIFY(
            findRow(model, "Batch Requests/Sec").siblingAtColumn(1).data(Qt::FontRole).value<QFont>().bold());
        grid.clearRecord();
        QCOMPARE(findRow(model, "Batch Requests/Sec").siblingAtColumn(1).data().toString(), QString());
    }

    void groupedModel()
    {
        GroupedGridModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setColumns(WaitDetailPage::detailColumns());
        model.setRows(detailRows());
        QCOMPARE(model.rowCount(), 5);
        QVERIFY(!model.hasChildren(model.index(0, 0)));

        model.setGroupColumn(0);
        // Groups in ascending order, rows in their original order within a group.
        QCOMPARE(captions(model, {}), QStringList({"Wait Category: Buffer I/O (1)", "Wait Category: Lock (3)",
                                                   "Wait Category: Logging (1)"}));
        const QModelIndex lock = model.index(1, 0);
        QVERIFY(model.isGroup(lock));
        QCOMPARE(lock.data(Qt::EditRole).toString(), QStringLiteral("Lock"));
        QCOMPARE(model.rowCount(lock), 3);
        QStringList types;
        for (int r = 0; r < 3; ++r)
            types << model.index(r, 1, lock).data().toString();
        QCOMPARE(types, QStringList({"LCK_M_X", "LCK_M_S", "LCK_M_U"}));
        const QModelIndex first = model.index(0, 2, lock);
        QVERIFY(!model.isGroup(first));
        QCOMPARE(first.parent(), lock);
        QCOMPARE(first.data().toString(), QStringLiteral("1,500"));
        QCOMPARE(model.index(0, 4, lock).data().toString(), QStringLiteral("1.5"));
        QCOMPARE(model.index(0, 5, lock).data().toString(), QStringLiteral("148,500,000"));
        QCOMPARE(model.index(0, 5, lock).data(Qt::EditRole).toLongLong(), 148500000LL);
        QCOMPARE(model.headerData(5, Qt::Horizontal).toString(), QStringLiteral("Cumulative Wait (sec)"));
        QVERIFY(lock.data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(!model.index(1, 2).data().isValid());

        // Grouping by a number orders by value; a missing value forms the first group.
        GridRows rows = detailRows();
        rows.rows.append({"Lock", "LCK_M_IX", QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
        model.setRows(rows);
        model.setGroupColumn(2);
        QCOMPARE(model.rowCount(), 6);
        QCOMPARE(model.index(0, 0).data(Qt::EditRole), QVariant());
        QCOMPARE(model.index(1, 0).data(Qt::EditRole).toLongLong(), 250LL);
        QCOMPARE(model.index(5, 0).data(Qt::EditRole).toLongLong(), 1500LL);

        model.setGroupColumn(-1);
        QCOMPARE(model.rowCount(), 6);
        model.setGroupColumn(99);
        QCOMPARE(model.groupColumn(), -1);
        model.setGroupColumn(0);
        model.clear();
        QCOMPARE(model.rowCount(), 0);
    }

    void waitDetailPage()
    {
        WaitDetailPage page;
        page.resize(950, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(page.barChart()->objectName(), QStringLiteral("DBChart1"));
        QTabWidget* tabs = page.findChild<QTabWidget*>("cxPageControlWait");
        QVERIFY(tabs);
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Wait Stats Summary"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Wait Stats Detail"));
        QCOMPARE(tabs->widget(0)->objectName(), QStringLiteral("tbWaitStatsSummary"));
        QCOMPARE(tabs->widget(1)->objectName(), QStringLiteral("tbWaitStatsDetail"));
        QVERIFY(page.summarySelected());
        QVERIFY(!page.detailSelected());
        QCOMPARE(page.barChart()->height(), 217);
        QVERIFY(page.findChild<BandedGrid*>("cxGridWaitCat"));
        QVERIFY(page.findChild<QTreeView*>("cxGridWaitDetail"));

        // Summary: the grid and the bars, in row order, with the captions and formats.
        GridRows summary;
        summary.fields = {"collection_time",           "Wait Category",        "Wait Time (ms/sec)",
                          "Recent Wait Time (ms/sec)", "Average Waiter Count", "Cumulative Wait Time",
                          "Avg Waiting Task"};
        summary.rows = {{QDateTime::currentDateTime(), "Lock", 2500LL, 2400LL, 2.5, 9000000LL, 2LL},
                        {QDateTime::currentDateTime(), "Backup", 0LL, 0LL, 0.0, 0LL, 0LL},
                        {QDateTime::currentDateTime(), "Buffer I/O", 1234LL, 1000LL, 1.2, 5000000LL, 1LL}};
        page.showSummary(summary);
        const GridModel& sm = *page.summaryModel();
        QCOMPARE(sm.rowCount(), 3);
        QStringList headers;
        for (int c = 0; c < sm.columnCount(); ++c)
            headers << sm.headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, QStringList({"Wait Category", "Wait Time (ms/sec)", "Recent Wait Time (ms/sec)",
                                       "Average Waiter Count", "Cumulative Wait (sec)", "Avg Waiting Task"}));
        QCOMPARE(sm.index(2, 1).data().toString(), QStringLiteral("1,234"));
        QCOMPARE(sm.index(0, 3).data().toString(), QStringLiteral("2.5"));
        QCOMPARE(sm.index(0, 4).data().toString(), QStringLiteral("9,000,000"));
        const QList<int> widths{210, 127, 139, 135, 123, 115};
        for (int c = 0; c < widths.size(); ++c)
            QVERIFY(page.summaryGrid()->view()->columnWidth(c) >= widths[c]);
        const QList<WaitBarChart::Bar>& bars = page.barChart()->bars();
        QCOMPARE(bars.size(), 3);
        QCOMPARE(bars[0].label, QStringLiteral("Lock"));
        QCOMPARE(bars[2].value, 1234.0);
        QCOMPARE(page.barChart()->markText(2), QStringLiteral("Buffer I/O\n1,234"));
        QVERIFY(WaitBarChart::barColour(0) != WaitBarChart::barColour(1));
        QVERIFY(page.barChart()->chart()->title().isEmpty());
        QVERIFY(!page.barChart()->chart()->legend()->isVisible());

        // Detail: grouped by category, every group open.
        page.showDetail(detailRows());
        QTreeView* tree = page.detailGrid();
        const QAbstractItemModel& dm = *tree->model();
        QCOMPARE(dm.rowCount(), 3);
        for (int r = 0; r < dm.rowCount(); ++r)
            QVERIFY(tree->isExpanded(dm.index(r, 0)));
        QCOMPARE(tree->header()->count(), 7);
        const QList<int> detailWidths{109, 191, 124, 135, 117, 115, 110};
        for (int c = 0; c < detailWidths.size(); ++c)
            QVERIFY(tree->columnWidth(c) >= detailWidths[c]);
        // A new result is expanded again, also after the user closed a group.
        tree->collapse(dm.index(1, 0));
        page.showDetail(detailRows());
        QVERIFY(tree->isExpanded(dm.index(1, 0)));

        page.groupBy()->setCurrentIndex(0);
        QCOMPARE(dm.rowCount(), 5);
        page.groupBy()->setCurrentIndex(2);
        QCOMPARE(page.detailModel()->groupColumn(), 1);
        QCOMPARE(dm.rowCount(), 5);
        QVERIFY(tree->isExpanded(dm.index(0, 0)));

        tabs->setCurrentIndex(1);
        QVERIFY(page.detailSelected());
        page.showSummary({});
        QCOMPARE(page.barChart()->bars().size(), 0);
    }

    void inMemoryPage()
    {
        MemTable table(QStringLiteral("GraphMemTbl"), SampleSchema::columns());
        table.open();
        InMemoryDataPage page(&table);
        QToolButton* save = page.findChild<QToolButton*>("btnExportTxt");
        QToolButton* execute = page.findChild<QToolButton*>("btnRefresh");
        QLabel* count = page.findChild<QLabel*>("lblRecordCount");
        BandedGrid* grid = page.findChild<BandedGrid*>("DBGridActiveData");
        QVERIFY(save && execute && count && grid);
        QCOMPARE(save->text(), QStringLiteral("Save grid view"));
        QCOMPARE(save->toolTip(), QStringLiteral("Save grid view"));
        QCOMPARE(execute->text(), QStringLiteral("Execute"));
        QCOMPARE(execute->toolTip(), QStringLiteral("Refresh in-memory data"));
        QCOMPARE(count->text(), QStringLiteral("In-memory Rows:"));
        page.setRecordCount(120);
        QCOMPARE(count->text(), QStringLiteral("In-memory Rows: 120"));

        // Display updates off: appends do not reach the grid until "Execute".
        table.setDisplayUpdatesEnabled(false);
        for (int k = 0; k < 3; ++k)
            table.appendPlaceholder(
                {{SampleSchema::SQLInstance, QStringLiteral("SRV\\A")},
                 {SampleSchema::CollectionTime, QDateTime(QDate(2024, 5, 14), QTime(14, 0, k))}});
        QCOMPARE(grid->model()->rowCount(), 0);
        QTest::mouseClick(execute, Qt::LeftButton);
        QCOMPARE(grid->model()->rowCount(), 3);
        QVERIFY(!table.displayUpdatesEnabled());
        QCOMPARE(grid->model()->columnCount(), SampleSchema::ColumnCount);
        QCOMPARE(grid->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("SQLCPUUsage"));

        // Widths survive the refresh's reset.
        const QTableView* view = grid->view();
        const int standard = view->horizontalHeader()->defaultSectionSize();
        QCOMPARE(view->columnWidth(0), 130);
        QCOMPARE(view->columnWidth(1), 146);
        QCOMPARE(view->columnWidth(2), standard);
        QCOMPARE(view->columnWidth(SampleSchema::indexOf(u"MBSecRead")), standard);
        QCOMPARE(view->columnWidth(3), 64);
        QCOMPARE(view->columnWidth(SampleSchema::ColumnCount - 1), 64);
        // The time shows its seconds.
        const auto* delegate = qobject_cast<QStyledItemDelegate*>(view->itemDelegate());
        QVERIFY(delegate);
        const QString shown = delegate->displayText(grid->model()->index(2, 1).data(), QLocale());
        QVERIFY2(shown.contains(QStringLiteral("2:00:02")), qPrintable(shown));

        QSignalSpy exported(&page, &InMemoryDataPage::exportRequested);
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(exported.count(), 1);
    }
};

QTEST_MAIN(TestLiveGrids)
#include "tst_livegrids.moc"
