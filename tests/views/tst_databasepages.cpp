// The "Database Usage" pages without a server: their grids' bands and footers, the
// statistics date and time computed on the client, the detail pane and memos that follow
// the focused row, the toolbar and the pages' own controls.
#include "views/bandedgrid.h"
#include "views/database/databasecolumns.h"
#include "views/database/databasepages.h"
#include "views/database/databasetoolbar.h"
#include "views/database/detailsplitter.h"
#include "views/database/gridpresentation.h"
#include "views/database/indexusagepage.h"
#include "views/database/statisticsdate.h"
#include "views/database/topprocedurespage.h"
#include "views/database/topstatementspage.h"
#include "views/planview.h"
#include "views/propertygridmodel.h"
#include "views/showplan.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Shared by indexRows and the "evening" data row, so the statistics texts expected from the pages
// match those expected from StatisticsDate directly; its time 21:05:09 reads 09:05:09 PM on a
// twelve-hour clock.
const QDateTime Evening(QDate(2014, 3, 7), QTime(21, 5, 9));

// Field names first, then three rows whose values follow those names position by position. The
// footer test sums them: total_mb 120.47 + 30.25 + 2.0 = 152.72, data_mb 67.97 + 17.75 + 0.5 =
// 86.22, row_count 1204311 + 90000 + 1500 = 1295811. Two CLUSTERED rows and one HEAP give the
// grouping headings "(2)" and "(1)".
GridRows tableRows()
{
    return {{"objectid", "objectname", "type_desc", "row_count", "total_mb", "index_mb", "lob_data_mb",
             "data_mb", "index_count", "xml_index_count", "stats_count", "hypothetical"},
            {{1, "Orders", "CLUSTERED", qint64(1204311), 120.47, 52.5, 0.0, 67.97, 3, 0, 7, 1},
             {2, "AuditLog", "HEAP", qint64(90000), 30.25, 0.0, 12.5, 17.75, 0, 0, 1, 0},
             {3, "Products", "CLUSTERED", qint64(1500), 2.0, 1.0, 0.5, 0.5, 1, 1, 3, 0}}};
}

// The second row carries a null QDateTime of the right type, not a missing value, so the pages
// must show an empty statistics date and time for it; is_unique is true then false to cover both
// check states. Each type_desc occurs once, so grouping gives one row per heading.
GridRows indexRows()
{
    return {{"schema_name", "object_name", "index_name", "type_desc", "stats_update_date", "SizeMB", "Score",
             "is_unique", "user_seeks"},
            {{"dbo", "Orders", "PK_Orders", "CLUSTERED", Evening, 120.469, 482101.0, true, qint64(48210)},
             {"dbo", "AuditLog", "---", "HEAP", QVariant(QMetaType::fromType<QDateTime>()), 30.0, 1.0, false,
              qint64(0)}}};
}

// Returns an empty string when the file cannot be opened; TEST_DATA_DIR must expand to a string
// literal so it joins the file name at compile time.
QString smallPlan()
{
    QFile file(QStringLiteral(TEST_DATA_DIR "/smallplan.sqlplan"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Columns are found by header caption so the tests do not depend on column positions; the first
// match wins and -1 means no column carries the caption.
int columnWithCaption(const QAbstractItemModel* model, const QString& caption)
{
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == caption)
            return c;
    return -1;
}

// Keeps the bands' order, so comparing the list checks both names and sequence.
QStringList bandCaptions(const AnalysisGridLayout& layout)
{
    QStringList captions;
    for (const BandedGrid::Band& b : layout.grid.bands)
        captions << b.caption;
    return captions;
}

} // namespace

// Each private slot is one test that QTest runs in turn; every test builds its own DatabasePages,
// so no rows or focus carry over between them.
class TestDatabasePages final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows cover both halves of the twelve-hour clock and its edges: 00:00:01 must read
    // 12:00:01 AM and 12:30 must read 12:30:00 PM. A typed but null QDateTime and an invalid
    // QVariant must both give no text.
    void statisticsDateAndTime_data()
    {
        QTest::addColumn<QVariant>("when");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("evening") << QVariant(Evening) << "07 March, 2014"
                                 << "09:05:09 PM";
        QTest::newRow("midnight") << QVariant(QDateTime(QDate(2020, 12, 31), QTime(0, 0, 1)))
                                  << "31 December, 2020"
                                  << "12:00:01 AM";
        QTest::newRow("noon") << QVariant(QDateTime(QDate(2009, 1, 2), QTime(12, 30, 0)))
                              << "02 January, 2009"
                              << "12:30:00 PM";
        QTest::newRow("morning") << QVariant(QDateTime(QDate(2009, 1, 2), QTime(9, 3, 4)))
                                 << "02 January, 2009"
                                 << "09:03:04 AM";
        QTest::newRow("no statistics")
            << QVariant(QMetaType::fromType<QDateTime>()) << QString() << QString();
        QTest::newRow("missing") << QVariant() << QString() << QString();
    }
    void statisticsDateAndTime()
    {
        QFETCH(QVariant, when);
        QFETCH(QString, date);
        QFETCH(QString, time);
        // Fixed to US English so month names do not depend on the machine; timeText takes no
        // locale, so its AM/PM text is expected the same everywhere.
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        QCOMPARE(StatisticsDate::dateText(when, english).toString(), date);
        QCOMPARE(StatisticsDate::timeText(when).toString(), time);
        // Beyond the text, the date result must be null exactly when no date is expected, so a
        // missing date yields no value rather than an empty string.
        QCOMPARE(StatisticsDate::dateText(when, english).isNull(), date.isEmpty());
    }

    // Per page, the band captions in order and the total number of columns; captions must match
    // exactly, including the trailing blank in "Page Split ". The top-statements page has no bands
    // at all.
    void everyLayoutHasItsBandsOverItsColumns_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("bands");
        QTest::addColumn<int>("columns");
        QTest::newRow("databases") << int(AnalysisPage::Databases)
                                   << QStringList{"Database",    "Data (MB)",       "Log (MB)",
                                                  "Table/Index", "Database Status", "Name & Path"}
                                   << 32;
        QTest::newRow("tables") << int(AnalysisPage::Tables) << QStringList{"Table", "Size and Other"} << 12;
        QTest::newRow("index usage") << int(AnalysisPage::IndexUsage)
                                     << QStringList{"Usage score by users", "Index Info",
                                                    "Index Settings",       "Key Description",
                                                    "User Activities",      "System Activities"}
                                     << 45; // with the flags of indexes worth a look
        QTest::newRow("missing index") << int(AnalysisPage::MissingIndex)
                                       << QStringList{"Estimated average cost and impact analysis",
                                                      "Possible missing index", "Miscellaneous"}
                                       << 23; // with the CREATE INDEX script
        QTest::newRow("fragmentation")
            << int(AnalysisPage::Fragmentation) << QStringList{"Table/index", "Fragmentation", "All other"}
            << 21; // with the ALTER INDEX script
        QTest::newRow("index internal")
            << int(AnalysisPage::IndexInternals)
            << QStringList{"Table/Index", "Buffer Usage", "User Activity",  "Row Lock",
                           "Page Lock",   "Page Latch",   "Page I/O Latch", "Lock Escalations",
                           "Page Split ", "Compression",  "Index Info"}
            << 38;
        QTest::newRow("top sproc") << int(AnalysisPage::TopProcedures) << QStringList{"Database and SPROC",
                                                                                      "Execution",
                                                                                      "CPU Time",
                                                                                      "Worker Time",
                                                                                      "I/O",
                                                                                      "Reads",
                                                                                      "Writes"}
                                   << 21;
        QTest::newRow("top statement") << int(AnalysisPage::TopStatements) << QStringList{} << 9;
    }
    // Checks that bands tile the columns without gaps or overlap: each band starts where the one
    // before ended and their counts add up to the column count, or to zero for a layout without
    // bands. Every footer must point inside the columns, and no field may be bound twice.
    void everyLayoutHasItsBandsOverItsColumns()
    {
        QFETCH(int, page);
        QFETCH(QStringList, bands);
        QFETCH(int, columns);
        const AnalysisGridLayout& layout = DatabaseColumns::layout(AnalysisPage(page));
        QCOMPARE(bandCaptions(layout), bands);
        QCOMPARE(layout.grid.columns.size(), columns);
        int next = 0;
        for (const BandedGrid::Band& b : layout.grid.bands) {
            QCOMPARE(b.firstColumn, next);
            next += b.columnCount;
        }
        // For bands of two and three columns, next goes 0, 2, 5 and must then equal a column count
        // of five.
        QCOMPARE(next, layout.grid.bands.isEmpty() ? 0 : columns);
        for (const BandedGrid::Footer& f : layout.footers)
            QVERIFY(f.column >= 0 && f.column < columns);
        // No field is shown twice.
        QSet<QString> fields;
        for (const GridColumn& c : layout.grid.columns)
            fields.insert(c.field.toLower());
        QCOMPARE(fields.size(), columns);
    }

    // The tables page counts rows under its "Type" and "Table" columns and sums the numeric ones,
    // sizes shown with two decimals: Index (mb) 52.5 + 0.0 + 1.0 = 53.5, # stats 7 + 1 + 3 = 11.
    // Columns without a footer read as an empty string.
    void tableFooterCountsAndSums()
    {
        DatabasePages pages;
        pages.showRows(AnalysisPage::Tables, tableRows());
        BandedGrid* grid = pages.grid(AnalysisPage::Tables);
        const QAbstractItemModel* model = grid->model();
        // Expected texts are built with the default locale, the one the grid formats with, so
        // separators and decimal marks match on any machine.
        const QLocale locale;
        QCOMPARE(grid->footerText(columnWithCaption(model, "Type")), locale.toString(3));
        QCOMPARE(grid->footerText(columnWithCaption(model, "Table")), locale.toString(3));
        QCOMPARE(grid->footerText(columnWithCaption(model, "# rows")),
                 locale.toString(1204311 + 90000 + 1500));
        QCOMPARE(grid->footerText(columnWithCaption(model, "Total (mb)")), locale.toString(152.72, 'f', 2));
        QCOMPARE(grid->footerText(columnWithCaption(model, "Data (mb)")), locale.toString(86.22, 'f', 2));
        QCOMPARE(grid->footerText(columnWithCaption(model, "Index (mb)")), locale.toString(53.5, 'f', 2));
        QCOMPARE(grid->footerText(columnWithCaption(model, "LOB (mb)")), locale.toString(13.0, 'f', 2));
        QCOMPARE(grid->footerText(columnWithCaption(model, "# index")), locale.toString(4));
        QCOMPARE(grid->footerText(columnWithCaption(model, "# stats")), locale.toString(11));
        // Columns the footer leaves alone.
        QCOMPARE(grid->footerText(columnWithCaption(model, "# XML index")), QString());
        QCOMPARE(grid->footerText(columnWithCaption(model, "Object ID")), QString());
    }

    // The tables group their three rows as two CLUSTERED and one HEAP; the index-usage rows give
    // one row per type.
    void tablesAndIndexesAreGroupedByType_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("headings");
        QTest::newRow("tables") << int(AnalysisPage::Tables)
                                << QStringList{"Type: CLUSTERED (2)", "Type: HEAP (1)"};
        QTest::newRow("index usage") << int(AnalysisPage::IndexUsage)
                                     << QStringList{"Type: CLUSTERED (1)", "Type: HEAP (1)"};
    }
    // In the view's model a heading row maps to no source row, so sourceRow is negative there; the
    // test collects the headings' text in view order and checks that every data row still appears
    // once.
    void tablesAndIndexesAreGroupedByType()
    {
        QFETCH(int, page);
        QFETCH(QStringList, headings);
        DatabasePages pages;
        pages.showRows(AnalysisPage(page),
                       AnalysisPage(page) == AnalysisPage::Tables ? tableRows() : indexRows());
        BandedGrid* grid = pages.grid(AnalysisPage(page));
        const QAbstractItemModel* shown = grid->view()->model();
        QStringList found;
        int rows = 0;
        for (int r = 0; r < shown->rowCount(); ++r) {
            if (grid->sourceRow(shown->index(r, 0)) < 0)
                found << shown->index(r, 0).data().toString();
            else
                ++rows;
        }
        QCOMPARE(found, headings);
        QCOMPARE(rows, grid->model()->rowCount());
        // Other pages stay ungrouped.
        pages.showRows(AnalysisPage::Fragmentation, indexRows());
        // The fragmentation page gets the same two rows but no headings, so its view holds just
        // those two.
        QCOMPARE(pages.grid(AnalysisPage::Fragmentation)->view()->model()->rowCount(), 2);
    }

    // The second database has only nulls, and the sums skip it: total data 5.0 + 2304.0 = 2309.0,
    // free log 1.18 + 585.98 = 587.16, each shown with two decimals.
    void databaseFooterSumsDataAndLog()
    {
        DatabasePages pages;
        pages.showRows(AnalysisPage::Databases,
                       {{"dbname", "totaldatamb", "useddatamb", "freedatamb", "percentdataused", "totallogmb",
                         "usedlogmb", "freelogmb"},
                        {{"master", 5.0, 4.19, 0.81, 83.8, 2.0, 0.82, 1.18},
                         {"Archive2012", QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                          QVariant(), QVariant()},
                         {"SalesDemo", 2304.0, 1016.69, 1287.31, 44.13, 768.0, 182.02, 585.98}}});
        BandedGrid* grid = pages.grid(AnalysisPage::Databases);
        const QLocale locale;
        // Expected sums in the order of the field list below, which next walks through; each
        // column is found by its field through the page's own layout, not by caption.
        const QList<double> sums{2309.0, 1020.88, 1288.12, 770.0, 182.84, 587.16};
        int next = 0;
        for (const char* field :
             {"totaldatamb", "useddatamb", "freedatamb", "totallogmb", "usedlogmb", "freelogmb"})
            QCOMPARE(grid->footerText(DatabaseColumns::columnOf(
                         DatabaseColumns::layout(AnalysisPage::Databases), QString::fromLatin1(field))),
                     locale.toString(sums[next++], 'f', 2));
        // The first column gets no footer.
        QCOMPARE(grid->footerText(0), QString()); // "ID"
    }

    void indexPagesShowTheStatisticsDate_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("index usage") << int(AnalysisPage::IndexUsage);
        QTest::newRow("fragmentation") << int(AnalysisPage::Fragmentation);
    }
    // US English makes the pages' dates read with English month names; the default is set back to
    // the system locale at the end so later tests format as before.
    void indexPagesShowTheStatisticsDate()
    {
        QFETCH(int, page);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        DatabasePages pages;
        pages.showRows(AnalysisPage(page), indexRows());
        const QAbstractItemModel* model = pages.grid(AnalysisPage(page))->model();
        // Both columns are found by caption; their texts are derived on the client from
        // stats_update_date.
        const int date = columnWithCaption(model, "Stat Date");
        const int time = columnWithCaption(model, "Stat Time");
        QVERIFY(date >= 0 && time >= 0);
        QCOMPARE(model->index(0, date).data().toString(), QStringLiteral("07 March, 2014"));
        QCOMPARE(model->index(0, time).data().toString(), QStringLiteral("09:05:09 PM"));
        // An index without statistics: both cells empty.
        QCOMPARE(model->index(1, date).data().toString(), QString());
        QCOMPARE(model->index(1, time).data().toString(), QString());
        QLocale::setDefault(QLocale::system());
    }

    // One data row per page, named after its grid, so a failure reports which page's model
    // misbehaved.
    void gridModelsPassTheModelTester_data()
    {
        QTest::addColumn<int>("page");
        for (AnalysisPage page : AnalysisPages::all())
            QTest::newRow(qPrintable(AnalysisPages::gridName(page))) << int(page);
    }
    // The testers are attached before any rows arrive, so they check every signal that showRows
    // and clearRows emit, on the grid's own model and on the sorted and grouped model the view
    // shows. Every page is fed the same rows whatever fields its layout binds, and its row count
    // follows the data: 2, then 0, then 3.
    void gridModelsPassTheModelTester()
    {
        QFETCH(int, page);
        DatabasePages pages;
        QAbstractItemModel* shown = pages.grid(AnalysisPage(page))->model();
        QAbstractItemModelTester tester(shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // And what the view shows of it: sorted, grouped.
        QAbstractItemModelTester viewTester(pages.grid(AnalysisPage(page))->view()->model(),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        pages.showRows(AnalysisPage(page), indexRows());
        QCOMPARE(shown->rowCount(), 2);
        pages.clearRows(AnalysisPage(page));
        QCOMPARE(shown->rowCount(), 0);
        pages.showRows(AnalysisPage(page), tableRows());
        QCOMPARE(shown->rowCount(), 3);
    }

    // A yes/no value shows only as a check mark: its display text is empty while the edit role
    // keeps the raw bool, and a text column offers no check state at all.
    void yesNoValuesAreCheckMarksAndBoldColumnsBold()
    {
        DatabasePages pages;
        pages.showRows(AnalysisPage::IndexUsage, indexRows());
        const QAbstractItemModel* model = pages.grid(AnalysisPage::IndexUsage)->model();
        const int unique = columnWithCaption(model, "Unique?");
        QCOMPARE(model->index(0, unique).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(model->index(1, unique).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(model->index(0, unique).data().toString(), QString());
        QCOMPARE(model->index(0, unique).data(Qt::EditRole), QVariant(true));
        // A column of text has no check mark.
        QVERIFY(!model->index(0, columnWithCaption(model, "Table")).data(Qt::CheckStateRole).isValid());

        // The procedure name appears under the "SPROC" caption, bold in both its cells and its
        // header; the database column carries no font of its own.
        pages.showRows(AnalysisPage::TopProcedures, {{"TSQL", "DBName"}, {{"usp_GetOrders", "SalesDemo"}}});
        const QAbstractItemModel* procedures = pages.grid(AnalysisPage::TopProcedures)->model();
        const int sproc = columnWithCaption(procedures, "SPROC");
        QVERIFY(procedures->index(0, sproc).data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(procedures->headerData(sproc, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
        QVERIFY(
            !procedures->index(0, columnWithCaption(procedures, "Database")).data(Qt::FontRole).isValid());
    }

    // Index-usage scores show as whole numbers, 4.590909 rounding to 5, while missing-index scores
    // keep two decimals with the locale's separators, 12345.678901 becoming 12345.68 as the locale
    // writes it.
    void scoresShowInTheirFormats()
    {
        DatabasePages pages;
        pages.showRows(
            AnalysisPage::IndexUsage,
            {{"index_name", "Score"}, {{"IX_Orders_CustomerId", 4.590909}, {"PK_Customers", 101.0}}});
        const QAbstractItemModel* usage = pages.grid(AnalysisPage::IndexUsage)->model();
        const int score = columnWithCaption(usage, "Score");
        QCOMPARE(usage->index(0, score).data().toString(), QStringLiteral("5"));
        QCOMPARE(usage->index(1, score).data().toString(), QStringLiteral("101"));
        pages.showRows(AnalysisPage::MissingIndex, {{"Score"}, {{12345.678901}}});
        const QAbstractItemModel* missing = pages.grid(AnalysisPage::MissingIndex)->model();
        QCOMPARE(missing->index(0, 0).data().toString(), QLocale().toString(12345.68, 'f', 2));
    }

    // The detail pane starts closed and DetailPaneButton toggles it. Its first category, "Schema &
    // object", fills from the focused data row and empties when a heading row gets focus or the
    // rows are cleared.
    void detailPaneFollowsTheFocusedIndex()
    {
        DatabasePages pages;
        IndexUsagePage* page = pages.indexUsage();
        page->resize(900, 500);
        // Shown and exposed so the splitter and its button act as they would on screen.
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page));
        QVERIFY(!page->splitter()->isDetailOpen());
        page->findChild<QToolButton*>("DetailPaneButton")->click();
        QVERIFY(page->splitter()->isDetailOpen());

        pages.showRows(AnalysisPage::IndexUsage, indexRows());
        PropertyGridModel* detail = page->detail();
        const QModelIndex schemaAndObject = detail->index(0, 0);
        QCOMPARE(detail->data(schemaAndObject).toString(), QStringLiteral("Schema & object"));
        // Row 1 under the category holds the schema; right after showRows it reads dbo because the
        // first data row has focus.
        const QModelIndex schema = detail->index(1, 1, schemaAndObject);
        QCOMPARE(detail->data(schema).toString(), QStringLiteral("dbo"));
        QTableView* view = pages.grid(AnalysisPage::IndexUsage)->view();
        // Rows: the CLUSTERED heading, Orders, the HEAP heading, AuditLog.
        view->setCurrentIndex(view->model()->index(3, 3));
        // Focusing row 3, the AuditLog row, puts its SizeMB of 30.0 into child row 6, shown as 30.
        QCOMPARE(detail->data(detail->index(6, 1, schemaAndObject)).toString(), QStringLiteral("30"));
        // Row 2 is the HEAP heading, which has no source row, so the pane clears.
        view->setCurrentIndex(view->model()->index(2, 0));
        QCOMPARE(detail->data(schema).toString(), QString());
        pages.clearRows(AnalysisPage::IndexUsage);
        QCOMPARE(detail->data(schema).toString(), QString());

        page->findChild<QToolButton*>("DetailPaneButton")->click();
        QVERIFY(!page->splitter()->isDetailOpen());
    }

    // Focus starts on the first data row in the Score column; typing "Au" moves it to the AuditLog
    // row, row 3 below its heading, and into the Table column, the one the search looks in.
    void typingSearchesTheTableNames()
    {
        DatabasePages pages;
        pages.showRows(AnalysisPage::IndexUsage, indexRows());
        QTableView* view = pages.grid(AnalysisPage::IndexUsage)->view();
        QCOMPARE(view->currentIndex().row(), 1);    // the first index, below its group's heading
        QCOMPARE(view->currentIndex().column(), 0); // "Score"
        QTest::keyClicks(view, QStringLiteral("Au"));
        QCOMPARE(view->currentIndex().row(), 3);
        QCOMPARE(view->model()->headerData(view->currentIndex().column(), Qt::Horizontal).toString(),
                 QStringLiteral("Table"));
    }

    // The memos follow the focused row: the statement text, the plan as indented XML and the plan
    // tree. The second row's empty plan must clear both the plan text and the tree rather than
    // leave the first row's plan.
    void statementMemosFollowTheFocusedRow()
    {
        DatabasePages pages;
        TopStatementsPage* page = pages.topStatements();
        pages.showRows(AnalysisPage::TopStatements, {{"Database Name", "statement_text", "query_plan"},
                                                     {{"SalesDemo", "SELECT * FROM Orders", smallPlan()},
                                                      {"Inventory", "UPDATE Items", ""}}});
        QCOMPARE(page->statementText(), QStringLiteral("SELECT * FROM Orders"));
        // The plan memo holds ShowPlan::indented of the raw XML, not the text as read from the
        // file.
        QCOMPARE(page->planText(), ShowPlan::indented(smallPlan()));
        QVERIFY(page->planText().contains(QStringLiteral("<RelOp")));
        // The small plan yields one top-level item in the tree.
        QCOMPARE(page->planView()->tree()->topLevelItemCount(), 1);
        // The memo tabs start on their first tab.
        QCOMPARE(page->memoTabs()->currentIndex(), 0);
        QTableView* view = pages.grid(AnalysisPage::TopStatements)->view();
        view->setCurrentIndex(view->model()->index(1, 0));
        QCOMPARE(page->statementText(), QStringLiteral("UPDATE Items"));
        QCOMPARE(page->planText(), QString());
        QCOMPARE(page->planView()->tree()->topLevelItemCount(), 0);
    }

    // The procedure order code starts at "4" and follows the combo box, its first entry giving
    // "1". The statement count starts at 10 with a minimum of 5.
    void pageControlsStartAsSet()
    {
        DatabasePages pages;
        TopProceduresPage* procedures = pages.topProcedures();
        QCOMPARE(procedures->orderCode(), QStringLiteral("4"));
        QCOMPARE(procedures->orderBox()->count(), 7);
        QCOMPARE(procedures->orderBox()->itemText(6), QStringLiteral("7 - by Call/Sec"));
        QCOMPARE(procedures->topCount(), 50);
        QCOMPARE(procedures->topBox()->singleStep(), 10);
        QCOMPARE(procedures->topBox()->minimum(), 0);
        procedures->orderBox()->setCurrentIndex(0);
        QCOMPARE(procedures->orderCode(), QStringLiteral("1"));

        QSpinBox* count = pages.topStatements()->countBox();
        QCOMPARE(pages.topStatements()->statementCount(), 10);
        QCOMPARE(count->minimum(), 5);
        // Up adds 5, 10 to 15, and PageUp adds 100, 15 to 115; two PageDowns go 115 to 15 and then
        // stop at the minimum of 5.
        QTest::keyClick(count, Qt::Key_Up);
        QCOMPARE(count->value(), 15);
        QTest::keyClick(count, Qt::Key_PageUp);
        QCOMPARE(count->value(), 115);
        QTest::keyClick(count, Qt::Key_PageDown);
        QTest::keyClick(count, Qt::Key_PageDown);
        QCOMPARE(count->value(), 5);
    }

    // The database box starts on tempdb and keeps it when a list containing it arrives; the box is
    // editable, so a name not in the list is taken as typed. A run shows the cancel button,
    // disables execute and reports elapsed seconds.
    void toolbarListsDatabasesAndShowsARun()
    {
        DatabasePages pages;
        DatabaseToolbar* bar = pages.toolbar();
        QCOMPARE(bar->databaseName(), QStringLiteral("tempdb"));
        bar->setDatabases({"Budget [2014] Plan", "master", "tempdb"});
        QCOMPARE(bar->databaseBox()->count(), 3);
        QCOMPARE(bar->databaseName(), QStringLiteral("tempdb"));
        QCOMPARE(bar->databaseBox()->maxVisibleItems(), 16);
        bar->databaseBox()->setEditText(QStringLiteral("Not listed"));
        QCOMPARE(bar->databaseName(), QStringLiteral("Not listed"));

        bar->resize(1200, bar->sizeHint().height());
        bar->show();
        QVERIFY(QTest::qWaitForWindowExposed(bar));
        QVERIFY(!bar->cancelButton()->isVisible());
        bar->setBusy(true);
        // QTRY_ polls, since the button's visibility may change only after pending events are
        // processed.
        QTRY_VERIFY(bar->cancelButton()->isVisible());
        QVERIFY(!bar->executeButton()->isEnabled());
        // Right after setBusy(true) the elapsed time reads 0 s.
        QCOMPARE(bar->busyText(), QStringLiteral("Running… 0 s"));
        bar->setBusy(false);
        QTRY_VERIFY(!bar->cancelButton()->isVisible());
        QVERIFY(bar->executeButton()->isEnabled());
    }
};

// Creates the application object these widget tests need and runs every slot.
QTEST_MAIN(TestDatabasePages)
#include "tst_databasepages.moc"
