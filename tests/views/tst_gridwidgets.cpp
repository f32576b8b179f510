/*
 * Exercises the shared grid widgets directly: DisplayFormat's patterns, GridModel binding columns
 * to row fields by name, and BandedGrid's sorting, footers, fixed first band, column widths,
 * tooltips, header menu, filter and copy. It also covers PropertyGrid and its model, with category
 * rows, memo rows and records. Small helpers build the models: four sessions, a nine-column grid
 * whose first band is too wide, and a proxy that adds one tooltip. initTestCase sets US English as
 * the default locale once, so every expected text with group separators, AM/PM or month names
 * holds on any machine. g_warnings is filled only while keepWarnings is installed around a single
 * key press.
 */
#include "views/bandedgrid.h"
#include "views/displayformat.h"
#include "views/gridmodel.h"
#include "views/headerstrip.h"
#include "views/propertygrid.h"
#include "views/propertygridmodel.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIdentityProxyModel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolTip>

namespace {

// Global because a Qt message handler is a plain function and cannot capture state; the copy test
// clears it before installing the handler.
QStringList g_warnings;
// Keeps the text of every message above debug and info, so a test can require that an action logs
// no warning at all.
void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings.append(text);
}

// Sessions as a grid lists them: an id, a name and a state.
GridModel* sessionModel(QObject* parent)
{
    // The model is owned by the given parent. Its rows give the filter test its cases: two logins
    // that match one search in different letter case, two ids containing 6 (60 and 61), a tab
    // inside a login value, and two of the four sessions in the "running" state.
    auto* model = new GridModel(parent);
    // Each column is field, caption, format and width; a width of 0 means no width is given.
    model->setColumns({{"id", "Session", {}, 0}, {"login", "Login", {}, 0}, {"state", "State", {}, 0}});
    model->setRows({{"id", "login", "state"},
                    {{51, "TOLVANE\\monitor", "running"},
                     {53, "anna", "sleeping"},
                     {60, "web\tapp", "suspended"},
                     {61, "ANNA.B", "running"}}});
    return model;
}

// A model's own tooltip on one cell, as the blocking page marks a chain's head.
class TipModel final : public QIdentityProxyModel {
public:
    // Only cell (0,0) gets a tooltip; every other role and cell passes through to the source
    // unchanged.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::ToolTipRole && index.row() == 0 && index.column() == 0)
            return QStringLiteral("Session 51 heads a blocking chain");
        return QIdentityProxyModel::data(index, role);
    }
};

// Columns 0 to 2 form a first band far wider than the grid; 3 to 8 follow it.
GridModel* wideModel(QObject* parent)
{
    // Nine columns f0 to f8: the first three 320 wide, 960 together, the rest 150. Each of the
    // five rows holds r * 10 + c, so every cell is distinct; column 3, for example, holds 3, 13,
    // 23, 33 and 43.
    auto* model = new GridModel(parent);
    QList<GridColumn> columns;
    QStringList fields;
    for (int c = 0; c < 9; ++c) {
        fields << QStringLiteral("f%1").arg(c);
        columns.append({fields.last(), QStringLiteral("Col %1").arg(c), QString(), c < 3 ? 320 : 150});
    }
    QList<QVariantList> rows;
    for (int r = 0; r < 5; ++r) {
        QVariantList row;
        for (int c = 0; c < 9; ++c)
            row << r * 10 + c;
        rows << row;
    }
    model->setColumns(columns);
    // Rows carry their field names, so values reach columns by name, not by position.
    model->setRows({fields, rows});
    return model;
}

} // namespace

class TestGridWidgets final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before every other slot.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // "###,##0" groups thousands without decimals and "###,##0.00" keeps two, so -0.456 rounds to
    // -0.46 and keeps its sign. In the time patterns "nn" is minutes and "mmmmm" the month's full
    // name. A null value gives empty text whatever the pattern.
    void formats_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        const QDateTime evening(QDate(2014, 3, 7), QTime(21, 5, 9));
        QTest::newRow("rate") << QVariant(1234567LL) << "###,##0"
                              << "1,234,567";
        QTest::newRow("decimal") << QVariant(1234.5) << "###,##0.00"
                                 << "1,234.50";
        QTest::newRow("negative") << QVariant(-0.456) << "###,##0.00"
                                  << "-0.46";
        QTest::newRow("time") << QVariant(evening) << "hh:nn:ss AM/PM"
                              << "09:05:09 PM";
        QTest::newRow("status time") << QVariant(evening) << "dd mmmmm yyyy  hh:nn:ss AM/PM"
                                     << "07 March 2014  09:05:09 PM";
        QTest::newRow("null") << QVariant() << "###,##0"
                              << "";
        QTest::newRow("plain") << QVariant(QStringLiteral("SRV\\A")) << ""
                               << "SRV\\A";
        // Without a format a number shows without group separators, whatever its type.
        QTest::newRow("plain float") << QVariant(3683.0) << ""
                                     << "3683";
        QTest::newRow("plain integer") << QVariant(97516LL) << ""
                                       << "97516";
    }
    void formats()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(DisplayFormat::format(value, pattern), expected);
    }

    // Columns bind to row fields by name, whatever their order: "b" shows 2000 as 2,000 under its
    // "###,##0" format, a field the rows lack gives no value, and a column without a caption is
    // headed by its field. The tester checks every change the model signals.
    void modelBindsColumnsByName()
    {
        GridModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setColumns({{"b", "Bee", "###,##0", 80}, {"missing", "Gone", "", 0}, {"a", "", "", 0}});
        model.setRows({{"a", "b"}, {{1, 2000}, {3, QVariant()}}});
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Bee"));
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("a"));
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("2,000"));
        QCOMPARE(model.index(1, 0).data().toString(), QString());
        // "missing" is not among the row fields, so even its edit role is invalid.
        QVERIFY(!model.index(0, 1).data(Qt::EditRole).isValid());
        QCOMPARE(model.index(1, 2).data(Qt::EditRole).toInt(), 3);
        model.clear();
        QCOMPARE(model.rowCount(), 0);
    }

    // A header click sorts by the values, never by their formatted text: "1,000" after
    // "200", and 11 AM before 1 PM.
    void gridSortsByValueNotByText_data()
    {
        // The column to sort by, and the source rows in the order an ascending sort must show
        // them.
        QTest::addColumn<int>("column");
        QTest::addColumn<QList<int>>("ascending"); // source rows, first to last

        // Values 1000, 9 and 200 sort by value as rows 1, 2, 0, whereas by text "1,000" would come
        // before "200" and "9".
        QTest::newRow("grouped numbers") << 0 << QList<int>{1, 2, 0};
        // Times 13:00, 23:00 and 11:00 sort as rows 2, 0, 1, though as text "01:00:00 PM" would
        // come before "11:00:00 AM".
        QTest::newRow("twelve-hour times") << 1 << QList<int>{2, 0, 1};
        // Decimals -5.5, 100.25 and 20.0 sort as rows 0, 2, 1.
        QTest::newRow("decimals") << 2 << QList<int>{0, 2, 1};
    }

    // sourceRow maps each row the view shows back to its model row; a descending sort must then
    // put the last ascending row first.
    void gridSortsByValueNotByText()
    {
        QFETCH(int, column);
        QFETCH(QList<int>, ascending);

        GridModel model;
        model.setColumns(
            {{"n", "N", "###,##0", 80}, {"at", "At", "hh:nn:ss AM/PM", 120}, {"d", "D", "###,##0.00", 80}});
        const QDate day(2014, 3, 7);
        model.setRows({{"n", "at", "d"},
                       {{1000LL, QDateTime(day, QTime(13, 0)), -5.5},
                        {9LL, QDateTime(day, QTime(23, 0)), 100.25},
                        {200LL, QDateTime(day, QTime(11, 0)), 20.0}}});
        BandedGrid grid;
        grid.setModel(&model);
        grid.setSortingEnabled(true);
        grid.view()->sortByColumn(column, Qt::AscendingOrder);
        QAbstractItemModel* shown = grid.view()->model();
        QList<int> order;
        for (int row = 0; row < shown->rowCount(); ++row)
            order.append(grid.sourceRow(shown->index(row, 0)));
        QCOMPARE(order, ascending);
        grid.view()->sortByColumn(column, Qt::DescendingOrder);
        QCOMPARE(grid.sourceRow(shown->index(0, 0)), ascending.last());
    }

    // Nulls count toward Count but not into Sum or Average: 10 + 32 = 42, averaged over the two
    // values as 21.00, while Count reports all three rows. A column without a footer reads as
    // empty.
    void footerSummaries()
    {
        GridModel model;
        model.setRows({{"n"}, {{10}, {QVariant()}, {32}}});
        BandedGrid grid;
        grid.setModel(&model);
        grid.setFooters({{0, BandedGrid::Summary::Sum, "###,##0"}});
        QCOMPARE(grid.footerText(0), QStringLiteral("42"));
        grid.setFooters({{0, BandedGrid::Summary::Average, "###,##0.00"}});
        QCOMPARE(grid.footerText(0), QStringLiteral("21.00"));
        grid.setFooters({{0, BandedGrid::Summary::Count, ""}});
        QCOMPARE(grid.footerText(0), QStringLiteral("3"));
        QCOMPARE(grid.footerText(1), QString());
    }

    // A first band wider than the grid stays in place: its columns give up their width
    // beyond their captions, and what still does not fit scrolls while its leading
    // columns stay. Every other column can be scrolled out from under it.
    void wideFixedBandStaysFixed()
    {
        BandedGrid grid;
        GridModel* model = wideModel(&grid);
        grid.setModel(model);
        grid.setBands({{"Blocking & Information", 0, 3}, {"Other", 3, 6}});
        grid.setFirstBandFixed(true);
        grid.setColumnWidths({320, 320, 320, 150, 150, 150, 150, 150, 150});
        grid.resize(500, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QTableView* view = grid.view();
        // The fixed band is drawn by a second QTableView inside the main one, found as its first
        // child table.
        QTableView* frozen = view->findChildren<QTableView*>().value(0);
        QVERIFY(frozen);
        QTRY_VERIFY(frozen->isVisible());
        const int viewport = view->viewport()->width();
        // The fixed part takes at most two thirds of the viewport, leaving the rest for scrolling.
        QVERIFY(frozen->width() > 0 && frozen->width() <= viewport * 2 / 3);
        // Its columns gave up width to fit, never below their captions.
        for (int c = 0; c < 3; ++c) {
            QVERIFY(view->columnWidth(c) < 320);
            // Each is shrunk from 320, but never below the header's size hint, which fits its
            // caption.
            QVERIFY(view->columnWidth(c) >= view->horizontalHeader()->sectionSizeHint(c));
        }
        QScrollBar* bar = view->horizontalScrollBar();
        // For each later column, the scroll bar is stepped through its values until the column
        // lies wholly between the fixed part's right edge and the viewport's end.
        for (int c = 3; c < 9; ++c) {
            bool seen = false;
            for (int v = bar->minimum(); v <= bar->maximum() && !seen; ++v) {
                bar->setValue(v);
                const int x = view->columnViewportPosition(c);
                seen = x >= frozen->width() && x + view->columnWidth(c) <= viewport;
            }
            QVERIFY2(seen, qPrintable(QStringLiteral("column %1 never clear of the fixed band").arg(c)));
            QVERIFY(frozen->isVisible());
        }
        // The menu shows the ampersand of a band's caption as it is.
        std::unique_ptr<QMenu> menu(grid.createHeaderMenu());
        // QMenu reads a single & as a mnemonic marker, so the caption's ampersand is doubled to
        // show as written.
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Blocking && Information"));
    }

    // A footer sum scrolled in under the fixed band is not drawn over the fixed columns.
    void footersStayUnderTheirColumns()
    {
        BandedGrid grid;
        grid.setModel(wideModel(&grid));
        grid.setBands({{"Key", 0, 2}, {"Other", 2, 7}});
        grid.setFirstBandFixed(true);
        // The Key band's two columns are 80 each, 160 together, well under two thirds of the
        // viewport, so the fixed part keeps exactly 160.
        grid.setColumnWidths({80, 80, 80, 150, 150, 150, 150, 150, 150});
        // Column 3's sum is 3 + 13 + 23 + 33 + 43 = 115.
        grid.setFooters({{3, BandedGrid::Summary::Sum, "###,##0"}});
        grid.resize(600, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QTableView* view = grid.view();
        QTableView* frozen = view->findChildren<QTableView*>().value(0);
        QTRY_VERIFY(frozen && frozen->isVisible());
        QCOMPARE(frozen->width(), 160);
        // The filter bar, band captions, the table, the footer, top to bottom.
        auto* footer = dynamic_cast<HeaderStrip*>(grid.layout()->itemAt(3)->widget());
        QVERIFY(footer);
        QCOMPARE(footer->cells().value(0).text, grid.footerText(3));
        // Column 3 starts at 240: scrolled by 200 it lies from 40 to 190, partly under the band.
        view->horizontalScrollBar()->setValue(200);
        // Pixel positions below are measured from the viewport's left edge, mapped into grid
        // coordinates.
        const int left = view->viewport()->mapTo(&grid, QPoint(0, 0)).x();
        // Grabs the footer and counts dark pixels, gray below 100, between two x positions,
        // skipping two pixels at the top and bottom.
        auto inkBetween = [&](int from, int to) {
            const QImage strip = footer->grab().toImage();
            int ink = 0;
            for (int x = left + from; x < left + to; ++x)
                for (int y = 2; y < strip.height() - 2; ++y)
                    ink += qGray(strip.pixel(x, y)) < 100;
            return ink;
        };
        // From 2 to 158 lies under the fixed part, two pixels kept clear of each edge; no digit
        // may be drawn there, although the scrolled column starts at 40.
        QCOMPARE(inkBetween(2, 158), 0);
        // Between 162 and 190 the visible end of column 3 must show part of its sum.
        QVERIFY(inkBetween(162, 190) > 0);
    }

    // A band a little too wide gives up only what it must: it ends at two thirds of the
    // view, its columns still wider than their captions.
    void slightlyWideBandShrinksToFit()
    {
        BandedGrid grid;
        grid.setModel(wideModel(&grid));
        grid.setBands({{"First", 0, 3}, {"Other", 3, 6}});
        grid.setFirstBandFixed(true);
        // Three columns of 170 make 510.
        grid.setColumnWidths({170, 170, 170, 150, 150, 150, 150, 150, 150});
        grid.resize(700, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QTableView* view = grid.view();
        QTableView* frozen = view->findChildren<QTableView*>().value(0);
        QTRY_VERIFY(frozen && frozen->isVisible());
        // Two thirds of the viewport of a 700-wide grid is below 510, so the band must shrink.
        const int room = view->viewport()->width() * 2 / 3;
        QVERIFY(room < 510);
        // The band shrinks to within a tenth of that room, giving up no more than it needs.
        QVERIFY2(frozen->width() <= room && frozen->width() >= room * 9 / 10,
                 qPrintable(QString::number(frozen->width())));
        for (int c = 0; c < 3; ++c) {
            QVERIFY(view->columnWidth(c) > view->horizontalHeader()->sectionSizeHint(c));
            QVERIFY(view->columnWidth(c) < 170);
        }
        // With room again the columns have their widths back.
        grid.resize(1400, 300);
        // At 1400 wide the room exceeds 510, so the columns return to 170 and the fixed part to
        // 510; QTRY_ waits for the resize to be handled.
        QTRY_COMPARE(view->columnWidth(0), 170);
        QCOMPARE(view->columnWidth(2), 170);
        QCOMPARE(frozen->width(), 510);
    }

    // A column without a given width fits its caption and its values; one with a width
    // keeps it, and its header's tooltip holds the whole caption.
    void columnsFitCaptionsAndValues()
    {
        GridModel model;
        model.setColumns({{"wait", "Wait type", "", 0},
                          {"open", "Open Transactions (#)", "", 0},
                          {"text", "Batch Text", "", 60}});
        model.setRows({{"wait", "open", "text"}, {{"LAZYWRITER_SLEEP", 1, "SELECT 1 FROM somewhere far"}}});
        BandedGrid grid;
        grid.setModel(&model);
        // 0 leaves the first two columns to be fitted; 60 is kept as given.
        grid.setColumnWidths({0, 0, 60});
        grid.resize(600, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QTableView* view = grid.view();
        const QFontMetrics metrics(view->font());
        // Wider than its longest value, so the text fits with room to spare.
        QVERIFY(view->columnWidth(0) > metrics.horizontalAdvance(QStringLiteral("LAZYWRITER_SLEEP")));
        QVERIFY(view->columnWidth(1) >= view->horizontalHeader()->sectionSizeHint(1));
        QCOMPARE(view->columnWidth(2), 60);
        // A header tooltip holds the caption and then the field on its own line, so a narrow
        // column's whole caption can still be read.
        QCOMPARE(model.headerData(2, Qt::Horizontal, Qt::ToolTipRole).toString(),
                 QStringLiteral("Batch Text\ntext"));
        // Later rows widen a fitted column, never narrow it.
        model.setRows({{"wait", "open", "text"}, {{"REQUEST_FOR_DEADLOCK_SEARCH", 1, ""}}});
        // A longer value in new rows widens the fitted column.
        QVERIFY(view->columnWidth(0) >
                metrics.horizontalAdvance(QStringLiteral("REQUEST_FOR_DEADLOCK_SEARCH")));
        const int wide = view->columnWidth(0);
        model.setRows({{"wait", "open", "text"}, {{"X", 1, ""}}});
        // A shorter value afterwards keeps the earlier width.
        QCOMPARE(view->columnWidth(0), wide);
    }

    // The model's own tooltip shows over a cell whose text fits.
    void modelTooltipsShow()
    {
        GridModel model;
        model.setRows({{"blocking"}, {{51}, {52}}});
        TipModel tips;
        tips.setSourceModel(&model);
        BandedGrid grid;
        grid.setModel(&tips);
        grid.resize(300, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QTableView* view = grid.view();
        const QPoint at = view->visualRect(view->model()->index(0, 0)).center();
        // A synthetic help event at the cell's center, as a hovering mouse would send to the
        // viewport.
        QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &help);
        // QTRY_ polls because the tooltip appears only after the event is handled.
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("Session 51 heads a blocking chain"));
    }

    // A wide grid's header menu keeps each band's columns in a submenu of its own.
    void wideHeaderMenuHasABandPerSubmenu()
    {
        GridModel model;
        QList<GridColumn> columns;
        QStringList fields;
        for (int c = 0; c < 40; ++c) {
            fields << QStringLiteral("f%1").arg(c);
            columns.append({fields.last(), QStringLiteral("Column %1").arg(c), QString(), 0});
        }
        model.setColumns(columns);
        model.setRows({fields, {}});
        BandedGrid grid;
        grid.setModel(&model);
        // Four bands of ten columns; the first caption holds an ampersand.
        grid.setBands({{"Name & Path", 0, 10}, {"B", 10, 10}, {"C", 20, 10}, {"D", 30, 10}});
        std::unique_ptr<QMenu> menu(grid.createHeaderMenu());
        QCOMPARE(menu->actions().size(), 4);
        QMenu* first = menu->actions().first()->menu();
        QVERIFY(first);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Name && Path"));
        QCOMPARE(first->actions().size(), 12); // the band, a separator, its ten columns
        // Action 3 is the band's second column, after the band toggle, the separator and column 0,
        // so unchecking it hides column 1.
        first->actions().at(3)->setChecked(false);
        QVERIFY(grid.isColumnHidden(1));
        // Unchecking the band's own action hides all ten of its columns and leaves the next band
        // alone.
        first->actions().first()->setChecked(false);
        for (int c = 0; c < 10; ++c)
            QVERIFY(grid.isColumnHidden(c));
        QVERIFY(!grid.isColumnHidden(10));
        // Without bands, runs of twenty columns.
        grid.setBands({});
        menu.reset(grid.createHeaderMenu());
        // Without bands, forty columns split into two runs of twenty, each titled by its first and
        // last caption.
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("Column 20 \u2026 Column 39"));
        QCOMPARE(menu->actions().at(1)->menu()->actions().size(), 20);
    }

    // A memo shows all of its text as it wraps, its lines' tabs left out, and its row
    // takes a new height when the grid is resized.
    void propertyGridMemoFollowsItsWidth()
    {
        PropertyGridModel model;
        using Row = PropertyGridModel::Row;
        Row memo{"Server detail", "Version", "", true, {}};
        // lines gives the memo's least height in text lines.
        memo.lines = 4;
        model.setRows({Row{"About SQL Server", "", "", true, {memo}}});
        const QString banner = QStringLiteral(
            "Microsoft SQL Server 2022 (RTM) - 16.0.1000.6 (X64)\n\tOct  8 2022 05:58:25\n\tCopyright (C) "
            "2022 Microsoft Corporation\n\tDeveloper Edition (64-bit) on Windows Server 2019 Standard 10.0 "
            "<X64> (Build 17763: ) (Hypervisor)");
        model.setRecord({"Version"}, {banner});
        PropertyGrid grid;
        grid.setGridModel(&model);
        // Header 152 and value 190 wide, in a grid 360 wide.
        grid.setHeaderWidth(152);
        grid.setValueWidth(190);
        grid.resize(360, 400);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const QModelIndex value = model.index(0, 1, model.index(0, 0));
        // Heights are compared in text lines of the grid's font.
        const int lines = grid.fontMetrics().lineSpacing();
        // Narrow, the banner wraps to more than its four lines; all of them are shown.
        QTRY_VERIFY(grid.visualRect(value).height() > 5 * lines);
        const int narrow = grid.visualRect(value).height();
        // The value column keeps at least its set width even when the grid is narrow.
        QVERIFY(grid.visualRect(value).width() >= 190);
        grid.resize(1400, 400);
        QTRY_VERIFY(grid.visualRect(value).height() < narrow);
        // Wider, the banner wraps to fewer lines, yet the row keeps its four.
        QVERIFY(grid.visualRect(value).height() >= 4 * lines);
    }

    void propertyGridShowsRecord()
    {
        PropertyGridModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        using Row = PropertyGridModel::Row;
        // Rows without a field, like "At a Glance", are categories; the boolean after the format
        // decides whether a row starts expanded, as the grid checks below.
        model.setRows({Row{"Collection Time", "collection_time", "hh:nn:ss AM/PM", true, {}},
                       Row{"At a Glance",
                           "",
                           "",
                           true,
                           {Row{"SQL CPU (%)",
                                "SQLCPUUsage",
                                "###,##0.00",
                                false,
                                {Row{"Signal Wait (%)", "pctSignalWait", "", true, {}}}},
                            Row{"Batch Requests/Sec", "BatchRequestsPerSec", "###,##0", true, {}}}},
                       Row{"Page and Lock", "", "", false, {}}});
        QCOMPARE(model.rowCount(), 3);
        const QModelIndex glance = model.index(1, 0);
        QVERIFY(model.isCategory(glance));
        QCOMPARE(model.rowCount(glance), 2);
        const QModelIndex cpu = model.index(0, 1, glance);
        // Before any record arrives, the value cells are empty.
        QCOMPARE(model.data(cpu).toString(), QString());

        // Values are matched to rows by field name in any order and formatted with each row's
        // pattern: 12.5 as 12.50, 123456 as 123,456, 21:05:09 as 09:05:09 PM.
        model.setRecord({"SQLCPUUsage", "BatchRequestsPerSec", "collection_time"},
                        {12.5, 123456LL, QDateTime(QDate(2014, 3, 7), QTime(21, 5, 9))});
        QCOMPARE(model.data(cpu).toString(), QStringLiteral("12.50"));
        QCOMPARE(model.data(model.index(1, 1, glance)).toString(), QStringLiteral("123,456"));
        QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("09:05:09 PM"));
        // Values are bold unless a row turns boldValue off.
        QVERIFY(model.data(cpu, Qt::FontRole).value<QFont>().bold());

        PropertyGrid grid;
        grid.setGridModel(&model);
        // At a Glance was given true and is expanded; SQL CPU and Page and Lock were given false
        // and are not.
        QVERIFY(grid.isExpanded(glance));
        QVERIFY(!grid.isExpanded(model.index(0, 0, glance)));
        QVERIFY(!grid.isExpanded(model.index(2, 0)));
    }

    // What every property grid offers: rows without a caption show their field, true and
    // false read Yes and No, a memo row takes several lines, values may be plain, and each
    // cell's tooltip is its whole text under its caption.
    void propertyGridRowKinds()
    {
        PropertyGridModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        using Row = PropertyGridModel::Row;
        Row memo{"Server detail", "Version", "", true, {}};
        memo.lines = 3;
        Row plain{"Edition", "Edition", "", true, {}};
        plain.boldValue = false;
        Row memory{"Physical Memory (mb)",
                   "TotalPhysMemMb",
                   "###,##0.00",
                   false,
                   {Row{"Current SQL Memory (mb)", "CurrentMemoryMB", "###,##0.00", true, {}}}};
        // The second child of About SQL Server has no caption, so it shows its field.
        model.setRows({Row{"About SQL Server", "", "", true, {memo, Row{"", "MAXDOP", "", true, {}}}},
                       Row{"Server CPU and Memory", "", "", false, {memory, plain}},
                       Row{"Clustered?", "IsClustered", "", true, {}}});
        model.setRecord({"Version", "MAXDOP", "TotalPhysMemMb", "CurrentMemoryMB", "Edition", "IsClustered"},
                        {"Microsoft SQL Server 2014 - 12.0.2000.8 (X64)\n\tFeb 20 2014\n\tDeveloper Edition",
                         8, 16384.0, 2048.5, "Developer Edition (64-bit)", false});
        const QModelIndex about = model.index(0, 0);
        const QModelIndex maxdop = model.index(1, 0, about);
        QCOMPARE(maxdop.data().toString(), QStringLiteral("MAXDOP"));
        QCOMPARE(model.captionOf(maxdop), QStringLiteral("MAXDOP"));
        // IsClustered is false, which reads "No".
        QCOMPARE(model.index(2, 1).data().toString(), QStringLiteral("No"));
        // linesOf reports the memo's height in lines as set on its row.
        QCOMPARE(model.linesOf(model.index(0, 1, about)), 3);
        const QModelIndex cpu = model.index(1, 0);
        QCOMPARE(model.index(0, 1, cpu).data().toString(), QStringLiteral("16,384.00"));
        QCOMPARE(model.index(0, 1, model.index(0, 0, cpu)).data().toString(), QStringLiteral("2,048.50"));
        QVERIFY(model.index(0, 1, cpu).data(Qt::FontRole).value<QFont>().bold());
        // Edition turned boldValue off, so its value carries no font of its own.
        QVERIFY(!model.index(1, 1, cpu).data(Qt::FontRole).isValid());
        // A caption cell's tooltip is its caption; a value cell's is caption, colon and value.
        QCOMPARE(model.index(0, 0, cpu).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Physical Memory (mb)"));
        QCOMPARE(model.index(1, 1, cpu).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Edition: Developer Edition (64-bit)"));

        PropertyGrid grid;
        grid.setGridModel(&model);
        grid.setHeaderWidth(152);
        grid.setValueWidth(190);
        // 250 wide, narrower than 152 + 190, so a horizontal scroll bar is needed.
        grid.resize(250, 400);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QVERIFY(grid.isExpanded(about));
        QVERIFY(!grid.isExpanded(cpu));
        QVERIFY(!grid.isExpanded(model.index(0, 0, cpu)));
        // A category row spans the first column across the grid; a row with a value does not.
        QVERIFY(grid.isFirstColumnSpanned(0, {}));
        QVERIFY(!grid.isFirstColumnSpanned(2, {}));
        // The memo is three lines high; a value column wider than the grid scrolls sideways.
        QTRY_VERIFY(grid.visualRect(model.index(0, 1, about)).height() >=
                    3 * grid.fontMetrics().lineSpacing());
        QVERIFY(grid.columnWidth(1) >= 190);
        QVERIFY(grid.horizontalScrollBar()->maximum() > 0);
    }

    void filterShowsRowsWithItsTextInAShownColumn()
    {
        BandedGrid grid;
        GridModel* model = sessionModel(&grid);
        grid.setModel(model);
        grid.setSortingEnabled(true);
        // A count footer checks that summaries follow the filtered rows.
        grid.setFooters({{0, BandedGrid::Summary::Count, "###,##0"}});
        QAbstractItemModelTester tester(grid.view()->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Ids of the rows the view shows, in view order; a row with no source row gives -1.
        const auto shownIds = [&grid, model] {
            QList<int> ids;
            for (int r = 0; r < grid.view()->model()->rowCount(); ++r) {
                const int row = grid.sourceRow(grid.view()->model()->index(r, 0));
                ids << (row >= 0 ? model->rows().rows[row].value(0).toInt() : -1);
            }
            return ids;
        };
        grid.view()->sortByColumn(0, Qt::DescendingOrder);
        grid.filterBox()->setText("anna"); // any case, any shown column
        // Sorted descending, the two matching sessions come as 61 then 53, and both the count
        // footer and shown() follow the filter.
        QCOMPARE(shownIds(), (QList<int>{61, 53}));
        QCOMPARE(grid.footerText(0), QStringLiteral("2"));
        QCOMPARE(grid.shown().rows.size(), 2);
        // "6" matches text anywhere in a shown cell, here the ids 60 and 61.
        grid.filterBox()->setText("6");
        QCOMPARE(shownIds(), (QList<int>{61, 60}));
        // A hidden column is not searched.
        grid.filterBox()->setText("sleeping");
        QCOMPARE(shownIds(), QList<int>{53});
        // Hiding the state column takes its text out of the search, leaving no match.
        grid.setColumnHidden(2, true);
        QCOMPARE(shownIds(), QList<int>{});
        grid.setColumnHidden(2, false);
        // A page's own test narrows it further.
        grid.filterBox()->clear();
        // setRowFilter takes a test on source rows; under the descending sort it keeps 60 and 53,
        // the sessions not running.
        grid.setRowFilter(
            [model](int row) { return model->rows().rows[row][2] != QLatin1String("running"); });
        QCOMPARE(shownIds(), (QList<int>{60, 53}));
        grid.setRowFilter({});
        QCOMPARE(shownIds().size(), 4);
        // Escape in the box clears it.
        grid.show();
        grid.filterBox()->setText("zzz");
        QCOMPARE(shownIds().size(), 0);
        QTest::keyClick(grid.filterBox(), Qt::Key_Escape);
        QCOMPARE(grid.filterBox()->text(), QString());
        QCOMPARE(shownIds().size(), 4);
        // New rows pass the same filter.
        grid.filterBox()->setText("anna");
        // Replacing the rows keeps the filter text, so of the new rows only 70 matches.
        model->setRows({{"id", "login", "state"}, {{70, "Anna", "running"}, {71, "bob", "running"}}});
        QCOMPARE(shownIds(), QList<int>{70});
    }

    void ctrlCCopiesTheSelectedRowsUnderTheirCaptions()
    {
        BandedGrid grid;
        GridModel* model = sessionModel(&grid);
        grid.setModel(model);
        grid.resize(500, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QTableView* view = grid.view();
        view->setFocus();
        // A known clipboard text shows whether anything was copied.
        QGuiApplication::clipboard()->setText("kept");
        g_warnings.clear();
        // The handler is installed only around the key press and restored right after, so only
        // that press is checked for warnings.
        const QtMessageHandler previous = qInstallMessageHandler(keepWarnings);
        // Nothing selected: nothing copied, and no complaint.
        view->clearSelection();
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        qInstallMessageHandler(previous);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
        QCOMPARE(g_warnings, QStringList{});

        // Two rows by a cell each, a hidden column left out, a tab inside a value made a blank.
        grid.setColumnHidden(1, true);
        // Cells in rows 2 and 0 bring their whole rows; the copy lists them in model order under a
        // line of captions, values separated by tabs, each line ending in a newline.
        view->selectionModel()->select(view->model()->index(2, 0), QItemSelectionModel::Select);
        view->selectionModel()->select(view->model()->index(0, 2), QItemSelectionModel::Select);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Session\tState\n51\trunning\n60\tsuspended\n"));
        grid.setColumnHidden(1, false);
        // With Login shown again, selectedRowsText includes it and turns the tab inside a value
        // into a blank.
        QCOMPARE(
            grid.selectedRowsText(),
            QStringLiteral("Session\tLogin\tState\n51\tTOLVANE\\monitor\trunning\n60\tweb app\tsuspended\n"));
    }
};

// Creates the application object the widget tests need and runs every slot in turn.
QTEST_MAIN(TestGridWidgets)
#include "tst_gridwidgets.moc"
