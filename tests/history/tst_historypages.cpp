/*
 * Drives the Daily and Summary history pages of HistoryPages over a fresh SQLite history file, and
 * once over a PostgreSQL server. It checks toolbar layout and wrapping, default dates, grid
 * headers, chart drawing, query errors, instance boxes, scrolling and the save buttons. Before
 * every test, init builds a new store with two registered instances and pages dated 1 March 2014,
 * and cleanup destroys the pages before the store they point into. Most tests write samples with
 * fillDay, run a query through runDaily or runSummary, which wait on queryFinished because the
 * query finishes later rather than inside runQuery, and then read the result pane's model and
 * chart. Errors are observed only through HistoryPages::errorOccurred.
 */
#include "history/historysink.h"
#include "history/historystore.h"
#include "history/instancelistmodel.h"
#include "historytestdata.h"
#include "pgtestserver.h"
#include "views/bandedgrid.h"
#include "views/history/dailyhistorypage.h"
#include "views/history/historypages.h"
#include "views/history/historyresultpane.h"
#include "views/history/instancebox.h"
#include "views/history/summaryhistorypage.h"
#include "views/timeserieschart.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QChart>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QValueAxis>

class TestHistoryPages final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each test gets its own temporary folder and database, so rows written by one test never
    // reach the next.
    void init()
    {
        m_history = std::make_unique<FreshHistory>();
        QVERIFY(m_history->dir.isValid());
        // instanceBoxes expects these two as the box's only entries, with "srv\lower" at index 1.
        m_history->store->registerInstance(QStringLiteral("SRV\\A"));
        m_history->store->registerInstance(QStringLiteral("srv\\lower"));
        m_pages = std::make_unique<HistoryPages>(m_history->store.get());
        // Fixed dates put fillDay's 1 March 2014 samples inside the query range; without this call
        // the pages would query today to tomorrow.
        m_pages->resetDates(QDate(2014, 3, 1));
    }
    void cleanup()
    {
        // The pages go first because they hold the raw store pointer owned by m_history.
        m_pages.reset();
        m_history.reset();
    }

    // Each expected entry is either "objectName|toolTip" of a toolbar widget or "label|text" of a
    // label, listed in toolbar order.
    void toolbarsInOrderWithHints_data()
    {
        QTest::addColumn<bool>("summary");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("Daily") << false
                               << QStringList{"btnExportDaily|Save grid view",
                                              "BtnInsertImage|Save chart",
                                              "sSQLInstanceDaily|SQL Instance Name?",
                                              "label|From date: ",
                                              "dStartDate|",
                                              "label|Until date: ",
                                              "dEndDate|",
                                              "BtnExecute|Execute Query"};
        QTest::newRow("Summary") << true
                                 << QStringList{"btnExportAverage|Save grid view",
                                                "BtnInsertImage1|Save chart",
                                                "sSQLInstanceAvg|SQL Instance Name?",
                                                "label|From date: ",
                                                "dAVGStart|",
                                                "label|Until date: ",
                                                "dAVGEnd|",
                                                "label|Average: ",
                                                "cbAverage|",
                                                "RzToolButton5|Execute Query"};
    }
    void toolbarsInOrderWithHints()
    {
        QFETCH(bool, summary);
        QFETCH(QStringList, expected);
        // The cast gives both arms of the conditional the same pointer type, since the two pages
        // are different classes.
        QWidget* page = summary ? static_cast<QWidget*>(m_pages->summary()) : m_pages->daily();
        // The page is never shown here, so the test expects every item on the first toolbar found.
        auto* bar = page->findChild<QToolBar*>();
        QVERIFY(bar);
        QStringList found;
        for (QAction* action : bar->actions()) {
            QWidget* w = bar->widgetForAction(action);
            if (auto* label = qobject_cast<QLabel*>(w))
                found << QStringLiteral("label|") + label->text();
            else
                found << w->objectName() + QLatin1Char('|') + w->toolTip();
            // Each tool button needs an icon, and its status tip must equal its tooltip so the
            // same hint also reaches a status bar.
            if (auto* button = qobject_cast<QToolButton*>(w)) {
                QVERIFY(!button->icon().isNull());
                QCOMPARE(button->statusTip(), button->toolTip());
            }
        }
        QCOMPARE(found, expected);
        // The instance box keeps a fixed width whatever the toolbar holds.
        QCOMPARE(page->findChild<InstanceBox*>()->width(), 179);
        if (summary) {
            QCOMPARE(page->findChild<QToolButton*>(QStringLiteral("btnExportAverage"))->text(),
                     QStringLiteral("New"));
            QComboBox* average = m_pages->summary()->grouping();
            QCOMPARE(average->width(), 128);
            // 11 choices against 12 visible items means the whole list drops down without a
            // scrollbar.
            QCOMPARE(average->count(), 11);
            QCOMPARE(average->maxVisibleItems(), 12);
            QVERIFY(!average->isEditable());
            QCOMPARE(average->currentText(), QStringLiteral("%H - by Hour"));
        }
    }

    // In a narrow window the toolbar takes two rows rather than hide its last items behind
    // an overflow button; a wide one has them all on one row.
    void toolbarWrapsWhenNarrow_data()
    {
        QTest::addColumn<bool>("summary");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("twoRows");
        // At 1000 px every item fits on one row and the second toolbar stays hidden; at 540 px it
        // must show.
        QTest::newRow("Daily, wide") << false << 1000 << false;
        QTest::newRow("Daily, narrow") << false << 540 << true;
        QTest::newRow("Summary, wide") << true << 1000 << false;
        QTest::newRow("Summary, narrow") << true << 540 << true;
    }
    void toolbarWrapsWhenNarrow()
    {
        QFETCH(bool, summary);
        QFETCH(int, width);
        QFETCH(bool, twoRows);
        QWidget* page = summary ? static_cast<QWidget*>(m_pages->summary()) : m_pages->daily();
        page->resize(width, 500);
        page->show();
        // Widths and visibility are only settled once the window is exposed and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(page));
        QList<QToolBar*> bars = page->findChildren<QToolBar*>();
        QCOMPARE(bars.size(), 2);
        // QTRY waits, because the second row appears only after layout events are processed.
        QTRY_COMPARE(bars[1]->isVisible(), twoRows);
        int items = 0;
        for (QToolBar* bar : bars) {
            for (QAction* action : bar->actions()) {
                QWidget* w = bar->widgetForAction(action);
                QVERIFY(w);
                QTRY_VERIFY2(w->isVisible(), qPrintable(w->objectName()));
                // A widget's right edge, mapped into page coordinates, must not pass the page's
                // width, so no item is clipped at the edge.
                QVERIFY2(w->mapTo(page, QPoint(w->width(), 0)).x() <= page->width(),
                         qPrintable(w->objectName()));
                ++items;
            }
        }
        // 8 and 10 are the item counts of toolbarsInOrderWithHints, here split over both bars.
        QCOMPARE(items, summary ? 10 : 8);
        QCOMPARE(page->findChild<InstanceBox*>()->width(), 179);
    }

    void datesDefaultToTodayAndTomorrow()
    {
        // This HistoryPages never had resetDates called, so it shows the defaults.
        HistoryPages fresh(m_history->store.get());
        const QDate today = QDate::currentDate();
        QCOMPARE(fresh.daily()->fromDate()->date(), today);
        QCOMPARE(fresh.daily()->untilDate()->date(), today.addDays(1));
        QCOMPARE(fresh.summary()->fromDate()->date(), today);
        QCOMPARE(fresh.summary()->untilDate()->date(), today.addDays(1));
        // The until date is always the day after the given date: 28 February 2020 gives 29
        // February, because 2020 is a leap year.
        fresh.resetDates(QDate(2020, 2, 28));
        QCOMPARE(fresh.summary()->untilDate()->date(), QDate(2020, 2, 29));
    }

    void gridsAndChartsBeforeAnyQuery()
    {
        // Both grids carry their columns before any query has run.
        GridModel* daily = m_pages->daily()->result()->model();
        GridModel* summary = m_pages->summary()->result()->model();
        // Daily has one column per schema field, 71; summary has 20, the last of them blank.
        QCOMPARE(daily->columnCount(), 71);
        QCOMPARE(summary->columnCount(), 20);
        QCOMPARE(daily->rowCount(), 0);
        QCOMPARE(daily->headerData(2, Qt::Horizontal).toString(), QStringLiteral("SQL CPU (%)"));
        QCOMPARE(daily->headerData(38, Qt::Horizontal).toString(),
                 QStringLiteral("SQ LPlan Cache Hit Ratio"));
        QCOMPARE(daily->headerData(70, Qt::Horizontal).toString(), QStringLiteral("Failed Auto Params/Sec"));
        QStringList fields;
        for (int i = 0; i < 71; ++i)
            fields << daily->fieldName(i);
        // Each schema column appears exactly once among the daily fields, though not in schema
        // order (headerClicks finds tempdbIOMBPerSec at column 7).
        for (const SchemaColumn& c : SampleSchema::columns())
            QCOMPARE(fields.count(c.columnName()), 1);
        QCOMPARE(summary->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Avg SQL CPU (%)"));
        QCOMPARE(summary->columns()[2].format, QStringLiteral("###,##0"));
        QCOMPARE(summary->columns()[16].format, QStringLiteral("###,##0"));
        QCOMPARE(summary->columns()[18].format, QStringLiteral("###,##0.00"));
        // Summary column 19 has neither a header nor a field; headerClicks uses it to empty the
        // chart.
        QCOMPARE(summary->headerData(19, Qt::Horizontal).toString(), QString());
        QCOMPARE(summary->fieldName(19), QString());

        for (HistoryResultPane* pane : {m_pages->daily()->result(), m_pages->summary()->result()}) {
            // Header 2 must be bold in both grids.
            QVERIFY(pane->model()->headerData(2, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
            // Before any query the chart shows the prompt title instead of a column's title.
            QCOMPARE(pane->chartTitle(), HistoryResultPane::promptTitle());
            QCOMPARE(pane->chartTitle(), QStringLiteral("(click the data column header to draw the chart)"));
            QChart* chart = pane->chart()->chart();
            // The view paints the chart's background.
            QCOMPARE(pane->chart()->backgroundBrush().color(), QColor(Qt::black));
            // Each chart has a hidden legend, exactly one area series and no points yet.
            QVERIFY(!chart->legend()->isVisible());
            int areas = 0;
            for (QAbstractSeries* series : chart->series())
                areas += series->type() == QAbstractSeries::SeriesTypeArea;
            QCOMPARE(areas, 1);
            QCOMPARE(pane->chart()->pointCount(), 0);
        }
        // Before any click, daily draws the raw CPU field and summary draws its average.
        QCOMPARE(m_pages->daily()->result()->chartField(), QStringLiteral("SQLCPUUsage"));
        QCOMPARE(m_pages->summary()->result()->chartField(), QStringLiteral("AVG(SQLCPUUsage)"));
    }

    void dailyQueryFillsGridAndChartThroughTheWorker()
    {
        fillDay();
        DailyHistoryPage* page = m_pages->daily();
        QAbstractItemModelTester tester(page->result()->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy done(page, &DailyHistoryPage::queryFinished);
        page->instanceBox()->setEditText(QStringLiteral("SRV\\A"));
        page->result()->chooseColumn(9);
        QVERIFY(page->result()->chartField() != QStringLiteral("SQLCPUUsage"));
        page->findChild<QToolButton*>(QStringLiteral("BtnExecute"))->click();
        // The query is still running right after the click, so its result arrives later through
        // the event loop.
        QVERIFY(page->isQueryRunning());
        page->runQuery();
        QVERIFY(done.wait(10000));
        QVERIFY(!page->isQueryRunning());
        // Five rows: fillDay's five SRV\A samples of 1 March. Its SRV\B row and its 2 March row
        // are left out.
        QCOMPARE(page->result()->model()->rowCount(), 5);
        QCOMPARE(page->result()->chartField(), QStringLiteral("SQLCPUUsage"));
        QCOMPARE(page->result()->chartTitle(), QStringLiteral("SQL CPU (%)"));
        // one of the five samples has no CPU value: it leaves no point
        QCOMPARE(page->result()->chart()->pointCount(), 4);
        QCOMPARE(page->currentInstance(), QStringLiteral("SRV\\A"));
        // Row 0 is the 08:00 sample, and its time is shown on a 12-hour clock with AM.
        QCOMPARE(page->result()->model()->index(0, 1).data().toString(),
                 QStringLiteral("2014-03-01 08:00:00 AM"));
        // A second answer would come with the events already queued: a short wait lets it.
        QTest::qWait(50);
        QCOMPARE(done.count(), 1);
    }

    // With an empty instance name, or with the store closed, runQuery starts nothing.
    void nothingRunsWithoutInstanceOrHistory()
    {
        DailyHistoryPage* page = m_pages->daily();
        page->instanceBox()->setEditText(QString());
        page->runQuery();
        QVERIFY(!page->isQueryRunning());
        page->instanceBox()->setEditText(QStringLiteral("SRV\\A"));
        m_history->store->close();
        page->runQuery();
        QVERIFY(!page->isQueryRunning());
        // A summary query over the closed store stays quiet too: it raises no error.
        QSignalSpy errors(m_pages.get(), &HistoryPages::errorOccurred);
        m_pages->summary()->instanceBox()->setEditText(QStringLiteral("SRV\\A"));
        m_pages->summary()->runQuery();
        QCOMPARE(errors.count(), 0);
    }

    void headerClicks_data()
    {
        QTest::addColumn<bool>("summary");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("field");
        // Each row gives the clicked column and the chart title and field expected after the
        // click.
        const QString cpuTitle = QStringLiteral("SQL CPU (%)");
        const QString avgTitle = QStringLiteral("Avg SQL CPU (%)");
        // Columns 0 and 1 hold the instance and the time; clicking them keeps the CPU chart.
        QTest::newRow("daily SQL Instance") << false << 0 << cpuTitle << "SQLCPUUsage";
        QTest::newRow("daily Collection Time") << false << 1 << cpuTitle << "SQLCPUUsage";
        QTest::newRow("daily I/O Response") << false << 6 << "I/O Response (ms)"
                                            << "IOResponseTimeMS";
        QTest::newRow("daily tempdb, shown out of table order") << false << 7 << "tempdb I/O MB/Sec"
                                                                << "tempdbIOMBPerSec";
        QTest::newRow("summary Collection Time") << true << 0 << avgTitle << "AVG(SQLCPUUsage)";
        QTest::newRow("summary Avg Running Sessions") << true << 16 << "Avg Running Sessions"
                                                      << "AVG(SessionRunning)";
        // The blank summary column clears both the title and the field and empties the chart.
        QTest::newRow("summary blank column") << true << 19 << ""
                                              << "";
    }
    void headerClicks()
    {
        QFETCH(bool, summary);
        QFETCH(int, column);
        QFETCH(QString, title);
        QFETCH(QString, field);
        fillDay();
        HistoryResultPane* pane = summary ? m_pages->summary()->result() : m_pages->daily()->result();
        if (summary) {
            m_pages->summary()->instanceBox()->setEditText(QStringLiteral("SRV\\A"));
            runSummary();
        } else {
            runDaily();
        }
        QAbstractItemModelTester tester(pane->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(pane->model()->rowCount() > 0);
        // The query has already drawn the default column, so the chart starts with points.
        const int before = pane->chart()->pointCount();
        QVERIFY(before > 0);
        QHeaderView* header = pane->grid()->view()->horizontalHeader();
        // The spy starts after the query, so only the redraw caused by the click is counted.
        QSignalSpy drawn(pane, &HistoryResultPane::chartDrawn);
        const QString drawnBefore = pane->chartField();
        // The click is emitted straight from the header, which needs no shown window or mouse
        // position.
        Q_EMIT header->sectionClicked(column);
        QCOMPARE(pane->chartTitle(), title);
        QCOMPARE(pane->chartField(), field);
        // A column that is not drawn leaves the chart as it was.
        QTRY_COMPARE(drawn.count(), field == drawnBefore ? 0 : 1);
        if (field.isEmpty())
            QCOMPARE(pane->chart()->pointCount(), 0);
        else
            QVERIFY(pane->chart()->pointCount() > 0);
    }

    void summaryQueryResetsChartAndReportsErrors()
    {
        fillDay();
        SummaryHistoryPage* page = m_pages->summary();
        page->instanceBox()->setEditText(QStringLiteral("SRV\\A"));
        // Thirty-minute grouping splits fillDay's five SRV\A samples into two slots.
        page->grouping()->setCurrentText(QStringLiteral("%M - by 30 minutes"));
        runSummary();
        QCOMPARE(page->result()->model()->rowCount(), 2);
        QCOMPARE(page->result()->chartTitle(), QStringLiteral("Avg SQL CPU (%)"));
        // slot 0 pools 08:00, 08:10, 08:20 (no value) and 09:00; slot 1 holds 08:40
        QStringList averages{page->result()->model()->index(0, 1).data().toString(),
                             page->result()->model()->index(1, 1).data().toString()};
        averages.sort();
        // Worked: slot 0 averages 10, 20 and 50, since 08:20 has no value, giving 80 / 3 = 26.67;
        // slot 1 is 40 alone, shown as 40.00. The texts are sorted because row order is not
        // checked.
        QCOMPARE(averages, (QStringList{"26.67", "40.00"}));
        // Choosing another column and querying again puts the chart back on the average CPU.
        page->result()->chooseColumn(3);
        runSummary();
        QCOMPARE(page->result()->chartField(), QStringLiteral("AVG(SQLCPUUsage)"));

        // RawDb is a second connection to the same file, outside the store.
        RawDb raw(m_history->store->path());
        // Without its rollups' state the summary reads the raw rows, which are gone.
        QVERIFY(raw.exec(QStringLiteral("DROP TABLE SQLRollupStateTbl")));
        // With the raw table renamed as well, the fallback read fails. The SQLite "no such table"
        // text must come through errorOccurred exactly once, and the grid is emptied.
        QVERIFY(raw.exec(QStringLiteral("ALTER TABLE SQLPerfTbl RENAME TO Elsewhere")));
        QSignalSpy errors(m_pages.get(), &HistoryPages::errorOccurred);
        runSummary();
        QCOMPARE(errors.count(), 1);
        QVERIFY2(errors.first().first().toString().contains(QStringLiteral("no such table")),
                 qPrintable(errors.first().first().toString()));
        QCOMPARE(page->result()->model()->rowCount(), 0);
    }

    void dailyQueryErrorIsReportedAndLeavesTheGridEmpty()
    {
        fillDay();
        runDaily();
        QCOMPARE(m_pages->daily()->result()->model()->rowCount(), 5);
        RawDb raw(m_history->store->path());
        // Only the rename differs from the first run, so the failed query must clear the earlier 5
        // rows and the chart's points rather than keep them.
        QVERIFY(raw.exec(QStringLiteral("ALTER TABLE SQLPerfTbl RENAME TO Elsewhere")));
        QSignalSpy errors(m_pages.get(), &HistoryPages::errorOccurred);
        runDaily();
        QCOMPARE(errors.count(), 1);
        QCOMPARE(m_pages->daily()->result()->model()->rowCount(), 0);
        QCOMPARE(m_pages->daily()->result()->chart()->pointCount(), 0);
    }

    // Months of history: the time axis never makes more than a few dozen grid lines on
    // the way (a month at the last chart's one-minute step froze the window for seconds),
    // and the chart gets a couple of points per pixel, whatever the row count.
    void longRangesDrawFewTicksAndFewPoints_data()
    {
        QTest::addColumn<bool>("summary");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("stepSeconds");
        // Worked: 183 daily rows; 30 × 1440 = 43,200 minute rows; summary gets 183 × 24 = 4,392
        // hourly rows, grouped by day.
        QTest::newRow("daily, a row a day over six months") << false << 183 << 86400;
        QTest::newRow("daily, a row a minute over 30 days") << false << 30 << 60;
        QTest::newRow("summary by day over six months") << true << 183 << 3600;
    }
    void longRangesDrawFewTicksAndFewPoints()
    {
        QFETCH(bool, summary);
        QFETCH(int, days);
        QFETCH(int, stepSeconds);
        const QDate first(2014, 1, 1);
        {
            // Explicit BEGIN and COMMIT on the store's own connection group every writeSample into
            // one transaction.
            QSqlQuery begin(m_history->store->database());
            QVERIFY(begin.exec(QStringLiteral("BEGIN")));
            const QDateTime start = first.startOfDay();
            for (qint64 t = 0; t < qint64(days) * 86400; t += stepSeconds)
                m_history->store->writeSample(
                    sampleRow(QStringLiteral("SRV\\A"), start.addSecs(t), double(t % 97)));
            QSqlQuery commit(m_history->store->database());
            QVERIFY(commit.exec(QStringLiteral("COMMIT")));
        }
        // A short range first: the axis then holds a step of minutes.
        const QList<QDate> ranges{first, first.addDays(days)};
        HistoryResultPane* pane = summary ? m_pages->summary()->result() : m_pages->daily()->result();
        // The horizontal axis must be a QValueAxis for its tick interval to be read.
        auto* axis = qobject_cast<QValueAxis*>(pane->chart()->chart()->axes(Qt::Horizontal).value(0));
        QVERIFY(axis);
        double mostTicks = 0;
        // Runs on every range or interval change and keeps the largest range-to-interval ratio, so
        // a dense grid shown only during the switch to the long range is caught, not only the
        // final state.
        auto count = [&] {
            if (axis->tickInterval() > 0)
                mostTicks = std::max(mostTicks, (axis->max() - axis->min()) / axis->tickInterval());
        };
        connect(axis, &QValueAxis::rangeChanged, this, count);
        connect(axis, &QValueAxis::tickIntervalChanged, this, count);
        for (const QDate& until : ranges) {
            // The first pass queries first to first + 1 day, the second first to first + days.
            const QDate end = until == first ? first.addDays(1) : until;
            auto run = [&](auto* page) {
                // remove_pointer_t recovers the page class from the generic lambda's argument, so
                // one lambda serves both pages' queryFinished.
                QSignalSpy done(page, &std::remove_pointer_t<decltype(page)>::queryFinished);
                page->instanceBox()->setEditText(QStringLiteral("SRV\\A"));
                page->fromDate()->setDate(first);
                page->untilDate()->setDate(end);
                page->runQuery();
                return done.wait(30000);
            };
            if (summary)
                m_pages->summary()->grouping()->setCurrentText(QStringLiteral("%d - by Day"));
            QVERIFY(summary ? run(m_pages->summary()) : run(m_pages->daily()));
        }
        // No state of the axis in either pass may have held more than 100 tick intervals.
        QVERIFY2(mostTicks <= 100, qPrintable(QString::number(mostTicks)));
        TimeSeriesChart* chart = pane->chart();
        QVERIFY(chart->pointCount() > 1);
        // At most two points per pixel of chart width plus two. With 43,200 minute rows, the chart
        // must therefore draw far fewer points than rows.
        QVERIFY2(chart->pointCount() <= 2 * chart->width() + 2,
                 qPrintable(QString::number(chart->pointCount())));
        // The axis spans the whole result: its first sample to its last.
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(chart->rangeStart()).date(), first);
        // Only daily is checked at the end: its last row lies on day days - 1, for example 23:59
        // on 30 January for the minute rows.
        if (!summary)
            QCOMPARE(QDateTime::fromMSecsSinceEpoch(chart->rangeEnd()).date(), first.addDays(days - 1));
    }

    // Ctrl+C in an empty grid copies nothing and warns about nothing.
    void copyInAnEmptyGridIsQuiet()
    {
        // The clipboard is given a known text first, and any warning at all, matched by ".", fails
        // the test.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        QTableView* view = m_pages->daily()->result()->grid()->view();
        QCOMPARE(view->model()->rowCount(), 0);
        // Ctrl+C is sent to the table view itself, and it must leave "before" untouched.
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }

    void instanceBoxes()
    {
        InstanceBox* daily = m_pages->daily()->instanceBox();
        InstanceBox* summary = m_pages->summary()->instanceBox();
        QAbstractItemModelTester tester(m_pages->instances(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Registering a new instance reaches both boxes without a reload: daily grows to 3 and
        // summary lists the new name third.
        QCOMPARE(daily->count(), 2);
        m_history->store->registerInstance(QStringLiteral("NEW\\ONE"));
        QCOMPARE(daily->count(), 3);
        QCOMPARE(summary->itemText(2), QStringLiteral("NEW\\ONE"));

        daily->setCurrentIndex(1);
        QCOMPARE(daily->currentText(), QStringLiteral("srv\\lower"));
        // Typed as a user types: the keys go to the box, which has the focus.
        daily->lineEdit()->clear();
        // Typed letters are upper-cased: "abc\x1" becomes "ABC\X1", whether the keys go to the box
        // or to its line edit.
        QTest::keyClicks(daily, QStringLiteral("abc\\x1"));
        QCOMPARE(daily->currentText(), QStringLiteral("ABC\\X1"));
        daily->lineEdit()->clear();
        QTest::keyClicks(daily->lineEdit(), QStringLiteral("abc\\x1"));
        QCOMPARE(daily->currentText(), QStringLiteral("ABC\\X1"));
        // Commands are not letters: Ctrl+A selects all, it types no "A".
        QTest::keyClick(daily, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(daily->currentText(), QStringLiteral("ABC\\X1"));

        summary->setEditText(QStringLiteral("OTHER"));
        // Losing focus to a popup leaves the other box alone; losing it by Tab copies daily's text
        // into summary.
        QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
        QCoreApplication::sendEvent(daily, &popup);
        QCOMPARE(summary->currentText(), QStringLiteral("OTHER"));
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(daily, &leave);
        QCOMPARE(summary->currentText(), QStringLiteral("ABC\\X1"));
        summary->setEditText(QStringLiteral("BACK"));
        // Summary's own Tab focus-out with "BACK" leaves daily at "ABC\X1".
        QCoreApplication::sendEvent(summary, &leave);
        QCOMPARE(daily->currentText(), QStringLiteral("ABC\\X1"));
    }

    // A new result starts at the left, where the time and the instance are, whatever the
    // grid was scrolled to.
    void newResultScrollsBackToTheStart()
    {
        fillDay();
        HistoryResultPane* pane = m_pages->daily()->result();
        // At 600 px the 71 columns do not fit, so the grid scrolls horizontally.
        m_pages->daily()->resize(600, 500);
        m_pages->daily()->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_pages->daily()));
        runDaily();
        QTableView* view = pane->grid()->view();
        // QTRY waits for layout to set the scroll range after the rows arrive.
        QTRY_VERIFY(view->horizontalScrollBar()->maximum() > 0);
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        // The second run returns the same rows, yet both scroll bars must come back to 0.
        runDaily();
        QCOMPARE(view->horizontalScrollBar()->value(), 0);
        QCOMPARE(view->verticalScrollBar()->value(), 0);
    }

    void saveButtonsSignalOnlyWithRows_data()
    {
        QTest::addColumn<bool>("summary");
        QTest::addColumn<QString>("button");
        QTest::newRow("daily grid") << false << "btnExportDaily";
        QTest::newRow("daily chart") << false << "BtnInsertImage";
        QTest::newRow("summary grid") << true << "btnExportAverage";
        QTest::newRow("summary chart") << true << "BtnInsertImage1";
    }
    void saveButtonsSignalOnlyWithRows()
    {
        QFETCH(bool, summary);
        QFETCH(QString, button);
        QWidget* page = summary ? static_cast<QWidget*>(m_pages->summary()) : m_pages->daily();
        // The object name's prefix picks the signal: the btnExport buttons save the grid, the
        // others the chart.
        const bool grid = button.startsWith(QLatin1String("btnExport"));
        // The string SIGNAL form lets one spy take either signal, chosen at run time.
        QSignalSpy spy(page, grid ? SIGNAL(saveGridRequested()) : SIGNAL(saveChartRequested()));
        auto* b = page->findChild<QToolButton*>(button);
        QVERIFY(b);
        b->click();
        // With no rows, a click emits nothing.
        QCOMPARE(spy.count(), 0);
        fillDay();
        if (summary) {
            m_pages->summary()->instanceBox()->setEditText(QStringLiteral("SRV\\A"));
            runSummary();
        } else {
            runDaily();
        }
        b->click();
        QCOMPARE(spy.count(), 1);
    }

    // The pages over a PostgreSQL history show what they show over the file, cell for
    // cell, for the same samples; its instance box lists every instance in the store.
    void pagesOverAServerShowWhatTheFileShows()
    {
        // The test is skipped when no PostgreSQL server is available for tests.
        REQUIRE_POSTGRES();
        PgTestServer::Database pg;
        // fillDay writes into the file. The block below copies every file row, in rowid order, to
        // the server in a single write.
        fillDay();
        {
            QString error;
            const auto sink = openHistorySink(pg.location(), {}, &error);
            QVERIFY2(sink, qPrintable(error));
            RawDb file(m_history->store->path());
            QSqlQuery q(file.db());
            QVERIFY(q.exec(QStringLiteral("SELECT * FROM SQLPerfTbl ORDER BY rowid")));
            std::deque<QVariantList> rows;
            while (q.next()) {
                QVariantList row;
                // Only the first ColumnCount values of each SELECT * row are copied.
                for (int i = 0; i < SampleSchema::ColumnCount; ++i)
                    row << q.value(i);
                rows.push_back(row);
            }
            // An empty error means the server took the whole batch.
            QCOMPARE(sink->write(rows, int(rows.size())).error, QString());
        }
        HistoryStore server(pg.location());
        // The spy is made before openOrCreate, so an instancesLoaded emitted during the open is
        // still counted.
        QSignalSpy listed(&server, &HistoryStore::instancesLoaded);
        server.openOrCreate();
        HistoryPages serverPages(&server);
        serverPages.resetDates(QDate(2014, 3, 1));
        QVERIFY(listed.wait(10000));
        // The server lists SRV\A and SRV\B, the two instances fillDay wrote samples for.
        QCOMPARE(serverPages.instances()->names(),
                 (QStringList{QStringLiteral("SRV\\A"), QStringLiteral("SRV\\B")}));

        for (HistoryPages* pages : {m_pages.get(), &serverPages}) {
            pages->daily()->instanceBox()->setEditText(QStringLiteral("SRV\\A"));
            pages->summary()->instanceBox()->setEditText(QStringLiteral("SRV\\A"));
            QSignalSpy daily(pages->daily(), &DailyHistoryPage::queryFinished);
            QSignalSpy summary(pages->summary(), &SummaryHistoryPage::queryFinished);
            pages->daily()->runQuery();
            pages->summary()->runQuery();
            QVERIFY(daily.wait(10000));
            // Summary may already have finished while daily was awaited, so its count is checked
            // before waiting again.
            QVERIFY(summary.count() > 0 || summary.wait(10000));
        }
        QCOMPARE(m_pages->daily()->result()->model()->rowCount(), 5);
        // The cell texts must match in both shape and content.
        QCOMPARE(cells(serverPages.daily()->result()->model()), cells(m_pages->daily()->result()->model()));
        QVERIFY(m_pages->summary()->result()->model()->rowCount() > 0);
        QCOMPARE(cells(serverPages.summary()->result()->model()),
                 cells(m_pages->summary()->result()->model()));

        // An instance another writer adds shows when the list drops down; the typed text stays.
        {
            QString error;
            const auto other = openHistorySink(pg.location(), {}, &error);
            QVERIFY2(other, qPrintable(error));
            QCOMPARE(
                other->write({sampleRow(QStringLiteral("SRV\\C"), at("2014-03-01 08:00:00.000"))}, 1).error,
                QString());
        }
        InstanceBox* box = serverPages.daily()->instanceBox();
        box->setEditText(QStringLiteral("SRV\\A"));
        QSignalSpy again(&server, &HistoryStore::instancesLoaded);
        // Opening the popup reloads the list from the server, which now includes SRV\C; the typed
        // SRV\A must survive the reload.
        box->showPopup();
        QVERIFY(again.wait(10000));
        box->hidePopup();
        QCOMPARE(serverPages.instances()->names().size(), 3);
        QCOMPARE(serverPages.instances()->names().last(), QStringLiteral("SRV\\C"));
        QCOMPARE(box->currentText(), QStringLiteral("SRV\\A"));
    }

private:
    // Flattens the model row by row into display strings, so two models are equal only with the
    // same shape and the same text in every cell.
    static QStringList cells(const QAbstractItemModel* model)
    {
        QStringList texts;
        for (int r = 0; r < model->rowCount(); ++r)
            for (int c = 0; c < model->columnCount(); ++c)
                texts << model->index(r, c).data().toString();
        return texts;
    }

    // Five samples of SRV\A on 1 March 2014, the third without a CPU value; one of another
    // instance and one on the next day.
    void fillDay()
    {
        const char* times[] = {"2014-03-01 08:00:00.000", "2014-03-01 08:10:00.000",
                               "2014-03-01 08:20:00.000", "2014-03-01 08:40:00.000",
                               "2014-03-01 09:00:00.000"};
        int i = 0;
        for (const char* t : times) {
            // ++i runs before the multiply, so the CPU values are 10, 20, 30, 40 and 50; the third
            // is then cleared.
            QVariantList row = sampleRow(QStringLiteral("SRV\\A"), at(t), 10.0 * ++i);
            if (i == 3)
                row[SampleSchema::indexOf(u"SQLCPUUsage")] = QVariant();
            m_history->store->writeSample(row);
        }
        // A row of another instance and a row of the next day, which queries of SRV\A on 1 March
        // must leave out.
        m_history->store->writeSample(sampleRow(QStringLiteral("SRV\\B"), at("2014-03-01 08:00:00.000")));
        m_history->store->writeSample(sampleRow(QStringLiteral("SRV\\A"), at("2014-03-02 00:00:00.000")));
    }

    void runDaily()
    {
        DailyHistoryPage* page = m_pages->daily();
        // Always queries SRV\A over the pages' current dates.
        page->instanceBox()->setEditText(QStringLiteral("SRV\\A"));
        QSignalSpy done(page, &DailyHistoryPage::queryFinished);
        page->runQuery();
        QVERIFY(done.wait(10000));
    }

    // "Execute Query" on the summary page, waiting for its rows (or its error).
    void runSummary()
    {
        // Unlike runDaily this sets no instance; callers set it first.
        SummaryHistoryPage* page = m_pages->summary();
        QSignalSpy done(page, &SummaryHistoryPage::queryFinished);
        page->runQuery();
        QVERIFY(done.wait(10000));
    }

    // Members are destroyed in reverse order, so the pages also go before the store they point
    // into.
    std::unique_ptr<FreshHistory> m_history;
    std::unique_ptr<HistoryPages> m_pages;
};

// A full application is needed, since these tests show widgets and use the clipboard.
QTEST_MAIN(TestHistoryPages)
#include "tst_historypages.moc"
