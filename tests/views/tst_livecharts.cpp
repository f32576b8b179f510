/*
 * Qt Test suite for the live chart views. It checks the chart catalog (page order, captions,
 * fields), how a ChartPage lays its charts out in splitter columns, and how ChartRefresher draws
 * the selected page from the sample and wait MemTables. Tests fill tables with the helpers below,
 * then either call refreshGraph, which draws at once, or startRefreshGraph, which hands the work
 * to a worker whose result comes back through the refreshed signal. After that they inspect point
 * counts, points and plot geometry. Rig reads the selected page through a lambda, so a test
 * switches pages by assigning rig.selected.
 */
#include "sampling/memtable.h"
#include "sampling/sampleschema.h"
#include "sampling/waitschema.h"
#include "views/chartcatalog.h"
#include "views/chartpage.h"
#include "views/chartrefresher.h"
#include "views/timeserieschart.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

// Time of the first row. fill spaces rows 5 s apart from here, and workerDeliversOnTheGuiThread
// turns a point's x back into a row index with (x - Start in ms) / 5000.
const QDateTime Start(QDate(2024, 5, 14), QTime(14, 0, 0));

QList<QPointF> pointsOf(const TimeSeriesChart* chart)
{
    return chart->points();
}

// A row of the table's schema: the time, and every numeric column `value` (null when NaN).
QVariantList row(const MemTable& table, const QDateTime& time, double value)
{
    // Values follow the schema's column order, so the list can go straight to appendRow.
    QVariantList out;
    for (const SchemaColumn& c : table.schema()) {
        switch (c.kind) {
        // Every text column gets the same fixed string. Only the numeric columns matter to the
        // charts.
        case FieldKind::Text:
            out << QStringLiteral("SRV\\A");
            break;
        case FieldKind::DateTime:
            out << time;
            break;
        default:
            // Numeric and other kinds all take `value`. A NaN becomes a null QVariant, which lets
            // a caller make empty cells.
            out << (std::isnan(value) ? QVariant() : QVariant(value));
        }
    }
    return out;
}

// Rows are in time order, 5 s apart. Their values cycle through base..base+6 by i % 7; for
// example, with base 10, row 8 gets 10 + 1 = 11.
void fill(MemTable& table, int rows, double base = 10)
{
    for (int i = 0; i < rows; ++i)
        table.appendRow(row(table, Start.addSecs(5LL * i), base + i % 7));
}

// Rows whose every metric has its own size, from single digits to hundreds of thousands:
// the value labels of stacked charts differ in width.
void fillVaried(MemTable& table, int rows)
{
    // Columns up to CollectionTime keep what row() put there. Each later column c gets 10^(c % 6)
    // times 1, 2 or 3. For example, c = 9 and i = 4 give 10^3 * 2 = 2000, and the largest value is
    // 10^5 * 3 = 300000.
    for (int i = 0; i < rows; ++i) {
        QVariantList r = row(table, Start.addSecs(5LL * i), 0);
        for (int c = SampleSchema::CollectionTime + 1; c < r.size(); ++c)
            r[c] = std::pow(10.0, c % 6) * (1 + i % 3);
        table.appendRow(r);
    }
}

} // namespace

// QTest runs the private slots in declaration order, and it feeds each `_data` function's rows to
// the test of the same name.
class TestLiveCharts final : public QObject {
    Q_OBJECT

    // The chart pages, a refresher over them, and the two tables, as the main window has them.
    struct Rig {
        MemTable samples{QStringLiteral("GraphMemTbl"), SampleSchema::columns()};
        MemTable waits{QStringLiteral("WaitsTbl"), WaitSchema::columns()};
        QList<ChartPage*> pages;
        // The refresher reads this on each refresh through the lambda set in the constructor.
        // Tests assign it to change which page counts as shown.
        std::optional<PageId> selected = PageId::Glance;
        std::unique_ptr<ChartRefresher> refresher;

        // Both tables are opened before the refresher is built over them. Every catalog page gets
        // the same fixed size and is registered with the refresher, so the refresher can look
        // pages up by id.
        Rig()
        {
            samples.open();
            waits.open();
            refresher = std::make_unique<ChartRefresher>(&samples, &waits);
            for (const ChartCatalog::Page& def : ChartCatalog::pages()) {
                pages.append(new ChartPage(def));
                pages.last()->resize(950, 700);
                refresher->addPage(pages.last());
            }
            // The lambda captures `this`, so the Rig must stay where it was built for as long as
            // the refresher lives.
            refresher->setSelectedPage([this] { return selected; });
        }
        // The refresher goes first. It hands pages back by id, so it keeps pointers to them, and
        // deleting the pages first would leave those pointers dangling while it is torn down.
        ~Rig()
        {
            refresher.reset();
            qDeleteAll(pages);
        }
        ChartPage* page(PageId id) const { return refresher->page(id); }
        // Counts the charts of a page that have at least one point; the bool adds as 0 or 1.
        int drawnCharts(PageId id) const
        {
            int n = 0;
            for (TimeSeriesChart* c : page(id)->charts())
                n += c->pointCount() > 0;
            return n;
        }
    };

    // One built page per page name, shared across all rows of charts. shared_ptr lets the QHash
    // copy its values.
    QHash<QString, std::shared_ptr<ChartPage>> m_built;

private Q_SLOTS:
    // Frees the cached pages once every test has run.
    void cleanupTestCase() { m_built.clear(); }

    // Page object names and captions must come in tab order. The total of 84 is the sum of each
    // page's charts in refresh order: 11 + 11 + 11 + 11 + 8 + 5 + 7 + 5 + 15.
    void pagesInTabOrder()
    {
        QStringList names, captions;
        int charts = 0;
        for (const ChartCatalog::Page& p : ChartCatalog::pages()) {
            names << PageIds::objectName(p.id);
            captions << PageIds::caption(p.id);
            charts += int(ChartCatalog::chartsInRefreshOrder(p).size());
        }
        QCOMPARE(names, QStringList({"tbGlance", "tbIO", "tbDB", "tbCache", "tbtempdb", "tbParam", "tbMirror",
                                     "tbAlways", "tbWaitGraph"}));
        QCOMPARE(captions, QStringList({"At a Glance", "I/O and Memory", "Page and Lock",
                                        "Cache Hit and others", "tempdb and others", "Parameterization",
                                        "Database Mirroring", "AlwaysOn", "Wait (ms/sec)"}));
        QCOMPARE(charts, 84);
        // Every metric of the sample has its chart: all columns but the instance and the time.
        QStringList charted;
        // Only pages fed from the sample table are counted here. Sorting both lists and comparing
        // them means each metric column after CollectionTime has exactly one chart, since a
        // duplicate or a gap would make the lists differ.
        for (const ChartCatalog::Page& p : ChartCatalog::pages())
            if (p.source == ChartCatalog::Source::Samples)
                for (const ChartCatalog::Chart& c : ChartCatalog::chartsInRefreshOrder(p))
                    charted << c.field;
        QStringList metrics;
        for (int i = SampleSchema::CollectionTime + 1; i < SampleSchema::ColumnCount; ++i)
            metrics << SampleSchema::column(i).columnName();
        charted.sort();
        metrics.sort();
        QCOMPARE(charted, metrics);
        // Wait Detail is a tab with no catalog entry, so it has no charts to build.
        QVERIFY(!ChartCatalog::page(PageId::WaitDetail));
    }

    // Each row gives the page's object name, the index of its column splitter pane, the chart's
    // object name, its title and the field it plots. Within a page and column, rows list the
    // charts top to bottom, which is not always ascending chart number (see tbIO's second column).
    void charts_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("chart");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("field");
        struct C {
            const char *page, *chart, *title, *field;
            int column;
        };
        // clang-format off
        const C charts[] = {
            {"tbGlance", "DBChart101", "SQL CPU (%)", "SQLCPUUsage", 0},
            {"tbGlance", "DBChart102", "Batch Requests/Sec", "BatchRequestsPerSec", 0},
            {"tbGlance", "DBChart103", "Transactions/Sec", "TransactionsSec", 0},
            {"tbGlance", "DBChart104", "Lock Requests/Sec", "LockRequestsSec", 0},
            {"tbGlance", "DBChart105", "Page Splits/Sec", "PageSplitsPerSec", 0},
            {"tbGlance", "DBChart106", "I/O Response (ms)", "IOResponseTimeMS", 1},
            {"tbGlance", "DBChart107", "Session Running (#)", "SessionRunning", 1},
            {"tbGlance", "DBChart108", "Waiting Tasks (#)", "WaitingTasks", 1},
            {"tbGlance", "DBChart109", "Processes Blocked (#)", "ProcessesBlocked", 1},
            {"tbGlance", "DBChart110", "Network I/O Waits (ms)", "NetworkIOwaitsMS", 1},
            {"tbGlance", "DBChart111", "Signal Wait (%)", "pctSignalWait", 1},
            {"tbIO", "DBChart201", "MB/Sec Read", "MBSecRead", 0},
            {"tbIO", "DBChart202", "MB/Sec Written", "MBSecWritten", 0},
            {"tbIO", "DBChart203", "Page Reads/Sec", "PageReadsSec", 0},
            {"tbIO", "DBChart204", "Page Writes/Sec", "PageWritesSec", 0},
            {"tbIO", "DBChart205", "Page Lookups/Sec", "PageLookupsSec", 0},
            {"tbIO", "DBChart209", "Read Ahead Pages/Sec", "ReadAheadPagesSec", 1},
            {"tbIO", "DBChart207", "Checkpoints Pages/Sec", "CheckPointsPagesPerSec", 1},
            {"tbIO", "DBChart208", "Lazy Writes/Sec", "LazyWritesPerSec", 1},
            {"tbIO", "DBChart206", "Log Flushes/Sec", "Log_Flushes_sec", 1},
            {"tbIO", "DBChart210", "Memory Grants Pending", "Memory_Grants_Pending", 1},
            {"tbIO", "DBChart211", "Free list stalls/Sec", "Free_list_stalls_sec", 1},
            {"tbDB", "DBChart301", "Index Searches/Sec", "IndexSearchesSec", 0},
            {"tbDB", "DBChart302", "Full Scans/Sec", "FullScansSec", 0},
            {"tbDB", "DBChart303", "Pages Allocated/Sec", "Pages_Allocated_sec", 0},
            {"tbDB", "DBChart304", "Page Deallocations/Sec", "Page_Deallocations_sec", 0},
            {"tbDB", "DBChart305", "Latch Waits/Sec", "Latch_Waits_sec", 0},
            {"tbDB", "DBChart306", "Page compression attempts/Sec", "Page_compression_attempts_sec", 1},
            {"tbDB", "DBChart307", "Pages compressed/Sec", "Pages_compressed_sec", 1},
            {"tbDB", "DBChart308", "Page I/O Latch Waits (ms)", "PageIOLatchWaitsMS", 1},
            {"tbDB", "DBChart309", "Page Latch Waits (ms)", "PageLatchWaitsMS", 1},
            {"tbDB", "DBChart310", "Lock Timeouts/Sec", "LockTimeoutsSec", 1},
            {"tbDB", "DBChart311", "Lock Waits/Sec", "LockWaitsSec", 1},
            {"tbCache", "DBChart401", "Buffer Cache Hit Ratio", "BufferCacheHitRatio", 0},
            {"tbCache", "DBChart402", "Plan Cache Hit Ratio", "PlanCacheHitRatio", 0},
            {"tbCache", "DBChart403", "Object Plan Cache Hit Ratio", "ObjectPlanCacheHitRatio", 0},
            {"tbCache", "DBChart404", "SQL Plan Cache Hit Ratio", "SQLPlanCacheHitRatio", 0},
            {"tbCache", "DBChart405", "Log write waits (ms)", "Log_write_waits", 0},
            {"tbCache", "DBChart406", "Page Life Expectancy (min)", "PageLifeExpectancy", 1},
            {"tbCache", "DBChart407", "Session Count (user)", "SessionCountUser", 1},
            {"tbCache", "DBChart408", "Session Count (system)", "SessionCountSystem", 1},
            {"tbCache", "DBChart409", "Connection Memory (kb)", "ConnectionMemoryKB", 1},
            {"tbCache", "DBChart410", "Lock Memory (kb)", "LockMemoryKB", 1},
            {"tbCache", "DBChart411", "Optimizer Memory (kb)", "OptimizerMemoryKB", 1},
            {"tbtempdb", "DBChart801", "Errors/Sec", "Errors_sec", 0},
            {"tbtempdb", "DBChart802", "Free Space in tempdb (mb)", "Free_Space_in_tempdb_MB", 0},
            {"tbtempdb", "DBChart803", "Work Tables Created/Sec", "WorkTablesCreatedSec", 0},
            {"tbtempdb", "DBChart804", "Work Files Created/Sec", "WorkFilesCreatedSec", 0},
            {"tbtempdb", "DBChart806", "tempdb I/O Response (ms)", "tempdbIOResponseMS", 1},
            {"tbtempdb", "DBChart807", "tempdb I/O MB/Sec", "tempdbIOMBPerSec", 1},
            {"tbtempdb", "DBChart808", "Active Temp Tables (#)", "ActiveTempTables", 1},
            {"tbtempdb", "DBChart805", "Temp Tables Creation Rate/Sec", "Temp_Tables_Creation_Rate", 1},
            {"tbParam", "DBChart901", "Forced Parameterizations/Sec", "Forced_Parameterizations_sec", 0},
            {"tbParam", "DBChart902", "Auto-Param Attempts/Sec", "Auto_Param_Attempts_sec", 0},
            {"tbParam", "DBChart903", "Failed Auto-Params/Sec", "Failed_Auto_Params_sec", 0},
            {"tbParam", "DBChart904", "Compilations/Sec", "CompilationsPerSec", 0},
            {"tbParam", "DBChart905", "Re-Compilations/Sec", "ReCompilationsPerSec", 0},
            {"tbMirror", "DBChart501", "Send/Receive Ack Time (ms)", "SendReceiveAckTimeMS", 0},
            {"tbMirror", "DBChart502", "Log KB Sent/Sec", "LogKBSentSec", 0},
            {"tbMirror", "DBChart503", "KB Sent/Sec", "KBSentSec", 0},
            {"tbMirror", "DBChart504", "KB Received/Sec", "KBReceivedSec", 0},
            {"tbMirror", "DBChart505", "Transaction Delay (ms)", "TransactionDelay", 1},
            {"tbMirror", "DBChart506", "Log Send Queue (kb)", "LogSendQueueKB", 1},
            {"tbMirror", "DBChart507", "Redo Queue (kb)", "RedoQueueKB", 1},
            {"tbAlways", "DBChart601", "KB Sent to Transport/Sec", "KB_Sent_to_TransportSec", 0},
            {"tbAlways", "DBChart602", "KB Sent to Replica/Sec", "KB_Sent_to_ReplicaSec", 0},
            {"tbAlways", "DBChart603", "KB Received from Replica/Sec", "KB_Received_from_ReplicaSec", 0},
            {"tbAlways", "DBChart604", "Flow Control (ms/sec)", "Flow_Control_Time_ms_Per_Sec", 0},
            {"tbAlways", "DBChart605", "Flow Control/Sec", "Flow_ControlSec", 0},
            {"tbWaitGraph", "DBChart701", "Avg Waiting Tasks (#)", "AvgWaitingTask", 0},
            {"tbWaitGraph", "DBChart702", "Buffer I/O", "BufferIO", 0},
            {"tbWaitGraph", "DBChart703", "Buffer Latch", "BufferLatch", 0},
            {"tbWaitGraph", "DBChart704", "Latch", "Latch", 0},
            {"tbWaitGraph", "DBChart705", "Lock", "Lock", 0},
            {"tbWaitGraph", "DBChart706", "Logging", "Logging", 1},
            {"tbWaitGraph", "DBChart707", "Memory", "Memory", 1},
            {"tbWaitGraph", "DBChart708", "Compilation", "Compilation", 1},
            {"tbWaitGraph", "DBChart709", "Transaction", "Transaction", 1},
            {"tbWaitGraph", "DBChart710", "Network I/O", "NetworkIO", 1},
            {"tbWaitGraph", "DBChart711", "Parallelism", "Parallelism", 2},
            {"tbWaitGraph", "DBChart712", "Backup", "Backup", 2},
            {"tbWaitGraph", "DBChart713", "SQLCLR", "SQLCLR", 2},
            {"tbWaitGraph", "DBChart714", "User Waits", "UserWaits", 2},
            {"tbWaitGraph", "DBChart715", "FullText Search", "FullTextSearch", 2},
        };
        // clang-format on
        for (const C& c : charts)
            QTest::newRow(c.chart) << c.page << c.column << c.chart << c.title << c.field;
    }
    // Every chart sits in its page's column, in table order top to bottom, with its title,
    // and is refreshed with its field of the page's table.
    void charts()
    {
        QFETCH(QString, page);
        QFETCH(int, column);
        QFETCH(QString, chart);
        QFETCH(QString, title);
        QFETCH(QString, field);
        // Every page name in the table is a known one, so the optional from fromObjectName is
        // dereferenced directly.
        const ChartCatalog::Page* def = ChartCatalog::page(*PageIds::fromObjectName(page));
        QVERIFY(def);
        // One page per name for the whole table: building charts is the slow part.
        if (!m_built.contains(page))
            m_built.insert(page, std::make_shared<ChartPage>(*def));
        const ChartPage& widget = *m_built.value(page);
        TimeSeriesChart* c = widget.chart(chart);
        QVERIFY(c);
        QCOMPARE(c->chartTitle(), title);
        // fields() runs parallel to charts(): entry i is the field of chart i. value() yields an
        // empty string when out of range, so a mismatch fails the compare rather than indexing
        // past the end.
        QCOMPARE(widget.fields().value(widget.charts().indexOf(c)), field);
        // Checked before indexing columnStacks so that a bad column index fails cleanly.
        QVERIFY(column < widget.columnStacks().size());
        QSplitter* stack = widget.columnStacks()[column];
        // The chart's index in its column's splitter must equal its index in the catalog's list
        // for that column.
        const QList<ChartCatalog::Chart>& inColumn = def->columns[column];
        const auto at = std::find_if(inColumn.begin(), inColumn.end(),
                                     [&](const ChartCatalog::Chart& x) { return x.name == chart; });
        QVERIFY(at != inColumn.end());
        QCOMPARE(stack->indexOf(c), int(at - inColumn.begin()));
        // tbWaitGraph is the only page whose source is the wait table, and its fields must exist
        // in WaitSchema. Every other page reads SampleSchema.
        const bool waits = page == u"tbWaitGraph";
        QCOMPARE(def->source, waits ? ChartCatalog::Source::Waits : ChartCatalog::Source::Samples);
        QVERIFY((waits ? WaitSchema::indexOf(field) : SampleSchema::indexOf(field)) >= 0);
    }

    // charts() is in refresh order, which is ascending chart number. In the layout, DBChart209
    // sits above DBChart206.
    void refreshOrderIsAscendingChartNumber()
    {
        ChartPage io(*ChartCatalog::page(PageId::IoAndMemory));
        QStringList names;
        for (TimeSeriesChart* c : io.charts())
            names << c->objectName();
        QCOMPARE(names, QStringList({"DBChart201", "DBChart202", "DBChart203", "DBChart204", "DBChart205",
                                     "DBChart206", "DBChart207", "DBChart208", "DBChart209", "DBChart210",
                                     "DBChart211"}));
        // fields() follows that same order: index 5 is DBChart206, whose field is Log_Flushes_sec.
        QCOMPARE(io.fields()[5], QStringLiteral("Log_Flushes_sec"));
    }

    // Each row gives the page, the name of its column splitter, and the first pane's default
    // width. An empty name marks a one-column page. tbWaitGraph also has an inner splitter inside
    // the column splitter, with its own default first-pane size.
    void splitters_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("splitter");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("inner");
        QTest::addColumn<int>("innerPosition");
        QTest::newRow("tbGlance") << "tbGlance"
                                  << "RzSplitterS01" << 600 << "" << 0;
        QTest::newRow("tbIO") << "tbIO"
                              << "RzSplitterS02" << 600 << "" << 0;
        QTest::newRow("tbDB") << "tbDB"
                              << "RzSplitterS03" << 600 << "" << 0;
        QTest::newRow("tbCache") << "tbCache"
                                 << "RzSplitterS04" << 600 << "" << 0;
        QTest::newRow("tbMirror") << "tbMirror"
                                  << "RzSplitterS05" << 600 << "" << 0;
        QTest::newRow("tbtempdb") << "tbtempdb"
                                  << "RzSplitterS06" << 600 << "" << 0;
        QTest::newRow("tbParam") << "tbParam"
                                 << "" << 0 << "" << 0;
        QTest::newRow("tbAlways") << "tbAlways"
                                  << "" << 0 << "" << 0;
        QTest::newRow("tbWaitGraph") << "tbWaitGraph"
                                     << "RzSplitterW01" << 300 << "RzSplitterW02" << 290;
    }
    // "Default vertical position" puts the column splitters back after the user dragged
    // them, and pressing it twice changes nothing.
    void splitters()
    {
        QFETCH(QString, page);
        QFETCH(QString, splitter);
        QFETCH(int, position);
        QFETCH(QString, inner);
        QFETCH(int, innerPosition);
        // At 1100 px wide the page has room for the default position, so sizes()[0] can be
        // compared with it exactly.
        ChartPage widget(*ChartCatalog::page(*PageIds::fromObjectName(page)));
        widget.resize(1100, 700);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        // A one-column page has no column splitter, a single stack, and no child splitter whose
        // name starts with RzSplitter.
        if (splitter.isEmpty()) {
            QVERIFY(!widget.columnSplitter());
            QCOMPARE(widget.columnStacks().size(), 1);
            QVERIFY(widget.findChildren<QSplitter*>(QRegularExpression("^RzSplitter")).isEmpty());
            return;
        }
        auto* s = widget.findChild<QSplitter*>(splitter);
        QVERIFY(s);
        QCOMPARE(s, widget.columnSplitter());
        QCOMPARE(s->orientation(), Qt::Horizontal);
        QCOMPARE(s->sizes().value(0), position);
        // The user drags the splitter: the window's size changes no longer move it.
        QSplitterHandle* handle = s->handle(1);
        const QPoint grip = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        QTest::mouseMove(handle, grip + QPoint(-60, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(-60, 0));
        const int dragged = s->sizes().value(0);
        QVERIFY(dragged < position);
        // QTRY waits until the splitter has followed the resize; the page's margins take the 4 px.
        // After that, the first pane keeps the dragged width instead of snapping back.
        widget.resize(1000, 700);
        QTRY_COMPARE(s->width(), widget.width() - 4);
        QCOMPARE(s->sizes().value(0), dragged);
        // The default position is restored, and a second call leaves it unchanged.
        widget.defaultVerticalPosition();
        QCOMPARE(s->sizes().value(0), position);
        widget.defaultVerticalPosition();
        QCOMPARE(s->sizes().value(0), position);
        if (!inner.isEmpty()) {
            auto* i = widget.findChild<QSplitter*>(inner);
            QVERIFY(i);
            QCOMPARE(i->parentWidget(), s);
            QCOMPARE(i->sizes().value(0), innerPosition);
            // Moves the inner splitter the way a user would, so that the default can be seen to
            // restore it too.
            i->setSizes({150, 600});
            widget.defaultVerticalPosition();
            QCOMPARE(i->sizes().value(0), innerPosition);
        }
        // A page narrower than the position leaves the columns to its right the width
        // their charts need; a wide page again has the position.
        widget.resize(450, 700);
        QTRY_COMPARE(s->width(), widget.width() - 4);
        QVERIFY(s->sizes().value(0) < position);
        QVERIFY(s->sizes().value(1) >= s->widget(1)->minimumSizeHint().width());
        // Relayout can lag behind the resize, so QTRY waits for the position to come back once the
        // page is wide again.
        widget.resize(1100, 700);
        QTRY_COMPARE(s->sizes().value(0), position);
        // Each chart has its own pane: the stacks are splitters, not layouts.
        for (QSplitter* stack : widget.columnStacks())
            QCOMPARE(stack->orientation(), Qt::Vertical);
    }

    // With Glance selected, only its 11 charts get points. Pages that were never selected stay
    // empty even though both tables hold 50 rows.
    void refreshDrawsOnlyTheSelectedPage()
    {
        Rig rig;
        fill(rig.samples, 50);
        fill(rig.waits, 50);
        rig.refresher->refreshGraph();
        QCOMPARE(rig.drawnCharts(PageId::Glance), 11);
        QCOMPARE(rig.drawnCharts(PageId::IoAndMemory), 0);
        QCOMPARE(rig.drawnCharts(PageId::WaitGraph), 0);

        // Selecting the wait page draws its 15 charts from the wait table, and I/O and Memory,
        // never selected, still has none.
        rig.selected = PageId::WaitGraph;
        rig.refresher->refreshGraph();
        QCOMPARE(rig.drawnCharts(PageId::WaitGraph), 15);
        QCOMPARE(rig.drawnCharts(PageId::IoAndMemory), 0);
    }

    // "Wait Detail" has no charts here: nothing is drawn, only display updates go off.
    void waitDetailOnlySwitchesDisplayUpdatesOff()
    {
        // A first refresh draws Glance. Then 20 more rows with base 100 are added and display
        // updates are switched on before Wait Detail is selected.
        Rig rig;
        fill(rig.samples, 20);
        rig.refresher->refreshGraph();
        const int before = rig.page(PageId::Glance)->charts().first()->pointCount();
        fill(rig.samples, 20, 100);
        rig.samples.setDisplayUpdatesEnabled(true);
        rig.selected = PageId::WaitDetail;
        QSignalSpy refreshed(rig.refresher.get(), &ChartRefresher::refreshed);
        // With Wait Detail selected, the refresh only switches the table's display updates off.
        // Glance keeps its old point count and no refreshed signal goes out.
        rig.refresher->refreshGraph();
        QVERIFY(!rig.samples.displayUpdatesEnabled());
        QCOMPARE(rig.page(PageId::Glance)->charts().first()->pointCount(), before);
        QCOMPARE(refreshed.count(), 0);

        // startRefreshGraph still returns true here, yet no worker is left running. True means the
        // request was accepted, not that a worker started.
        rig.samples.setDisplayUpdatesEnabled(true);
        QVERIFY(rig.refresher->startRefreshGraph());
        QVERIFY(!rig.refresher->isRunning());
        QVERIFY(!rig.samples.displayUpdatesEnabled());
    }

    // The chart page that the page control shows decides; a page brought to the front is
    // drawn from the table at once, without waiting for the next sample.
    void pageControlSelects()
    {
        // Each chart page goes into a host widget on its own tab, and a blank fourth tab plays
        // Wait Detail.
        Rig rig;
        fill(rig.samples, 10);
        QTabWidget tabs;
        const QList<PageId> chartPages{PageId::Glance, PageId::IoAndMemory, PageId::PageAndLock};
        for (PageId id : chartPages) {
            auto* host = new QWidget;
            (new QVBoxLayout(host))->addWidget(rig.page(id));
            tabs.addTab(host, PageIds::caption(id));
        }
        tabs.addTab(new QWidget, QStringLiteral("Wait Detail"));
        // The rig deletes its pages.
        auto giveBack = qScopeGuard([&] {
            for (PageId id : chartPages)
                rig.page(id)->setParent(nullptr);
        });
        // Once the refresher watches the tab widget, a tab change triggers a refresh on a later
        // turn of the event loop, hence QTRY.
        rig.refresher->setPageControl(&tabs);
        QSignalSpy refreshed(rig.refresher.get(), &ChartRefresher::refreshed);
        tabs.setCurrentIndex(1);
        QTRY_COMPARE(rig.drawnCharts(PageId::IoAndMemory), 11);
        // The tab change alone gives one refreshed emission. Glance, never the current tab, stays
        // empty.
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(rig.drawnCharts(PageId::Glance), 0);
        // An explicit refresh emits again (count 2), and its argument names the page shown, I/O
        // and Memory.
        rig.refresher->refreshGraph();
        QCOMPARE(refreshed.last().value(0).value<PageId>(), PageId::IoAndMemory);

        tabs.setCurrentIndex(2);
        QTRY_COMPARE(rig.drawnCharts(PageId::PageAndLock), 11);
        // Moving to Page and Lock adds the third emission.
        QCOMPARE(refreshed.count(), 3);
        QCOMPARE(rig.drawnCharts(PageId::Glance), 0);
        // A page without charts draws nothing.
        tabs.setCurrentIndex(3);
        // A refresh comes on the next turns of the loop, as the ones above did.
        QTest::qWait(50);
        // After the tab without charts, the count is still 3: no refresh was signalled for it.
        QCOMPARE(refreshed.count(), 3);
    }

    // The charts of one column share the plot's left edge, so one moment lines up down the
    // page, though their value labels differ in width.
    void columnPlotsShareLeftEdge()
    {
        // fillVaried makes the value labels of one column differ in width. The page is shown so
        // that chart geometry is real before refreshing.
        Rig rig;
        fillVaried(rig.samples, 40);
        ChartPage* glance = rig.page(PageId::Glance);
        glance->show();
        QVERIFY(QTest::qWaitForWindowExposed(glance));
        rig.refresher->refreshGraph();
        for (QSplitter* stack : glance->columnStacks()) {
            QList<int> needed;
            QList<qreal> lefts;
            for (int i = 0; i < stack->count(); ++i) {
                auto* chart = qobject_cast<TimeSeriesChart*>(stack->widget(i));
                QVERIFY(chart);
                // neededPlotLeft is the left edge each chart would need for its own labels. The
                // plot's actual left edge must match the plotArea of the underlying QChart.
                needed << chart->neededPlotLeft();
                lefts << chart->plotRect().left();
                QCOMPARE(chart->chart()->plotArea().left(), chart->plotRect().left());
            }
            // Guards the premise: if every chart needed the same edge, the alignment check below
            // would prove nothing.
            QVERIFY2(*std::min_element(needed.begin(), needed.end()) <
                         *std::max_element(needed.begin(), needed.end()),
                     "the labels should differ in width");
            for (qreal left : lefts)
                QCOMPARE(left, qreal(*std::max_element(needed.begin(), needed.end())));
        }
    }

    void workerDeliversOnTheGuiThread()
    {
        Rig rig;
        // 2000 rows give the worker more rows than pixel columns, so its reduction has something
        // to thin out.
        fill(rig.samples, 2000);
        rig.samples.setDisplayUpdatesEnabled(true);
        QThread* gui = QThread::currentThread();
        QThread* deliveredOn = nullptr;
        // A direct connection runs the lambda in the emitting thread, so deliveredOn records where
        // refreshed was emitted.
        connect(
            rig.refresher.get(), &ChartRefresher::refreshed, this,
            [&] { deliveredOn = QThread::currentThread(); }, Qt::DirectConnection);
        QSignalSpy refreshed(rig.refresher.get(), &ChartRefresher::refreshed);

        // While a worker run is undelivered, isRunning is true and nothing has been drawn yet: the
        // points are not applied synchronously.
        QVERIFY(rig.refresher->startRefreshGraph());
        QVERIFY(rig.refresher->isRunning());
        // A second start while the first has not been delivered is refused.
        QVERIFY(!rig.refresher->startRefreshGraph());
        QCOMPARE(rig.drawnCharts(PageId::Glance), 0);

        // wait() spins the event loop for up to 5 s until the queued result is delivered.
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(refreshed.first().value(0).value<PageId>(), PageId::Glance);
        // The result was emitted on the GUI thread, and afterwards the refresher is idle and
        // display updates are off.
        QCOMPARE(deliveredOn, gui);
        QVERIFY(!rig.refresher->isRunning());
        QVERIFY(!rig.samples.displayUpdatesEnabled());

        // The worker's points are a reduction of the table: rows of it, in time order, at most
        // two per pixel column, the highest and lowest value among them.
        ChartPage* glance = rig.page(PageId::Glance);
        // Each chart must have more than two points and fewer than there are rows, which shows the
        // points were thinned.
        for (int i = 0; i < glance->charts().size(); ++i) {
            const QList<QPointF> points = pointsOf(glance->charts()[i]);
            QVERIFY(points.size() > 2);
            QVERIFY(points.size() < 2000);
            const int column = SampleSchema::indexOf(glance->fields()[i]);
            // The column's overall minimum and maximum over all rows, for comparison with the
            // plotted extremes.
            double lo = 1e300, hi = -1e300;
            for (int r = 0; r < rig.samples.rowCount(); ++r) {
                lo = std::min(lo, rig.samples.value(r, column).toDouble());
                hi = std::max(hi, rig.samples.value(r, column).toDouble());
            }
            double top = -1e300, bottom = 1e300;
            for (int p = 0; p < points.size(); ++p) {
                if (p > 0)
                    QVERIFY(points[p].x() >= points[p - 1].x());
                // Maps x back to its row. For example, x = Start + 35000 ms gives row 7, whose
                // value is 10 + 7 % 7 = 10. Each y must equal that row's value, and x must never
                // decrease.
                const int r = int((qint64(points[p].x()) - Start.toMSecsSinceEpoch()) / 5000);
                QCOMPARE(rig.samples.value(r, column).toDouble(), points[p].y());
                top = std::max(top, points[p].y());
                bottom = std::min(bottom, points[p].y());
            }
            // The highest and lowest plotted values equal the column's own extremes, so the
            // reduction never drops a peak.
            QCOMPARE(top, hi);
            QCOMPARE(bottom, lo);
        }
        // Once the first run has been delivered, a new start is accepted. Waiting for it keeps the
        // Rig from being destroyed mid-run.
        QVERIFY(rig.refresher->startRefreshGraph());
        QVERIFY(refreshed.wait(5000));
    }

    // A refresh on the GUI thread drawn while a worker refresh was under way is not
    // overwritten by the older worker result.
    void olderWorkerResultIsDropped()
    {
        // A worker starts over 30 rows with base 10. The table is then replaced by 5 rows with
        // base 500, which are drawn at once on the GUI thread.
        Rig rig;
        fill(rig.samples, 30, 10);
        QVERIFY(rig.refresher->startRefreshGraph());
        rig.samples.clear();
        fill(rig.samples, 5, 500);
        rig.refresher->refreshGraph();
        TimeSeriesChart* cpu = rig.page(PageId::Glance)->chart(QStringLiteral("DBChart101"));
        QCOMPARE(cpu->pointCount(), 5);
        // Once the worker has finished, the chart still shows the 5 newer points beginning at 500,
        // so the worker's result was not applied over them.
        QTRY_VERIFY(!rig.refresher->isRunning());
        QCOMPARE(cpu->pointCount(), 5);
        QCOMPARE(pointsOf(cpu).first().y(), 500.0);
    }

    void nullsLeaveNoPoint()
    {
        Rig rig;
        const int cpu = SampleSchema::indexOf(u"SQLCPUUsage");
        for (int i = 0; i < 10; ++i) {
            // Rows 1, 4 and 7 (i % 3 == 1) get a null CPU value, which leaves 7 of the 10 rows
            // with one.
            QVariantList r = row(rig.samples, Start.addSecs(5LL * i), 20 + i);
            if (i % 3 == 1)
                r[cpu] = QVariant();
            rig.samples.appendRow(r);
        }
        rig.refresher->refreshGraph();
        const QList<QPointF> points = pointsOf(rig.page(PageId::Glance)->chart(QStringLiteral("DBChart101")));
        QCOMPARE(points.size(), 7);
        for (const QPointF& p : points)
            QVERIFY(int(p.y() - 20) % 3 != 1);
        // Another chart of the same rows keeps all of them.
        QCOMPARE(rig.page(PageId::Glance)->chart(QStringLiteral("DBChart102"))->pointCount(), 10);
    }

    // After a first fill the placeholders (times only) come first with later times; the first
    // sample comes after them. Points go in time order and the axis spans the placeholders.
    void outOfOrderRowsPlotInTimeOrder()
    {
        Rig rig;
        const int time = SampleSchema::CollectionTime;
        // Nine placeholders carry only CollectionTime, from Start + 8 min to Start + 16 min. The
        // three real rows that follow are out of time order: 1 min, 0, 2 min.
        for (int k = 0; k < 9; ++k)
            rig.samples.appendPlaceholder({{time, Start.addSecs(60LL * (8 + k))}});
        rig.samples.appendRow(row(rig.samples, Start.addSecs(60), 7));
        rig.samples.appendRow(row(rig.samples, Start, 3));
        rig.samples.appendRow(row(rig.samples, Start.addSecs(120), 9));
        rig.refresher->refreshGraph();
        TimeSeriesChart* chart = rig.page(PageId::Glance)->chart(QStringLiteral("DBChart103"));
        const QList<QPointF> points = pointsOf(chart);
        // Placeholders give no points. The three real rows are plotted sorted by time: 3 at Start,
        // 7 at +1 min, 9 at +2 min.
        QCOMPARE(points.size(), 3);
        QCOMPARE(points[0], QPointF(double(Start.toMSecsSinceEpoch()), 3));
        QCOMPARE(points[1], QPointF(double(Start.addSecs(60).toMSecsSinceEpoch()), 7));
        QCOMPARE(points[2], QPointF(double(Start.addSecs(120).toMSecsSinceEpoch()), 9));
        // The axis runs from the earliest real row, Start, to the last placeholder, Start + 16
        // min.
        QCOMPARE(chart->rangeStart(), Start.toMSecsSinceEpoch());
        QCOMPARE(chart->rangeEnd(), Start.addSecs(60 * 16).toMSecsSinceEpoch());
    }

    void emptyOrClosedTableGivesEmptyCharts()
    {
        Rig rig;
        fill(rig.samples, 10);
        rig.refresher->refreshGraph();
        QCOMPARE(rig.drawnCharts(PageId::Glance), 11);
        // A refresh over a closed table leaves Glance's charts empty.
        rig.samples.close();
        rig.refresher->refreshGraph();
        QCOMPARE(rig.drawnCharts(PageId::Glance), 0);
        // The wait table was never filled, so a worker refresh of the wait page finishes with no
        // charts drawn.
        rig.samples.open();
        rig.selected = PageId::WaitGraph;
        QVERIFY(rig.refresher->startRefreshGraph());
        QTRY_VERIFY(!rig.refresher->isRunning());
        QCOMPARE(rig.drawnCharts(PageId::WaitGraph), 0);

        // No wait table at all: the wait charts stay empty.
        ChartRefresher bare(&rig.samples, nullptr);
        ChartPage waits(*ChartCatalog::page(PageId::WaitGraph));
        bare.addPage(&waits);
        bare.setSelectedPage([] { return std::optional(PageId::WaitGraph); });
        bare.refreshGraph();
        QCOMPARE(waits.charts().first()->pointCount(), 0);
    }
};

// QTEST_MAIN creates the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestLiveCharts)
#include "tst_livecharts.moc"
