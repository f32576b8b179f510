/*
 * A Qt Test suite for the session and plan views. It checks plan parsing and layout,
 * blocking-chain and blocking-tree analysis, the active-sessions memos, the banded grid's sorting,
 * frozen band, band hiding and grouping, and the server info grid. Helpers in the anonymous
 * namespace build shared fixtures: a plan read from the test data directory, active-session rows,
 * blocking rows from (blocked, blocker, ms) triples, and a depth-indented outline of a tree model.
 * Each test builds its own widgets and models, so no state passes between them.
 */
#include "views/bandedgrid.h"
#include "views/gridmodel.h"
#include "views/planview.h"
#include "views/serverinfogrid.h"
#include "views/sessions/activesessionspage.h"
#include "views/sessions/blockingchains.h"
#include "views/sessions/blockingpage.h"
#include "views/sessions/blockingtree.h"
#include "views/sessions/blockingtreeview.h"
#include "views/showplan.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

namespace {

// A small plan: a nested loop of an index seek and a key lookup that spills, with an
// implicit conversion and a missing index.
QString smallPlan()
{
    // TEST_DATA_DIR is pasted onto the file name by literal concatenation. If the file cannot be
    // opened, an empty string comes back, so the plan tests then fail on the parse rather than
    // crashing.
    QFile file(QStringLiteral(TEST_DATA_DIR "/smallplan.sqlplan"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

GridRows activeRows()
{
    // The first list holds column names and the second holds rows. Session 61 carries a plan and
    // session 62 has an empty one, so moving focus between them must both fill and empty the plan
    // pane.
    return {{"SessionID", "BatchText", "StatementText", "QueryPlan", "Score"},
            {{QVariant(61), "BEGIN TRAN; UPDATE a", "UPDATE a", smallPlan(), 10},
             {QVariant(62), "SELECT 2", "SELECT 2", QString(), 5}}};
}

// Blocking rows: blocked, blocker, wait in ms, and the blocker's status.
GridRows blockingRows(const QList<std::tuple<int, int, int>>& waits)
{
    // Only blocked, blocker and ms vary. For example, {60, 55, 4000} becomes {60, 55, 4000,
    // "sleeping", 1, "head55", "user60", "BEGIN TRAN UPDATE t"}, so the blocker's user name shows
    // which session a node stands for.
    GridRows rows{{"blocked_spid", "blocking_spid", "blocking_duration_ms", "blocking_status",
                   "blocking_open_tran", "blocking_db_user", "blocked_db_user", "blocking_sql_text"},
                  {}};
    // Structured bindings unpack each std::tuple in the order blocked, blocker, wait.
    for (const auto& [blocked, blocker, ms] : waits)
        rows.rows.append({blocked, blocker, ms, QStringLiteral("sleeping"), 1,
                          QStringLiteral("head%1").arg(blocker), QStringLiteral("user%1").arg(blocked),
                          QStringLiteral("BEGIN TRAN UPDATE t")});
    return rows;
}

// The sessions of the tree, depth first, each with its depth.
QStringList outline(const QStandardItemModel* model, const QModelIndex& parent = {}, int depth = 0)
{
    QStringList lines;
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex index = model->index(r, 0, parent);
        // Each level adds two spaces, so a grandchild such as 60 under 55 under 53 prints as "
        // 60".
        lines << QString(depth * 2, QLatin1Char(' ')) + index.data().toString();
        // Children are appended right after their parent, which gives pre-order lines that can be
        // compared as one list.
        lines << outline(model, index, depth + 1);
    }
    return lines;
}

} // namespace

// Each private slot is one test. A slot whose name ends in _data supplies rows for the slot of the
// same name without the suffix, which then runs once per row.
class TestSessionPages final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void planSummaryListsOperatorsWithTheirCostShares()
    {
        const PlanSummary plan = ShowPlan::summarize(smallPlan());
        QVERIFY2(plan.ok, qPrintable(plan.error));
        QCOMPARE(plan.operators.size(), 3);
        QCOMPARE(plan.operators[0].physicalOp, QStringLiteral("Nested Loops"));
        QCOMPARE(plan.operators[1].depth, 1);
        QCOMPARE(plan.operators[2].parent, 0);
        // Own costs: 1.0 - 0.2 - 0.7, 0.2 and 0.7 of a whole of 1.0.
        QVERIFY(qAbs(plan.operators[0].costShare - 10.0) < 1e-9);
        QVERIFY(qAbs(plan.operators[1].costShare - 20.0) < 1e-9);
        QVERIFY(qAbs(plan.operators[2].costShare - 70.0) < 1e-9);
        // Only the key lookup, at 70 percent, carries the costliest flag. The nested loop's 10
        // percent does not.
        QVERIFY(plan.operators[2].costliest && !plan.operators[0].costliest);
        QCOMPARE(plan.operators[2].warnings, QStringList{QStringLiteral("SpillToTempDb (level 1)")});
        QCOMPARE(plan.operators[1].object, QStringLiteral("Orders.IX_Date"));
        // Plan-level warnings come separately from per-operator ones: the implicit conversion
        // first, then the missing index.
        QCOMPARE(plan.warnings.size(), 2);
        QVERIFY(plan.warnings[0].startsWith(QStringLiteral("PlanAffectingConvert: CONVERT_IMPLICIT")));
        QCOMPARE(plan.warnings[1],
                 QStringLiteral(
                     "Missing index on Sales.dbo.Orders, estimated impact 87.5%: CustomerCode (equality)"));
    }

    void planThatDoesNotParseSaysWhy_data()
    {
        QTest::addColumn<QString>("text");
        // The rows cover three failures: markup that is not well formed, well-formed XML that is
        // not a showplan, and no text at all.
        QTest::newRow("broken") << "<ShowPlanXML><RelOp></ShowPlanXML>";
        QTest::newRow("other xml") << "<root/>";
        QTest::newRow("empty") << "";
    }
    void planThatDoesNotParseSaysWhy()
    {
        QFETCH(QString, text);
        const PlanSummary plan = ShowPlan::summarize(text);
        QVERIFY(!plan.ok);
        QVERIFY(plan.operators.isEmpty());
        // The error must be a single line, so it can sit in a status line or note.
        QVERIFY(!plan.error.isEmpty() && !plan.error.contains(u'\n'));
        PlanView view;
        view.showPlan(text);
        QCOMPARE(view.tree()->topLevelItemCount(), 0);
        // On a failed parse the tree stays empty, but the note still explains why.
        QVERIFY(!view.noteText().isEmpty());
    }

    void indentedPlanKeepsEveryElement()
    {
        const QString plan = smallPlan();
        const QString laidOut = ShowPlan::indented(plan);
        // More than ten line breaks shows the text was actually laid out and not returned in one
        // line.
        QVERIFY(laidOut.count(u'\n') > 10);
        QVERIFY(laidOut.contains(QStringLiteral("\n  <BatchSequence>")));
        const PlanSummary before = ShowPlan::summarize(plan);
        const PlanSummary after = ShowPlan::summarize(laidOut);
        QVERIFY(after.ok);
        QCOMPARE(after.operators.size(), before.operators.size());
        QCOMPARE(after.warnings, before.warnings);
        // Text that does not parse comes back unchanged rather than emptied.
        QCOMPARE(ShowPlan::indented(QStringLiteral("<broken")), QStringLiteral("<broken"));
    }

    void planViewMarksTheCostliestOperator()
    {
        PlanView view;
        view.showPlan(smallPlan());
        QCOMPARE(view.tree()->topLevelItemCount(), 1);
        // Under the Nested Loops root, child 0 is the index seek and child 1 is the key lookup.
        QTreeWidgetItem* lookup = view.tree()->topLevelItem(0)->child(1);
        QCOMPARE(lookup->text(0), QStringLiteral("Key Lookup"));
        QVERIFY(lookup->font(0).bold());
        QVERIFY(!view.tree()->topLevelItem(0)->font(0).bold());
        QVERIFY(view.noteText().contains(QStringLiteral("Missing index on Sales.dbo.Orders")));
    }

    void chainHeadsOfABlockingChain()
    {
        // 1 is blocked by 2, which is blocked by 3; 5 is blocked by 3 too.
        const GridRows rows{{"blocked_spid", "blocking_spid"}, {{1, 2}, {2, 3}, {5, 3}}};
        const BlockingChains chains = BlockingChains::of(rows);
        // A head blocks others but is never blocked itself. Here 3 blocks 2 and 5 and waits on
        // nothing, so it is the only head.
        QCOMPARE(chains.heads, QSet<qint64>{3});
        QCOMPARE(chains.blocked, (QSet<qint64>{1, 2, 5}));
        QCOMPARE(chains.summary(), QStringLiteral("3 blocked, 1 head"));
        // The count decides singular or plural: "1 head", but "0 heads".
        QCOMPARE(BlockingChains::of({}).summary(), QStringLiteral("0 blocked, 0 heads"));

        BlockingPage page;
        page.showRows(rows);
        QCOMPARE(page.summaryText(), QStringLiteral("3 blocked, 1 head"));
        QAbstractItemModel* shown = page.grid()->model();
        // The tester checks the model's consistency for as long as it lives, including through
        // later changes.
        QAbstractItemModelTester tester(shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The column is found by its header text, so the check does not depend on column order.
        int blockingColumn = -1;
        for (int c = 0; c < shown->columnCount(); ++c)
            if (shown->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Blocking spid"))
                blockingColumn = c;
        QVERIFY(blockingColumn >= 0);
        // Row 1 is session 2 blocked by 3. Session 3 is a head, so its cell is bold and decorated.
        // Row 0's blocker, 2, is itself blocked, so it gets no decoration.
        QVERIFY(shown->index(1, blockingColumn).data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(!shown->index(0, blockingColumn).data(Qt::DecorationRole).isValid());
        QVERIFY(shown->index(1, blockingColumn).data(Qt::DecorationRole).isValid());
        QVERIFY(page.autoSave() && !page.autoCollect());
    }

    void memosFollowTheFocusedRow()
    {
        ActiveSessionsPage page;
        auto* include = page.findChild<QCheckBox*>(QStringLiteral("chkIncludePlan"));
        auto* properties = page.findChild<QToolButton*>(QStringLiteral("btnXMLQueryPlan"));
        QVERIFY(include && properties);
        // The plan properties button stays enabled only while the include-plan box is checked.
        QVERIFY(!properties->isEnabled());
        include->setChecked(true);
        QVERIFY(properties->isEnabled());
        include->setChecked(false);
        QVERIFY(!properties->isEnabled());

        page.showRows(activeRows(), true);
        // After rows are shown, the memos reflect the first row without any explicit selection.
        QCOMPARE(page.batchText(), QStringLiteral("BEGIN TRAN; UPDATE a"));
        QVERIFY(page.planText().contains(QStringLiteral("ShowPlanXML")));
        QCOMPARE(page.planView()->tree()->topLevelItemCount(), 1);
        QTableView* view = page.grid()->view();
        // Moving the current index to row 1 refreshes every memo. Row 1's plan is empty, so the
        // plan tree empties too.
        view->setCurrentIndex(view->model()->index(1, 0));
        QCOMPARE(page.statementText(), QStringLiteral("SELECT 2"));
        QCOMPARE(page.planText(), QString());
        QCOMPARE(page.planView()->tree()->topLevelItemCount(), 0);

        // Clearing empties both the grid and the memos that followed it.
        page.clearRows();
        QCOMPARE(page.batchText(), QString());
        QCOMPARE(page.grid()->model()->rowCount(), 0);
    }

    void gridSortsHidesAndKeepsItsFirstBand()
    {
        GridModel model;
        model.setColumns({{"id", "Id", "", 60},
                          {"name", "Name", "", 300},
                          {"size", "Size", "", 300},
                          {"note", "Note", "", 300}});
        model.setRows(
            {{"id", "name", "size", "note"}, {{3, "c", 10, "x"}, {1, "a", 30, "y"}, {2, "b", 20, "z"}}});
        BandedGrid grid;
        grid.resize(400, 300);
        grid.setModel(&model);
        // A band is a name, a first column and a count: Key covers column 0 and Data covers
        // columns 1 to 3.
        grid.setBands({{"Key", 0, 1}, {"Data", 1, 3}});
        grid.setFirstBandFixed(true);
        grid.setSortingEnabled(true);
        grid.setColumnWidths({60, 300, 300, 300});
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));

        // A header click sorts; rows map back to the model's.
        grid.view()->sortByColumn(0, Qt::AscendingOrder);
        QCOMPARE(grid.view()->model()->index(0, 1).data().toString(), QStringLiteral("a"));
        QCOMPARE(grid.sourceRow(grid.view()->model()->index(0, 0)), 1);

        // The first band stays in view when the grid scrolls sideways.
        auto frozen = grid.view()->findChildren<QTableView*>();
        QCOMPARE(frozen.size(), 1);
        QVERIFY(frozen.first()->isVisible());
        QCOMPARE(frozen.first()->width(), 60);
        grid.view()->horizontalScrollBar()->setValue(grid.view()->horizontalScrollBar()->maximum());
        QVERIFY(frozen.first()->isVisible());

        // The header's menu hides a whole band.
        std::unique_ptr<QMenu> menu(grid.createHeaderMenu());
        QAction* data = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("Data"))
                data = a;
        QVERIFY(data && data->isChecked());
        // Unchecking a band's action hides every column the band covers, while the Key band's
        // column 0 stays visible.
        data->setChecked(false);
        for (int c = 1; c < 4; ++c)
            QVERIFY(grid.isColumnHidden(c));
        QVERIFY(!grid.isColumnHidden(0));
    }

    void gridGroupsRowsUnderHeadings()
    {
        GridModel model;
        model.setColumns({{"db", "Database", "", 0}, {"name", "Table", "", 0}});
        model.setRows({{"db", "name"}, {{"Sales", "Orders"}, {"Stock", "Items"}, {"Sales", "Lines"}}});
        BandedGrid grid;
        grid.setModel(&model);
        // Grouping on Database gives a heading per value plus the data rows. Sales has Orders and
        // Lines, Stock has Items, so 2 headings and 3 rows make 5.
        grid.setGroupColumn(0);
        QAbstractItemModel* shown = grid.view()->model();
        QAbstractItemModelTester tester(shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(shown->rowCount(), 5);
        QCOMPARE(shown->index(0, 0).data().toString(), QStringLiteral("Database: Sales (2)"));
        QCOMPARE(shown->index(1, 1).data().toString(), QStringLiteral("Orders"));
        QCOMPARE(shown->index(2, 1).data().toString(), QStringLiteral("Lines"));
        QCOMPARE(shown->index(3, 0).data().toString(), QStringLiteral("Database: Stock (1)"));
        // A heading row spans both columns.
        QCOMPARE(grid.view()->columnSpan(0, 0), 2);
        QCOMPARE(grid.sourceRow(shown->index(2, 0)), 2);
        // Headings have no source row and map to -1. The data row "Lines" maps to source row 2.
        QCOMPARE(grid.sourceRow(shown->index(0, 0)), -1);
        // A group column of -1 turns grouping off and restores the plain 3 rows.
        grid.setGroupColumn(-1);
        QCOMPARE(grid.view()->model()->rowCount(), 3);
    }

    void serverGridStartsWithItsClosedRows()
    {
        ServerInfoGrid grid;
        PropertyGridModel* model = grid.model();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Seven category rows exist before any record is shown.
        QCOMPARE(model->rowCount(), 7);
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("About SQL Server"));
        // Names and values pair up by position. Version lands as the value in column 1 of the
        // first category's first child.
        grid.showRecord({"Version", "MAXDOP"}, {QStringLiteral("Microsoft SQL Server 2022"), 8});
        QCOMPARE(model->index(0, 1, model->index(0, 0)).data().toString(),
                 QStringLiteral("Microsoft SQL Server 2022"));
        // Clearing blanks the values but keeps the rows in place.
        grid.clearRecord();
        QCOMPARE(model->index(0, 1, model->index(0, 0)).data().toString(), QString());
    }

    void blockingTreeDrawsChainsUnderTheirHeads()
    {
        // 53 heads 55 and 61; 55 blocks 60. 80 and 81 wait on each other, 82 on 81.
        const GridRows rows = blockingRows(
            {{60, 55, 4000}, {55, 53, 9000}, {61, 53, 1000}, {80, 81, 700}, {81, 80, 500}, {82, 81, 300}});
        const BlockingTree tree = BlockingTree::of(rows);
        // One root is the plain chain under 53. The other is the 80–81 cycle, which has no session
        // that waits on nothing.
        QCOMPARE(tree.roots.size(), 2);
        const BlockingTree::Node& head = tree.nodes[tree.roots[0]];
        QCOMPARE(head.session, 53);
        // Session 53 never appears as blocked, so no input row belongs to it and its row is -1.
        QCOMPARE(head.row, -1);
        // The waiters are 55, 61 and 60, counted over the whole subtree. The longest wait is 55's
        // 9000 ms.
        QCOMPARE(head.waiters, 3);
        QCOMPARE(head.longestWaitMs, 9000);
        QVERIFY(!head.cycle);
        const BlockingTree::Node& cycle = tree.nodes[tree.roots[1]];
        QCOMPARE(cycle.session, 80);
        QVERIFY(cycle.cycle);
        // The cycle root 80 has 81 and 82 below it. 80 is not counted again when the walk reaches
        // it through 81.
        QCOMPARE(cycle.waiters, 2);
        QCOMPARE(tree.nodes.size(), 7); // every session once, the cycle not gone round

        BlockingTreeView view;
        QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        view.showRows(rows);
        // In outline order, children follow their parent at the next depth. The cycle root carries
        // the " (cycle)" suffix.
        QCOMPARE(outline(view.model()),
                 (QStringList{"53", "  55", "    60", "  61", "80 (cycle)", "  81", "    82"}));
        const QModelIndex top = view.model()->index(0, 0);
        // Column 1 holds the waiter count, columns 3 and 4 the blocker's status and open
        // transactions, and column 5 the blocking user from the fixture.
        QCOMPARE(top.siblingAtColumn(1).data().toString(), QStringLiteral("3"));
        QCOMPARE(top.siblingAtColumn(3).data().toString(), QStringLiteral("sleeping"));
        QCOMPARE(top.siblingAtColumn(4).data().toString(), QStringLiteral("1"));
        QCOMPARE(top.siblingAtColumn(5).data().toString(), QStringLiteral("head53"));

        // A branch closed stays closed through a refresh; the others stay open.
        QVERIFY(view.view()->isExpanded(top));
        view.view()->collapse(top);
        view.showRows(rows);
        // After a refresh, the collapsed head 53 stays closed while the cycle root stays open.
        QVERIFY(!view.view()->isExpanded(view.model()->index(0, 0)));
        QVERIFY(view.view()->isExpanded(view.model()->index(1, 0)));
        view.view()->expand(view.model()->index(0, 0));
        view.showRows(rows);
        // Expanding again is remembered the same way through the next refresh.
        QVERIFY(view.view()->isExpanded(view.model()->index(0, 0)));
        // Empty rows leave an empty model.
        view.showRows({});
        QCOMPARE(view.model()->rowCount(), 0);
    }
};

// QTEST_MAIN supplies main, creates the application and runs every test slot. The moc include that
// follows is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSessionPages)
#include "tst_sessionpages.moc"
