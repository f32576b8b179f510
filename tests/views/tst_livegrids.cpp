/*
 * Drives the live-data widgets through their models and views: the current-values property grid,
 * the grouped wait-detail model and page, the wait bar chart, and the in-memory data page over a
 * MemTable. Each test builds a widget or model and feeds it data through its public calls
 * (showRecord, setRows, showSummary, showDetail or table appends). It then reads back captions,
 * formatted text, expansion, sort order and pixel geometry. Most checks go through the item models
 * with the two helpers below, which match captions in column 0. Layout checks first show the
 * widget and wait until it is exposed, since widths, scrollbars and plot areas are only settled on
 * screen.
 */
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
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace {

// Searches depth first for a row whose column-0 text equals the caption, testing each row before
// its children, so a category is matched before anything nested under it; returns an invalid index
// when nothing matches.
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

// Lists only the direct children's column-0 text under parent, without descending, so the order of
// one level can be compared as a whole.
QStringList captions(const QAbstractItemModel& model, const QModelIndex& parent)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(parent); ++r)
        out << model.index(r, 0, parent).data().toString();
    return out;
}

// Five wait-type rows whose values follow the field order given here: two text fields, then five
// figures. Lock appears three times with distinct figures, so grouping can be checked for both
// group counts and the order kept within a group. The Recent Wait Time values 1425, 356, 712, 237
// and 475 all differ, which makes any sort on that column unambiguous.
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

// Qt Test runs each private slot as a test function and calls init before each one; a slot ending
// in _data supplies the rows for the slot of the same name.
class TestLiveGrids final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Pins the default locale before every test so expected strings such as "1,500" and "12.50"
    // hold; currentValuesFormats switches it per row, and this reset keeps that from leaking into
    // later tests.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void currentValuesLayout()
    {
        CurrentValuesGrid grid;
        PropertyGridModel& model = *grid.model();
        // The tester checks the model's index, parent and row-count consistency while it lives and
        // reports any break as a Qt Test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(grid.grid()->objectName(), QStringLiteral("cxDBVerticalGrid1"));
        QCOMPARE(captions(model, {}),
                 QStringList({"Collection Time", "At a Glance", "I/O and Memory", "Page and Lock",
                              "tempdb and others", "Parameterization", "Cache Hit Ratio and Others",
                              "Database Mirroring", "AlwaysOn"}));
        // Child counts for the nine categories in order; Collection Time has none because it is a
        // value row itself. The counts sum to 68, and starting shown at 1 counts the Collection
        // Time row, giving 69. Adding the signal-wait row nested under SQL CPU makes 70, which
        // must equal ColumnCount - 1, so the schema has 71 columns.
        const QList<int> sizes{0, 10, 11, 11, 8, 5, 11, 7, 5};
        int shown = 1;
        for (int c = 0; c < sizes.size(); ++c) {
            QCOMPARE(model.rowCount(model.index(c, 0)), sizes[c]);
            shown += sizes[c];
        }
        // Every column but SQLInstance, the signal wait being the child of SQL CPU.
        QCOMPARE(shown + 1, SampleSchema::ColumnCount - 1);
        // Collection Time is a top-level field row rather than a category, so fieldOf maps it
        // straight back to its column name.
        QCOMPARE(model.fieldOf(model.index(0, 0)), QStringLiteral("collection_time"));

        // "label" rows show the field's display label.
        const QModelIndex glance = model.index(1, 0);
        // SQL CPU is the first row of At a Glance and has a child of its own: a field row nested
        // under another field row rather than under a category.
        const QModelIndex cpu = model.index(0, 0, glance);
        QCOMPARE(cpu.data().toString(), QStringLiteral("SQL CPU (%)"));
        QCOMPARE(model.rowCount(cpu), 1);
        QCOMPARE(model.index(0, 0, cpu).data().toString(), QStringLiteral("Signal Wait (%)"));
        QCOMPARE(model.fieldOf(model.index(0, 0, cpu)), QStringLiteral("pctSignalWait"));
        // Rows 4 to 6 of the fifth category, tempdb and others, pin the order of its tempdb
        // entries.
        QCOMPARE(captions(model, model.index(4, 0)).mid(4, 3),
                 QStringList({"tempdb I/O Response (ms)", "tempdb I/O MB/Sec", "Active Temp Tables (#)"}));
        QVERIFY(findRow(model, "Sessions Running (#)").isValid());
        QVERIFY(findRow(model, "Object Plan CacheHit Ratio").isValid());
        QVERIFY(findRow(model, "Flow Control Time (ms/sec)").isValid());

        // Header width and expansion are read only after qWaitForWindowExposed, once the grid has
        // real geometry.
        grid.resize(250, 700);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        PropertyGrid& view = *grid.grid();
        // The caption header is expected at 161 pixels for this 250-wide pane.
        QCOMPARE(view.headerWidth(), 161);
        // At a Glance and I/O and Memory open by default, while SQL CPU's child and every category
        // from Page and Lock on stay closed.
        QVERIFY(view.isExpanded(glance));
        QVERIFY(view.isExpanded(model.index(2, 0)));
        QVERIFY(!view.isExpanded(cpu));
        for (int c = 3; c < sizes.size(); ++c)
            QVERIFY(!view.isExpanded(model.index(c, 0)));
        // Category rows report a bold font through FontRole.
        QVERIFY(model.index(1, 0).data(Qt::FontRole).value<QFont>().bold());
        // Categories run across both columns: their captions are never cut at the first.
        for (int c = 1; c < sizes.size(); ++c)
            QVERIFY(view.isFirstColumnSpanned(c, {}));
        // Tooltips carry the captions, not the field names.
        const QModelIndex life = findRow(model, "Page Life Expectancy (min)");
        QCOMPARE(life.data(Qt::ToolTipRole).toString(), QStringLiteral("Page Life Expectancy (min)"));
    }

    // The values keep the room they need, with or without a scrollbar; the captions take
    // the rest and wrap rather than being cut; a wide pane shows every caption on one line.
    void currentValuesFitThePane_data()
    {
        // Each row gives the pane size and whether every category is opened. At 250 x 1000 with
        // only the default categories open, the tree fits without a vertical scrollbar; opening
        // all of them at height 500 brings one in.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("allOpen");
        QTest::newRow("pane, as it opens") << 250 << 1000 << false;
        QTest::newRow("pane, scrollbar shown") << 250 << 500 << true;
        QTest::newRow("wide pane") << 420 << 500 << true;
    }
    void currentValuesFitThePane()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, allOpen);
        CurrentValuesGrid grid;
        QStringList fields;
        QVariantList values;
        // Fills every schema column, a date-time for DateTime fields and a seven-digit integer for
        // the rest, so every value cell has text to lay out.
        for (const SchemaColumn& c : SampleSchema::columns()) {
            fields << c.columnName();
            values << (c.kind == FieldKind::DateTime
                           ? QVariant(QDateTime(QDate(2024, 5, 14), QTime(22, 58, 58)))
                           : QVariant(1234567LL));
        }
        grid.showRecord(fields, values);
        grid.resize(width, height);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        PropertyGrid& view = *grid.grid();
        if (allOpen)
            view.expandAll();
        // QTRY_ polls the event loop until the relayout after the resize and expandAll has run.
        QTRY_COMPARE(view.verticalScrollBar()->isVisible(), allOpen);
        // The two columns share the viewport exactly, and the values column never goes below
        // valuesWidth, so a horizontal scroll maximum of 0 means nothing is pushed off to the
        // side.
        QTRY_COMPARE(view.columnWidth(0) + view.columnWidth(1), view.viewport()->width());
        QVERIFY(view.columnWidth(1) >= view.valuesWidth());
        QCOMPARE(view.horizontalScrollBar()->maximum(), 0);
        // Checks the cell rectangle as well as the column width, using the top-level Collection
        // Time value.
        const QModelIndex time = findRow(*grid.model(), "Collection Time").siblingAtColumn(1);
        QVERIFY(view.visualRect(time).width() >= view.valuesWidth());
        // When the caption column already reaches captionsWidth, every caption fits on one line
        // and there is nothing to wrap; the assertion after it requires that only the 250-wide
        // rows get past this point.
        if (view.columnWidth(0) >= view.captionsWidth())
            return;
        QVERIFY(width < 400);
        // A caption too long for its column takes a second line instead of an ellipsis.
        const QModelIndex life = findRow(*grid.model(), "Page compression attempts/Sec");
        const QModelIndex shortOne = findRow(*grid.model(), "Full Scans/Sec");
        // The long caption's category is opened before rectangles are compared; "Full Scans/Sec"
        // serves as the one-line reference height.
        view.expand(life.parent());
        QTRY_VERIFY(view.visualRect(life).height() > view.visualRect(shortOne).height());
    }

    // The caption column widens and narrows when the user drags the line between the
    // columns; a double-click on it fits the captions again.
    void captionColumnFollowsTheUser()
    {
        CurrentValuesGrid grid;
        grid.resize(300, 500);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        PropertyGrid& view = *grid.grid();
        // The width the grid picked itself; a userHeaderWidth of -1 shows that no user width is
        // set yet.
        const int fitted = view.columnWidth(0);
        QCOMPARE(view.userHeaderWidth(), -1);
        // The press lands on the boundary between the columns, at x = fitted in the first row's
        // vertical centre.
        const int y = view.visualRect(grid.model()->index(0, 0)).center().y();
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(fitted, y));
        // Built by hand so that the move reports the left button as held; the 40-pixel drag is
        // expected to put the boundary at fitted + 40.
        QMouseEvent move(QEvent::MouseMove, QPointF(fitted + 40, y),
                         view.viewport()->mapToGlobal(QPointF(fitted + 40, y)), Qt::NoButton, Qt::LeftButton,
                         {});
        QCoreApplication::sendEvent(view.viewport(), &move);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(fitted + 40, y));
        QCOMPARE(view.columnWidth(0), fitted + 40);
        QCOMPARE(view.userHeaderWidth(), fitted + 40);
        // Values keep their room: the grid scrolls sideways instead.
        QVERIFY(view.columnWidth(1) >= view.valuesWidth());
        // A double-click on the same boundary sets the user width back to -1 and restores the
        // fitted width.
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, QPoint(fitted + 40, y));
        QCOMPARE(view.userHeaderWidth(), -1);
        QCOMPARE(view.columnWidth(0), fitted);
    }

    void currentValuesFormats_data()
    {
        // Per locale, the expected text for an integer with group separators, a two-decimal
        // percentage, a two-decimal kilobyte figure and a figure without a display format.
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("batches");
        QTest::addColumn<QString>("cpu");
        QTest::addColumn<QString>("memory");
        QTest::addColumn<QString>("life");
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "1,234,567"
                               << "12.50"
                               << "1,234.00"
                               << "3683";
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << "1.234.567"
                               << "12,50"
                               << "1.234,00"
                               << "3683";
    }
    // Each value in its field's display format, with the locale's separators.
    void currentValuesFormats()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, batches);
        QFETCH(QString, cpu);
        QFETCH(QString, memory);
        QFETCH(QString, life);
        QLocale::setDefault(locale);
        CurrentValuesGrid grid;
        const QAbstractItemModel& model = *grid.model();
        // Before any record is shown, the value column is empty.
        QCOMPARE(findRow(model, "Batch Requests/Sec").siblingAtColumn(1).data().toString(), QString());
        // Fields and values pair up by position; SQLInstance is passed even though no caption row
        // shows it.
        grid.showRecord(
            {"SQLInstance", "collection_time", "SQLCPUUsage", "BatchRequestsPerSec", "LockMemoryKB",
             "PageLifeExpectancy"},
            {"SRV\\A", QDateTime(QDate(2024, 5, 14), QTime(21, 5, 9)), 12.5, 1234567LL, 1234LL, 3683.0});
        QCOMPARE(findRow(model, "Batch Requests/Sec").siblingAtColumn(1).data().toString(), batches);
        QCOMPARE(findRow(model, "SQL CPU (%)").siblingAtColumn(1).data().toString(), cpu);
        QCOMPARE(findRow(model, "Lock Memory (kb)").siblingAtColumn(1).data().toString(), memory);
        // A field without a display format has none here either: no group separator.
        QCOMPARE(findRow(model, "Page Life Expectancy (min)").siblingAtColumn(1).data().toString(), life);
        // The time 21:05:09 must read 09:05:09 in both locales, so it uses a fixed 12-hour pattern
        // with a leading zero.
        QVERIFY(
            findRow(model, "Collection Time").siblingAtColumn(1).data().toString().startsWith("09:05:09"));
        // Value cells are bold, like the category captions.
        QVERIFY(
            findRow(model, "Batch Requests/Sec").siblingAtColumn(1).data(Qt::FontRole).value<QFont>().bold());
        // clearRecord blanks the values but keeps the rows, since findRow still finds the caption
        // afterwards.
        grid.clearRecord();
        QCOMPARE(findRow(model, "Batch Requests/Sec").siblingAtColumn(1).data().toString(), QString());
    }

    void groupedModel()
    {
        GroupedGridModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Columns are set first and supply the captions and formats; setRows then fills five flat
        // rows without children.
        model.setColumns(WaitDetailPage::detailColumns());
        model.setRows(detailRows());
        QCOMPARE(model.rowCount(), 5);
        QVERIFY(!model.hasChildren(model.index(0, 0)));

        // Grouping by column 0 turns the five rows into three group rows, each caption naming the
        // field, the value and its row count: Lock holds 3 and the others 1.
        model.setGroupColumn(0);
        // Groups in ascending order, rows in their original order within a group.
        QCOMPARE(captions(model, {}), QStringList({"Wait Category: Buffer I/O (1)", "Wait Category: Lock (3)",
                                                   "Wait Category: Logging (1)"}));
        const QModelIndex lock = model.index(1, 0);
        QVERIFY(model.isGroup(lock));
        // EditRole on a group row gives the bare group value without the caption decoration.
        QCOMPARE(lock.data(Qt::EditRole).toString(), QStringLiteral("Lock"));
        QCOMPARE(model.rowCount(lock), 3);
        QStringList types;
        for (int r = 0; r < 3; ++r)
            types << model.index(r, 1, lock).data().toString();
        QCOMPARE(types, QStringList({"LCK_M_X", "LCK_M_S", "LCK_M_U"}));
        // Data rows keep their own columns under the group, with the group as parent. 1500 and
        // 148500000 gain separators, while 1.5 in column 4 keeps one decimal.
        const QModelIndex first = model.index(0, 2, lock);
        QVERIFY(!model.isGroup(first));
        QCOMPARE(first.parent(), lock);
        QCOMPARE(first.data().toString(), QStringLiteral("1,500"));
        QCOMPARE(model.index(0, 4, lock).data().toString(), QStringLiteral("1.5"));
        QCOMPARE(model.index(0, 5, lock).data().toString(), QStringLiteral("148,500,000"));
        QCOMPARE(model.index(0, 5, lock).data(Qt::EditRole).toLongLong(), 148500000LL);
        // The header caption differs from the field name, Cumulative Wait Time, that it comes
        // from.
        QCOMPARE(model.headerData(5, Qt::Horizontal).toString(), QStringLiteral("Cumulative Wait (sec)"));
        QVERIFY(lock.data(Qt::FontRole).value<QFont>().bold());
        // A group row holds data only in column 0, so its other cells are empty.
        QVERIFY(!model.index(1, 2).data().isValid());

        // Grouping by a number orders by value; a missing value forms the first group.
        GridRows rows = detailRows();
        // An extra Lock row with every figure missing shows where null values land when grouping
        // and sorting.
        rows.rows.append({"Lock", "LCK_M_IX", QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
        model.setRows(rows);
        // Grouping by Wait Time gives six groups, because the five figures and the null all
        // differ. The null comes first, then 250, 375, 500, 750 and 1500, so 1500 sits at row 5.
        model.setGroupColumn(2);
        QCOMPARE(model.rowCount(), 6);
        QCOMPARE(model.index(0, 0).data(Qt::EditRole), QVariant());
        QCOMPARE(model.index(1, 0).data(Qt::EditRole).toLongLong(), 250LL);
        QCOMPARE(model.index(5, 0).data(Qt::EditRole).toLongLong(), 1500LL);

        // -1 turns grouping off and leaves six flat rows.
        model.setGroupColumn(-1);
        QCOMPARE(model.rowCount(), 6);
        // Sorted by a figure, the missing value first going up and last going down.
        model.sort(3, Qt::AscendingOrder);
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("LCK_M_IX"));
        QCOMPARE(model.index(5, 1).data().toString(), QStringLiteral("LCK_M_X"));
        model.sort(3, Qt::DescendingOrder);
        QCOMPARE(captions(model, {}).size(), 6);
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("LCK_M_X"));
        QCOMPARE(model.index(5, 1).data().toString(), QStringLiteral("LCK_M_IX"));
        // Grouped by the sorted column, the groups follow the sort.
        model.setGroupColumn(0);
        model.sort(0, Qt::DescendingOrder);
        QCOMPARE(model.index(0, 0).data(Qt::EditRole).toString(), QStringLiteral("Logging"));
        // sort(-1) drops the sort, and after ungrouping the rows are back in setRows order:
        // LCK_M_X, then PAGEIOLATCH_SH.
        model.sort(-1);
        model.setGroupColumn(-1);
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("LCK_M_X"));
        QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("PAGEIOLATCH_SH"));
        // An out-of-range group column is not kept: groupColumn reads -1 afterwards.
        model.setGroupColumn(99);
        QCOMPARE(model.groupColumn(), -1);
        // clear empties the model even while it is grouped.
        model.setGroupColumn(0);
        model.clear();
        QCOMPARE(model.rowCount(), 0);
    }

    void waitDetailPage()
    {
        WaitDetailPage page;
        // Shown at 950 x 700, the width that the column-fit check further down is measured
        // against.
        page.resize(950, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The lookups rely on these exact object names, so findChild can reach the tab widget, its
        // pages and both grids.
        QCOMPARE(page.barChart()->objectName(), QStringLiteral("DBChart1"));
        QTabWidget* tabs = page.findChild<QTabWidget*>("cxPageControlWait");
        QVERIFY(tabs);
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Wait Stats Summary"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Wait Stats Detail"));
        QCOMPARE(tabs->widget(0)->objectName(), QStringLiteral("tbWaitStatsSummary"));
        QCOMPARE(tabs->widget(1)->objectName(), QStringLiteral("tbWaitStatsDetail"));
        // The summary tab is current when the page opens.
        QVERIFY(page.summarySelected());
        QVERIFY(!page.detailSelected());
        // The bar chart's height is 217 pixels, the same height barMarksStayOverTheirBars gives
        // its chart.
        QCOMPARE(page.barChart()->height(), 217);
        QVERIFY(page.findChild<BandedGrid*>("cxGridWaitCat"));
        QVERIFY(page.findChild<QTreeView*>("cxGridWaitDetail"));

        // Summary: the grid and the bars, in row order, with the captions and formats.
        GridRows summary;
        // Summary rows start with collection_time, but the headers checked below leave it out. The
        // grid therefore shows six columns from Wait Category on, and its column indexes are one
        // less than the row field positions.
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
        // Row 2, column 1 is Buffer I/O's wait time of 1234, shown with a separator; columns 3 and
        // 4 follow the same formats as in the grouped model.
        QCOMPARE(sm.index(2, 1).data().toString(), QStringLiteral("1,234"));
        QCOMPARE(sm.index(0, 3).data().toString(), QStringLiteral("2.5"));
        QCOMPARE(sm.index(0, 4).data().toString(), QStringLiteral("9,000,000"));
        // Minimum widths for the six summary columns; a column may be wider but not narrower.
        const QList<int> widths{210, 127, 139, 135, 123, 115};
        for (int c = 0; c < widths.size(); ++c)
            QVERIFY(page.summaryGrid()->view()->columnWidth(c) >= widths[c]);
        // One bar per summary row, in row order, including Backup at 0; each bar's value is the
        // Wait Time field.
        const QList<WaitBarChart::Bar>& bars = page.barChart()->bars();
        QCOMPARE(bars.size(), 3);
        QCOMPARE(bars[0].label, QStringLiteral("Lock"));
        QCOMPARE(bars[2].value, 1234.0);
        // Each mark shows the category, with its formatted value on a second line.
        QCOMPARE(page.barChart()->markText(2), QStringLiteral("Buffer I/O\n1,234"));
        QVERIFY(WaitBarChart::barColour(0) != WaitBarChart::barColour(1));
        QVERIFY(page.barChart()->chart()->title().isEmpty());
        QVERIFY(!page.barChart()->chart()->legend()->isVisible());

        // Detail: a list of the wait types, the highest recent wait time first.
        GridRows details = detailRows();
        // A sixth row in a fourth category, with a long wait-type name and the smallest recent
        // wait time, to test both the sort and the column widths.
        details.rows.append({"Memory", "RESOURCE_SEMAPHORE_QUERY_COMPILE", 90LL, 88LL, 0.1, 9000000LL, 0LL});
        page.showDetail(details);
        QTreeView* tree = page.detailGrid();
        const QAbstractItemModel& dm = *tree->model();
        // Reads the text of one column at one level of the detail tree.
        auto column = [&dm](int c, const QModelIndex& parent = {}) {
            QStringList out;
            for (int r = 0; r < dm.rowCount(parent); ++r)
                out << dm.index(r, c, parent).data().toString();
            return out;
        };
        // Group-by choice 0 is a flat list, sorted by column 3 descending: 1425, 712, 475, 356,
        // 237, 88.
        QCOMPARE(page.groupBy()->currentIndex(), 0);
        QCOMPARE(column(1), QStringList({"LCK_M_X", "LCK_M_S", "LCK_M_U", "PAGEIOLATCH_SH", "WRITELOG",
                                         "RESOURCE_SEMAPHORE_QUERY_COMPILE"}));
        QCOMPARE(tree->header()->sortIndicatorSection(), 3);
        QCOMPARE(tree->header()->sortIndicatorOrder(), Qt::DescendingOrder);
        // A click on a header sorts by it, and the sort lasts across new results.
        QHeaderView* header = tree->header();
        // Clicks ten pixels into the Wait Type section, which sorts the rows by name in ascending
        // order.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
        QCOMPARE(column(1), QStringList({"LCK_M_S", "LCK_M_U", "LCK_M_X", "PAGEIOLATCH_SH",
                                         "RESOURCE_SEMAPHORE_QUERY_COMPILE", "WRITELOG"}));
        // Showing the same rows again keeps the sort by Wait Type, so LCK_M_S stays first.
        page.showDetail(details);
        QCOMPARE(column(1).first(), QStringLiteral("LCK_M_S"));
        // Restores the sort by Recent Wait Time, descending, for the rest of the test.
        tree->sortByColumn(3, Qt::DescendingOrder);

        // Nothing is cut: each column is as wide as its longest text, and all seven fit the
        // page at the window's default size.
        QCOMPARE(header->count(), 7);
        // Each cell's text plus 6 pixels must fit its column. The seven widths together must also
        // fit within 950, less the vertical scrollbar's width and 4 more pixels.
        int total = 0;
        for (int c = 0; c < header->count(); ++c) {
            for (const QString& text : column(c))
                QVERIFY2(tree->fontMetrics().horizontalAdvance(text) + 6 <= tree->columnWidth(c),
                         qPrintable(text));
            total += tree->columnWidth(c);
        }
        QVERIFY2(total <= 950 - tree->verticalScrollBar()->sizeHint().width() - 4,
                 qPrintable(QString::number(total)));

        // Grouped by category: every group open, the rows in the same order within it.
        page.groupBy()->setCurrentIndex(1);
        // Choice 1 groups by category into Buffer I/O, Lock, Logging and Memory, so Lock is group
        // 1 and keeps the descending recent-wait order inside it.
        QCOMPARE(dm.rowCount(), 4);
        for (int r = 0; r < dm.rowCount(); ++r)
            QVERIFY(tree->isExpanded(dm.index(r, 0)));
        QCOMPARE(column(1, dm.index(1, 0)), QStringList({"LCK_M_X", "LCK_M_S", "LCK_M_U"}));
        // A new result is expanded again, also after the user closed a group.
        tree->collapse(dm.index(1, 0));
        page.showDetail(details);
        QVERIFY(tree->isExpanded(dm.index(1, 0)));

        // Back to the flat list of six. Choice 2 then groups by Wait Type, column 1, and since
        // every type is unique this gives six groups of one row each.
        page.groupBy()->setCurrentIndex(0);
        QCOMPARE(dm.rowCount(), 6);
        page.groupBy()->setCurrentIndex(2);
        QCOMPARE(page.detailModel()->groupColumn(), 1);
        QCOMPARE(dm.rowCount(), 6);
        QVERIFY(tree->isExpanded(dm.index(0, 0)));

        // Switching to the detail tab is reflected by detailSelected, and an empty summary clears
        // the bars.
        tabs->setCurrentIndex(1);
        QVERIFY(page.detailSelected());
        page.showSummary({});
        QCOMPARE(page.barChart()->bars().size(), 0);
    }

    // Each bar's mark stays over its own bar and inside the chart: across while the words
    // fit the bars' slots, upright when the chart is too narrow for them.
    void barMarksStayOverTheirBars_data()
    {
        // Chart widths at which the marks lie across the bars or stand upright.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("upright");
        QTest::newRow("wide") << 1300 << false;
        QTest::newRow("narrow, as in an 800 x 600 window") << 540 << true;
    }
    void barMarksStayOverTheirBars()
    {
        QFETCH(int, width);
        QFETCH(bool, upright);
        WaitBarChart chart;
        chart.resize(width, 217);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        QList<WaitBarChart::Bar> bars;
        // Sixteen categories with values (i * 37) % 120, that is 0, 37, 74, 111, 28 and so on, so
        // bar heights vary and no value exceeds 119.
        const char* categories[] = {"Backup",           "Buffer I/O", "Buffer Latch", "Compilation",
                                    "Full Text Search", "Idle",       "Latch",        "Lock",
                                    "Logging",          "Memory",     "Network I/O",  "Other",
                                    "Parallelism",      "SQLCLR",     "Transaction",  "User Waits"};
        int i = 0;
        for (const char* c : categories)
            bars.append({QString::fromLatin1(c), double((i++ * 37) % 120)});
        chart.setBars(bars);
        // The plot area is laid out only after the chart handles its resize, so the test waits
        // until it has a width.
        QTRY_VERIFY(chart.chart()->plotArea().width() > 0);
        QCOMPARE(chart.marksUpright(), upright);
        const QRectF plot = chart.chart()->plotArea();
        // Each bar owns a slot of one sixteenth of the plot width. A plot 1200 wide gives 75-pixel
        // slots, so mark 3 must lie between left + 224 and left + 301, allowing one pixel on each
        // side.
        const double slot = plot.width() / double(bars.size());
        const QList<QRectF> marks = chart.markRects();
        QCOMPARE(marks.size(), bars.size());
        for (int b = 0; b < marks.size(); ++b) {
            // Every mark must also stay inside the chart widget's own rectangle.
            QVERIFY(QRectF(0, 0, chart.width(), chart.height()).contains(marks[b]));
            QVERIFY2(marks[b].left() >= plot.left() + slot * b - 1 &&
                         marks[b].right() <= plot.left() + slot * (b + 1) + 1,
                     qPrintable(bars[b].label));
        }
    }

    void inMemoryPage()
    {
        // The table is opened before the page is built on it.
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
        // setRecordCount appends the count to the label text after a space.
        page.setRecordCount(120);
        QCOMPARE(count->text(), QStringLiteral("In-memory Rows: 120"));

        // Display updates off: appends do not reach the grid until "Execute".
        table.setDisplayUpdatesEnabled(false);
        // Three rows with only instance and time set, one second apart.
        for (int k = 0; k < 3; ++k)
            table.appendPlaceholder(
                {{SampleSchema::SQLInstance, QStringLiteral("SRV\\A")},
                 {SampleSchema::CollectionTime, QDateTime(QDate(2024, 5, 14), QTime(14, 0, k))}});
        QCOMPARE(grid->model()->rowCount(), 0);
        // Execute pulls the three rows into the grid but leaves display updates off.
        QTest::mouseClick(execute, Qt::LeftButton);
        QCOMPARE(grid->model()->rowCount(), 3);
        QVERIFY(!table.displayUpdatesEnabled());
        // The grid shows every schema column under its raw column name; column 2 is SQLCPUUsage.
        QCOMPARE(grid->model()->columnCount(), SampleSchema::ColumnCount);
        QCOMPARE(grid->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("SQLCPUUsage"));

        // Widths survive the refresh's reset.
        const QTableView* view = grid->view();
        // Widths expected after the refresh's reset: 130 and 146 for the first two columns, the
        // header's default for SQLCPUUsage and MBSecRead, and 64 for column 3 and the last column.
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

        // Each click on Save emits exportRequested once.
        QSignalSpy exported(&page, &InMemoryDataPage::exportRequested);
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(exported.count(), 1);
    }
};

// QTEST_MAIN supplies a main that creates the application and runs every test slot; the moc
// include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestLiveGrids)
#include "tst_livegrids.moc"
