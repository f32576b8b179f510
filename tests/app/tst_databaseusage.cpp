// "Database Usage" against the simulated instance: the database chosen and how its name
// reaches the server, which connection each page's query runs on and with what, failures
// that leave one page empty, the pages' values as the estate model answers them, Cancel,
// and the sampling tick while an analysis holds a connection.
#include "app/activitycontroller.h"
#include "app/databasecontroller.h"
#include "app/mainpages.h"
#include "app/mainwindow.h"
#include "connection/databasename.h"
#include "export/exporter.h"
#include "settings/settings.h"
#include "simapp.h"
#include "simserver/scriptedresponder.h"
#include "sql/indexscripts.h"
#include "views/bandedgrid.h"
#include "views/database/databasecolumns.h"
#include "views/database/databasepages.h"
#include "views/database/databasetoolbar.h"
#include "views/database/indexscriptpage.h"
#include "views/database/topprocedurespage.h"
#include "views/database/topstatementspage.h"

#include <QClipboard>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

// A name with square brackets in it, used to check that the USE statement quotes it as a single
// identifier and that the server then switches to exactly this name.
const QString BracketDatabase = QStringLiteral("Budget [2014] Plan");

// Builds a one-row answer (master, id 1) for the database overview procedure, so that a scripted,
// delayed response still fills the Databases page, and the page then holds exactly that one row
// rather than the estate model's databases.
SimResultSet overviewRows()
{
    SimResultSet set;
    set.columns = {SimColumn::nVarChar("dbname", 128), SimColumn::integer("dbid")};
    set.rows = {{QStringLiteral("master"), 1}};
    return set;
}

} // namespace

class TestDatabaseUsage final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function and each data row, so server logs, scripted responses and
    // estate changes never carry over. It requires an open analysis connection, an empty error log
    // and exactly two logins: m_logins[0] is the monitoring connection's session and m_logins[1]
    // the analysis connection's, as the connection checks below rely on.
    void init()
    {
        m_sim = std::make_unique<SimApp>();
        QVERIFY(m_sim->start());
        m_app = &m_sim->app();
        m_server = &m_sim->server();
        m_model = m_sim->model();
        QVERIFY(m_app->dm()->analysisConnection().isOpen());
        QVERIFY2(m_sim->log().isEmpty(), m_sim->log().constData());
        m_logins = m_server->logins();
        QCOMPARE(m_logins.size(), 2);
    }
    // Deleting the simulated application after each test means m_app, m_server and m_model, all
    // taken from it in init, must not be used until the next init sets them again.
    void cleanup() { m_sim.reset(); }

    // Right after connecting, the database list starts on tempdb and holds the estate's databases,
    // the bracketed name among them.
    void connectFillsTheDatabaseList()
    {
        QComboBox* box = toolbar()->databaseBox();
        QCOMPARE(box->currentText(), QStringLiteral("tempdb"));
        QVERIFY(box->findText(BracketDatabase) >= 0);
        QVERIFY(box->findText(QStringLiteral("SalesDemo")) >= 0);
    }

    // Each closing bracket inside the name is doubled and the whole name is wrapped in brackets.
    // "Budget [2014] Plan" therefore stays one identifier, and a name holding "];" and "--" stays
    // inside the brackets instead of ending the statement. The run then checks that this exact
    // text is the first batch, sent on the analysis session, and that the estate model records the
    // name as that session's current database.
    void nameWithBracketsStaysOneName()
    {
        QCOMPARE(useDatabaseSql(BracketDatabase), QStringLiteral("USE [Budget [2014]] Plan]"));
        QCOMPARE(useDatabaseSql(QStringLiteral("x]; DROP TABLE t; --")),
                 QStringLiteral("USE [x]]; DROP TABLE t; --]"));

        toolbar()->databaseBox()->setEditText(BracketDatabase);
        m_server->clearLog();
        execute(AnalysisPage::Tables);
        const QList<SimRequest> batches = m_server->batches();
        // At least two batches: the USE, then the page's own query.
        QVERIFY(batches.size() >= 2);
        QCOMPARE(batches[0].text, QStringLiteral("USE [Budget [2014]] Plan]"));
        QCOMPARE(batches[0].sessionId, m_logins[1].sessionId);
        QCOMPARE(m_model->estate().currentDatabase(m_logins[1].sessionId), BracketDatabase);
        QVERIFY(!pages()->rows(AnalysisPage::Tables).rows.isEmpty());
        QVERIFY(m_sim->log().isEmpty());
    }

    // Each row gives a page, what identifies its request (a batch marker or a procedure key),
    // whether it must run on the monitoring session (m_logins[0]), and the procedure parameters
    // expected. The Top rows take their parameters from the toolbar values set in the test body:
    // the leading "2" of "2 - by Reads" and 30 for top procedures, and 25 for top statements.
    void eachPageRunsOnItsConnection_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("request"); // a batch's marker or a procedure's name
        QTest::addColumn<bool>("monitoring");
        QTest::addColumn<QVariantList>("parameters");
        QTest::newRow("databases") << int(AnalysisPage::Databases) << "zyn_dboverview" << true
                                   << QVariantList{};
        QTest::newRow("tables") << int(AnalysisPage::Tables) << "TableQry" << false << QVariantList{};
        QTest::newRow("index usage") << int(AnalysisPage::IndexUsage) << "IndexUsageQry" << false
                                     << QVariantList{};
        QTest::newRow("missing index")
            << int(AnalysisPage::MissingIndex) << "IndexMissingQry" << false << QVariantList{};
        QTest::newRow("fragmentation")
            << int(AnalysisPage::Fragmentation) << "IndexFragmentationQry" << false << QVariantList{};
        QTest::newRow("index internal")
            << int(AnalysisPage::IndexInternals) << "IndexActionQry" << false << QVariantList{};
        QTest::newRow("top sproc") << int(AnalysisPage::TopProcedures) << "zyn_expensiveqry" << true
                                   << QVariantList{QStringLiteral("2"), 30};
        QTest::newRow("top statement")
            << int(AnalysisPage::TopStatements) << "zyn_get_querystats" << true << QVariantList{25};
    }
    void eachPageRunsOnItsConnection()
    {
        QFETCH(int, page);
        QFETCH(QString, request);
        QFETCH(bool, monitoring);
        QFETCH(QVariantList, parameters);
        // These settings only matter to the two Top pages. They are set for every row so that each
        // row runs from the same toolbar state.
        pages()->topProcedures()->orderBox()->setCurrentText(QStringLiteral("2 - by Reads"));
        pages()->topProcedures()->topBox()->setValue(30);
        pages()->topStatements()->countBox()->setValue(25);
        toolbar()->databaseBox()->setEditText(QStringLiteral("SalesDemo"));
        // Clearing the log here leaves only this run's requests for pageRequests to filter.
        m_server->clearLog();
        execute(AnalysisPage(page));

        // "USE" first, on the analysis connection, whatever the page.
        const QList<SimRequest> requests = pageRequests();
        // Exactly two: pageRequests drops the sampling cycle's requests, so a tick firing during
        // the run does not change the count.
        QVERIFY(requests.size() == 2);
        QCOMPARE(requests[0].text, QStringLiteral("USE [SalesDemo]"));
        QCOMPARE(requests[0].sessionId, m_logins[1].sessionId);
        const SimRequest& sent = requests[1];
        // The USE always goes on the analysis session, even when the page's query itself runs on
        // the monitoring session.
        QCOMPARE(sent.sessionId, m_logins[monitoring ? 0 : 1].sessionId);
        // An RPC with no text is a procedure call. It is matched by its procedure key, and its
        // parameters are compared as text, position by position, so "2" and 2 would both pass. Any
        // other request is matched by its batch marker.
        if (sent.kind == SimRequest::Kind::Rpc && sent.text.isEmpty()) {
            QCOMPARE(ScriptedResponder::procedureKey(sent.procedure), request);
            QCOMPARE(sent.parameters.size(), parameters.size());
            for (qsizetype i = 0; i < parameters.size(); ++i)
                QCOMPARE(sent.parameters[i].value.toString(), parameters[i].toString());
        } else {
            QCOMPARE(sent.marker(), request);
        }
        // The page shows the answer, and every column it shows is one the answer has.
        QVERIFY(!pages()->rows(AnalysisPage(page)).rows.isEmpty());
        // bindColumns gives -1 for a layout column whose field is absent from the answer's fields,
        // and the failure message then names that field.
        const AnalysisGridLayout& layout = DatabaseColumns::layout(AnalysisPage(page));
        const QList<int> bound = bindColumns(layout.grid.columns, pages()->rows(AnalysisPage(page)).fields);
        for (qsizetype c = 0; c < bound.size(); ++c)
            QVERIFY2(bound[c] >= 0, qPrintable(layout.grid.columns[c].field));
        QVERIFY2(m_sim->log().isEmpty(), m_sim->log().constData());
    }

    // Both pages are filled first, then the IndexUsage marker is scripted to fail with error 297.
    // Rerunning that page must clear its rows rather than keep the old ones, while Tables keeps
    // its count. The error log must hold exactly one CRLF-ended line, and it must carry the
    // server's message.
    void failingPageStaysEmptyAndOthersKeepTheirRows()
    {
        toolbar()->databaseBox()->setEditText(QStringLiteral("SalesDemo"));
        execute(AnalysisPage::Tables);
        execute(AnalysisPage::IndexUsage);
        const qsizetype tables = pages()->rows(AnalysisPage::Tables).rows.size();
        QVERIFY(tables > 0);
        QVERIFY(!pages()->rows(AnalysisPage::IndexUsage).rows.isEmpty());

        m_server->script().onMarker(
            "IndexUsageQry", SimResponse::failure(297, "The user does not have permission to perform this "
                                                       "action."));
        execute(AnalysisPage::IndexUsage);
        QCOMPARE(pages()->rows(AnalysisPage::IndexUsage).rows.size(), 0);
        QCOMPARE(pages()->rows(AnalysisPage::Tables).rows.size(), tables);
        // Counting "\r\n" counts the entries in the log, so one failure gives exactly one entry.
        QCOMPARE(m_sim->log().count("\r\n"), 1);
        QVERIFY(m_sim->log().contains("does not have permission"));
    }

    // Here, unlike the permission failure above, the USE itself fails. The page's query is then
    // never sent, and the page keeps its earlier rows instead of being emptied.
    void unknownDatabaseFailsWithTheServersError()
    {
        toolbar()->databaseBox()->setEditText(QStringLiteral("SalesDemo"));
        execute(AnalysisPage::Tables);
        QVERIFY(!pages()->rows(AnalysisPage::Tables).rows.isEmpty());

        const qsizetype tables = pages()->rows(AnalysisPage::Tables).rows.size();

        toolbar()->databaseBox()->setEditText(QStringLiteral("NoSuchDatabase"));
        m_server->clearLog();
        execute(AnalysisPage::Tables);
        // Only the USE reaches the server: the Tables query is not sent after it fails.
        QCOMPARE(pageRequests().size(), 1); // the "USE" alone
        // The page's query never ran: the last result stays on screen.
        QCOMPARE(pages()->rows(AnalysisPage::Tables).rows.size(), tables);
        QCOMPARE(m_sim->log().count("\r\n"), 1);
        QVERIFY(m_sim->log().contains("Database 'NoSuchDatabase' does not exist"));
    }

    // The blocking list runs on the analysis connection at every tick with "Auto collect?"
    // and leaves it at READ UNCOMMITTED; the fragmentation analysis that follows there must
    // still be allowed its READPAST reads.
    void fragmentationRunsAfterABlockingRun()
    {
        // The blocking list is queued on the analysis connection. idle waits until that connection
        // has drained, and the marker check confirms the list really ran before the fragmentation
        // query.
        m_app->activity()->runBlocking();
        QVERIFY(WorkerWait::idle(m_app->dm()->analysisConnection()));
        QVERIFY(hasMarker("BlockingQry"));
        toolbar()->databaseBox()->setEditText(QStringLiteral("SalesDemo"));
        execute(AnalysisPage::Fragmentation);
        QVERIFY2(m_sim->log().isEmpty(), m_sim->log().constData());
        QVERIFY(!pages()->rows(AnalysisPage::Fragmentation).rows.isEmpty());
    }

    // The estate holds rows at 5, 30 and 30.01 percent. Exactly 30 still gives REORGANIZE, while
    // anything above it gives REBUILD, so the boundary at 30 is inclusive.
    void fragmentationActionFollowsItsThresholds_data()
    {
        QTest::addColumn<double>("fragmentation");
        QTest::addColumn<QString>("action");
        QTest::newRow("5") << 5.0 << "RELAX";
        QTest::newRow("30") << 30.0 << "REORGANIZE";
        QTest::newRow("30.01") << 30.01 << "REBUILD";
    }
    void fragmentationActionFollowsItsThresholds()
    {
        QFETCH(double, fragmentation);
        QFETCH(QString, action);
        toolbar()->databaseBox()->setEditText(QStringLiteral("SalesDemo"));
        execute(AnalysisPage::Fragmentation);
        const QAbstractItemModel* model = pages()->grid(AnalysisPage::Fragmentation)->model();
        const AnalysisGridLayout& layout = DatabaseColumns::layout(AnalysisPage::Fragmentation);
        const int percent = DatabaseColumns::columnOf(layout, QStringLiteral("Avg_Fragmentation_In_Percent"));
        const int todo = DatabaseColumns::columnOf(layout, QStringLiteral("ToDo"));
        QCOMPARE(model->headerData(todo, Qt::Horizontal).toString(), QStringLiteral("Action"));
        int found = 0;
        for (int r = 0; r < model->rowCount(); ++r) {
            // Rows are matched on the raw EditRole value with a 1e-9 tolerance, so 30 and 30.01
            // never match each other. The displayed text must be the default locale's two-decimal
            // form, so 30.01 shows with exactly two decimals.
            if (qAbs(model->index(r, percent).data(Qt::EditRole).toDouble() - fragmentation) > 1e-9)
                continue;
            QCOMPARE(model->index(r, todo).data().toString(), action);
            QCOMPARE(model->index(r, percent).data().toString(), QLocale().toString(fragmentation, 'f', 2));
            ++found;
        }
        // At least one row per value must exist, or the loop above would pass without checking
        // anything.
        QVERIFY(found > 0);
    }

    // The display rounds the score to a whole number: the nonclustered case gives 101 / 22 ≈ 4.59,
    // shown as "5".
    void usageScoreShowsInItsFormat_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("score");
        // Nonclustered, 10 seeks, 0 scans, 21 updates: (100 + 0 + 1) / 22.
        QTest::newRow("nonclustered") << "IX_Orders_CustomerId"
                                      << "5";
        // Clustered, 10 seeks: 10 x 10 + 1 whatever its updates.
        QTest::newRow("clustered") << "PK_Customers"
                                   << "101";
    }
    void usageScoreShowsInItsFormat()
    {
        QFETCH(QString, index);
        QFETCH(QString, score);
        toolbar()->databaseBox()->setEditText(QStringLiteral("SalesDemo"));
        execute(AnalysisPage::IndexUsage);
        const QAbstractItemModel* model = pages()->grid(AnalysisPage::IndexUsage)->model();
        const AnalysisGridLayout& layout = DatabaseColumns::layout(AnalysisPage::IndexUsage);
        const int name = DatabaseColumns::columnOf(layout, QStringLiteral("index_name"));
        const int column = DatabaseColumns::columnOf(layout, QStringLiteral("Score"));
        // Keeps the last row showing that index name, and stays -1 when the name is absent.
        int row = -1;
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, name).data().toString() == index)
                row = r;
        QVERIFY(row >= 0);
        QCOMPARE(model->index(row, column).data().toString(), score);
    }

    // Text columns (type_desc, objectname) show the row count in their footers. Size columns show
    // the sum with two decimals and count columns the sum with no decimals, all in the default
    // locale's format.
    void footersSumTheServersRows()
    {
        toolbar()->databaseBox()->setEditText(QStringLiteral("SalesDemo"));
        execute(AnalysisPage::Tables);
        const GridRows& rows = pages()->rows(AnalysisPage::Tables);
        BandedGrid* grid = pages()->grid(AnalysisPage::Tables);
        const AnalysisGridLayout& layout = DatabaseColumns::layout(AnalysisPage::Tables);
        const QLocale locale;
        // Sums the raw answer by field name, so the result does not depend on grid column order. A
        // missing field gives index -1, where QList::value returns an invalid QVariant that counts
        // as 0.
        auto sum = [&rows](const char* field) {
            const int c = fieldIndex(rows.fields, QString::fromLatin1(field));
            double total = 0;
            for (const QVariantList& row : rows.rows)
                total += row.value(c).toDouble();
            return total;
        };
        auto footer = [&](const char* field) {
            return grid->footerText(DatabaseColumns::columnOf(layout, QString::fromLatin1(field)));
        };
        QCOMPARE(footer("type_desc"), locale.toString(rows.rows.size()));
        QCOMPARE(footer("objectname"), locale.toString(rows.rows.size()));
        for (const char* field : {"total_mb", "data_mb", "index_mb", "lob_data_mb"})
            QCOMPARE(footer(field), locale.toString(sum(field), 'f', 2));
        for (const char* field : {"row_count", "index_count", "stats_count"})
            QCOMPARE(footer(field), locale.toString(sum(field), 'f', 0));
        // Guards against all-zero sums, which would match their footers trivially.
        QVERIFY(sum("row_count") > 0);
    }

    void cancelEndsAQueryAndTheConnectionGoesOn()
    {
        toolbar()->databaseBox()->setEditText(QStringLiteral("SalesDemo"));
        execute(AnalysisPage::Fragmentation);
        const qsizetype before = pages()->rows(AnalysisPage::Fragmentation).rows.size();
        QVERIFY(before > 0);
        // The estate model makes the fragmentation query take 20 seconds, long enough for Cancel
        // to reach it while it is still running.
        m_model->estate().setFragmentationDelay(20);
        m_server->clearLog();
        select(AnalysisPage::Fragmentation);
        toolbar()->executeButton()->click();
        QVERIFY(controller()->isRunning());
        // Waiting for the marker makes sure Cancel hits a query the server has already received,
        // not one still queued.
        QVERIFY(WorkerWait::until([this] { return hasMarker("IndexFragmentationQry"); }));
        QVERIFY(toolbar()->isBusy());
        QVERIFY(toolbar()->cancelButton()->isEnabled());
        // Created after the run has started, so the spy counts only the cancelled run's finish.
        QSignalSpy finished(controller(), &DatabaseController::runFinished);
        toolbar()->cancelButton()->click();
        // Well before the 20 seconds the server would take.
        QVERIFY(WorkerWait::until([this] { return !controller()->isRunning(); }, 5000));
        QCOMPARE(finished.size(), 1);
        QVERIFY(!toolbar()->isBusy());
        // The cancelled run leaves the last result as it was.
        QCOMPARE(pages()->rows(AnalysisPage::Fragmentation).rows.size(), before);
        QVERIFY(m_sim->log().isEmpty());

        // The connection serves the next run and the next tick.
        m_model->estate().setFragmentationDelay(0);
        execute(AnalysisPage::Tables);
        QVERIFY(!pages()->rows(AnalysisPage::Tables).rows.isEmpty());
        m_server->clearLog();
        m_app->cycle()->runTick();
        QVERIFY(WorkerWait::until([this] { return !m_app->cycle()->isSampling(); }));
        QVERIFY(hasMarker("zyn_sqlperfmonQry"));
        QVERIFY(m_sim->log().isEmpty());
    }

    void tickWhileAnAnalysisHoldsTheMonitoringConnectionIsSkipped()
    {
        // The overview procedure runs on the monitoring connection, and its 1.5 s delay keeps that
        // connection busy while the ticks below fire.
        m_server->script().onProcedure("zyn_dboverview", SimResponse::result(overviewRows()).delayed(1500));
        QSignalSpy skipped(m_app->cycle(), &SamplingCycle::skippedWhileBusy);
        m_server->clearLog();
        select(AnalysisPage::Databases);
        toolbar()->executeButton()->click();
        // Waits until the procedure has reached the server, so the connection is surely held when
        // the ticks run.
        QVERIFY(WorkerWait::until([this] { return hasProcedure("zyn_dboverview"); }));

        m_app->cycle()->runTick();
        m_app->cycle()->runTick();
        // Both ticks report skippedWhileBusy, and neither one starts sampling.
        QCOMPARE(skipped.size(), 2);
        QVERIFY(!m_app->cycle()->isSampling());
        // A second "Execute Query" while one runs does nothing.
        controller()->executeQuery();
        QVERIFY(WorkerWait::until([this] { return !controller()->isRunning(); }));
        QVERIFY(!hasMarker("zyn_sqlperfmonQry"));
        int uses = 0;
        for (const SimRequest& r : m_server->batches())
            uses += r.text.startsWith(QLatin1String("USE ["));
        // A second executeQuery would have sent its own USE, so a single USE shows it was ignored.
        QCOMPARE(uses, 1);
        // One row: the scripted overviewRows answer, not the estate's list of databases.
        QCOMPARE(pages()->rows(AnalysisPage::Databases).rows.size(), 1);

        // Afterwards the tick samples again.
        m_app->cycle()->runTick();
        QVERIFY(WorkerWait::until([this] { return !m_app->cycle()->isSampling(); }));
        QVERIFY(hasMarker("zyn_sqlperfmonQry"));
        // The count is still 2, so this third tick sampled instead of being skipped.
        QCOMPARE(skipped.size(), 2);
    }

    // Closing both connections leaves each page's rows, and the grid model's row count, exactly as
    // the last runs left them.
    void resultsStayAfterADisconnect()
    {
        toolbar()->databaseBox()->setEditText(QStringLiteral("SalesDemo"));
        execute(AnalysisPage::Tables);
        execute(AnalysisPage::Databases);
        const qsizetype tables = pages()->rows(AnalysisPage::Tables).rows.size();
        const qsizetype databases = pages()->rows(AnalysisPage::Databases).rows.size();
        QVERIFY(tables > 0 && databases > 0);
        WorkerWait::close(m_app->dm()->analysisConnection());
        WorkerWait::close(m_app->dm()->monitorConnection());
        QVERIFY(!m_app->dm()->analysisConnection().isOpen());
        QCOMPARE(pages()->rows(AnalysisPage::Tables).rows.size(), tables);
        QCOMPARE(pages()->rows(AnalysisPage::Databases).rows.size(), databases);
        QCOMPARE(pages()->grid(AnalysisPage::Tables)->model()->rowCount(), int(tables));
    }

    // With the analysis connection closed, Execute starts nothing, not even for the Databases
    // page, whose query would go on the still-open monitoring connection. With no rows, Save
    // writes no file.
    void analysisConnectionClosedRunsNothing()
    {
        WorkerWait::close(m_app->dm()->analysisConnection());
        QVERIFY(!m_app->dm()->analysisConnection().isOpen());
        m_server->clearLog();
        select(AnalysisPage::Databases);
        toolbar()->executeButton()->click();
        QVERIFY(!controller()->isRunning());
        QVERIFY(WorkerWait::idle(m_app->dm()->monitorConnection()));
        QCOMPARE(pageRequests().size(), 0);
        // Nothing to save either.
        toolbar()->saveButton()->click();
        QCOMPARE(exportedFiles(), QStringList());
    }

    void saveGridAndPlanWriteTheirFiles()
    {
        // Saving a page that has never been run must write no file.
        toolbar()->databaseBox()->setEditText(QStringLiteral("SalesDemo"));
        // A page never run writes nothing.
        select(AnalysisPage::Fragmentation);
        toolbar()->saveButton()->click();
        QCOMPARE(exportedFiles(), QStringList());

        m_app->cycle()->takeSample();
        QVERIFY(WorkerWait::until([this] { return !m_app->cycle()->isSampling(); }));
        execute(AnalysisPage::Fragmentation);
        toolbar()->saveButton()->click();
        execute(AnalysisPage::TopStatements);
        toolbar()->saveButton()->click();
        // Clicking this main-window button is expected to write the statement's query plan, the
        // third file checked below.
        m_app->mainWindow()->findChild<QToolButton*>("RzToolButton8")->click();
        // Waits until the exporter has finished, so all three files are on disk before the folder
        // is listed.
        QVERIFY(WorkerWait::until([this] { return !m_app->exporter()->isWriting(); }));
        QStringList files = exportedFiles();
        QCOMPARE(files.size(), 3);
        // QStringList::filter matches case-sensitive substrings of the full paths: two grid
        // exports as .xls and one plan as .sqlplan.
        QCOMPARE(files.filter("_Fragmentation .").size(), 1);
        QCOMPARE(files.filter("_ExpensiveSQLStatement.").size(), 1);
        QCOMPARE(files.filter("_SQLStatementQueryPlan.").size(), 1);
        QCOMPARE(files.filter(".xls").size(), 2);
        QCOMPARE(files.filter(".sqlplan").size(), 1);
        QFile plan(files.filter(".sqlplan").first());
        QVERIFY(plan.open(QIODevice::ReadOnly));
        // The plan file must hold ShowPlanXML content.
        QVERIFY(plan.readAll().contains("ShowPlanXML"));
    }

    void missingIndexComesWithItsCreateScript()
    {
        toolbar()->databaseBox()->setEditText(QStringLiteral("SalesDemo"));
        execute(AnalysisPage::MissingIndex);
        // The expected script lists the key columns in brackets and the included columns in an
        // INCLUDE clause.
        const QString expected = QStringLiteral("CREATE NONCLUSTERED INDEX [IX_Orders_Status_OrderDate] ON "
                                                "[dbo].[Orders] ([Status], [OrderDate]) "
                                                "INCLUDE ([CustomerId], [TotalDue]);");
        const int row = shownRow(AnalysisPage::MissingIndex, "object_name", "Orders");
        QVERIFY(row >= 0);
        QCOMPARE(shown(AnalysisPage::MissingIndex, row, "CreateIndexScript"), expected);
        // The column holding the script is shown under the caption "CREATE INDEX".
        const int caption = DatabaseColumns::columnOf(DatabaseColumns::layout(AnalysisPage::MissingIndex),
                                                      QStringLiteral("CreateIndexScript"));
        QCOMPARE(pages()
                     ->grid(AnalysisPage::MissingIndex)
                     ->model()
                     ->headerData(caption, Qt::Horizontal)
                     .toString(),
                 QStringLiteral("CREATE INDEX"));

        QTableView* view = pages()->grid(AnalysisPage::MissingIndex)->view();
        // The selection is cleared first, so the copy takes only the current cell's script,
        // followed by one newline.
        view->clearSelection();
        view->setCurrentIndex(view->model()->index(row, caption));
        QGuiApplication::clipboard()->clear();
        pages()->missingIndex()->copyButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), expected + QLatin1Char('\n'));
        // The script was only copied: nothing of it reached the server.
        for (const SimRequest& r : m_server->requests())
            QVERIFY(!r.text.contains(QLatin1String("CREATE NONCLUSTERED INDEX")));
    }

    void fragmentationLeavesSmallIndexesAndScriptsTheRest()
    {
        toolbar()->databaseBox()->setEditText(QStringLiteral("SalesDemo"));
        execute(AnalysisPage::Fragmentation);
        // The minimum page count defaults to 1000.
        QCOMPARE(pages()->fragmentation()->minimumPagesBox()->value(), 1000);
        // Three pages at 33 %: the server says REBUILD, the page says leave it.
        int small = shownRow(AnalysisPage::Fragmentation, "IndexName", "IX_vSalesByMonth");
        QVERIFY(small >= 0);
        QCOMPARE(shown(AnalysisPage::Fragmentation, small, "ToDo"), IndexScripts::SmallLeave);
        QCOMPARE(shown(AnalysisPage::Fragmentation, small, "AlterIndexScript"), QString());
        // A fragmented partition is rebuilt alone.
        const int partition =
            shownRow(AnalysisPage::Fragmentation, "IndexName", "PK_OrderLines", "PartitionNumber", "4");
        QVERIFY(partition >= 0);
        QCOMPARE(shown(AnalysisPage::Fragmentation, partition, "ToDo"), QStringLiteral("REBUILD"));
        QCOMPARE(shown(AnalysisPage::Fragmentation, partition, "AlterIndexScript"),
                 QStringLiteral("ALTER INDEX [PK_OrderLines] ON [dbo].[OrderLines] REBUILD PARTITION = 4;"));
        // This index is also below the minimum, so it gets no script either.
        const int whole = shownRow(AnalysisPage::Fragmentation, "IndexName", "IX_Customers_Name");
        QCOMPARE(shown(AnalysisPage::Fragmentation, whole, "AlterIndexScript"), QString());
        QCOMPARE(shown(AnalysisPage::Fragmentation, whole, "ToDo"), IndexScripts::SmallLeave);

        // A lower minimum applies to the rows on screen, without another run.
        m_server->clearLog();
        // Changing the box re-evaluates the rows already on screen. The marker check shows that no
        // new fragmentation query was sent.
        pages()->fragmentation()->minimumPagesBox()->setValue(0);
        QVERIFY(!hasMarker("IndexFragmentationQry"));
        small = shownRow(AnalysisPage::Fragmentation, "IndexName", "IX_vSalesByMonth");
        QCOMPARE(shown(AnalysisPage::Fragmentation, small, "ToDo"), QStringLiteral("REBUILD"));
        QCOMPARE(shown(AnalysisPage::Fragmentation, small, "AlterIndexScript"),
                 QStringLiteral("ALTER INDEX [IX_vSalesByMonth] ON [dbo].[vSalesByMonth] REBUILD;"));
        QCOMPARE(shown(AnalysisPage::Fragmentation,
                       shownRow(AnalysisPage::Fragmentation, "IndexName", "IX_Customers_Name"),
                       "AlterIndexScript"),
                 QStringLiteral("ALTER INDEX [IX_Customers_Name] ON [dbo].[Customers] REBUILD;"));
    }

    void indexUsageFlagsUnusedDuplicateAndOverlapping_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("flags");
        // IX_Customers_Name shows only "unused", while the overlap is shown on
        // IX_Customers_LastName, naming the other index. A duplicate pair is flagged on both
        // sides, and the clustered and ordinary indexes show empty text.
        QTest::newRow("unused") << "IX_Customers_Name"
                                << "unused";
        QTest::newRow("overlapping") << "IX_Customers_LastName"
                                     << "overlaps IX_Customers_Name";
        QTest::newRow("duplicate") << "IX_Orders_Customer"
                                   << "duplicate of IX_Orders_CustomerId";
        QTest::newRow("its twin") << "IX_Orders_CustomerId"
                                  << "duplicate of IX_Orders_Customer";
        QTest::newRow("nothing to say") << "IX_Orders_OrderDate"
                                        << "";
        QTest::newRow("clustered") << "PK_Customers"
                                   << "";
    }
    void indexUsageFlagsUnusedDuplicateAndOverlapping()
    {
        QFETCH(QString, index);
        QFETCH(QString, flags);
        toolbar()->databaseBox()->setEditText(QStringLiteral("SalesDemo"));
        execute(AnalysisPage::IndexUsage);
        const int row = shownRow(AnalysisPage::IndexUsage, "index_name", index);
        QVERIFY(row >= 0);
        QCOMPARE(shown(AnalysisPage::IndexUsage, row, "UsageFlags"), flags);
    }

private:
    DatabasePages* pages() const { return m_app->databasePages(); }
    DatabaseToolbar* toolbar() const { return m_app->databasePages()->toolbar(); }
    // The controller whose isRunning tracks the runs started by Execute, and whose runFinished
    // signal marks their end.
    DatabaseController* controller() const { return m_app->database(); }

    // The grid's row whose column shows that text (and a second column that one), -1 when none.
    int shownRow(AnalysisPage page, const char* field, const QString& text, const char* field2 = nullptr,
                 const QString& text2 = {}) const
    {
        // Reads through the view's model, meaning what is on screen. The first matching row is
        // returned, unlike the loop in usageScoreShowsInItsFormat, which keeps the last.
        const QAbstractItemModel* model = pages()->grid(page)->view()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (shown(page, r, field) == text && (!field2 || shown(page, r, field2) == text2))
                return r;
        return -1;
    }
    QString shown(AnalysisPage page, int row, const char* field) const
    {
        const QAbstractItemModel* model = pages()->grid(page)->view()->model();
        // The column comes from the page layout's field name, so tests can name fields instead of
        // column positions.
        const int column = DatabaseColumns::columnOf(DatabaseColumns::layout(page), QLatin1String(field));
        return model->index(row, column).data().toString();
    }
    // Shows the page through the main window's page set, as a user switching pages would.
    void select(AnalysisPage page) { m_app->mainWindow()->pages()->showPage(AnalysisPages::pageId(page)); }
    // "Execute Query" on the page, until its result is in.
    void execute(AnalysisPage page)
    {
        select(page);
        toolbar()->executeButton()->click();
        // A timeout here fails the test but only returns from this helper, so the caller goes on
        // with whatever rows the page holds.
        QVERIFY(WorkerWait::until([this] { return !controller()->isRunning(); }));
    }
    // What the pages sent: the "USE" statements and the page queries, without the
    // sampling cycle's requests.
    QList<SimRequest> pageRequests() const
    {
        QList<SimRequest> found;
        for (const SimRequest& r : m_server->requests()) {
            const QString procedure = ScriptedResponder::procedureKey(r.procedure);
            // Keeps USE batches, batches whose markers start with "Index" or equal TableQry, and
            // the three page procedures, in the server's order. The sampling cycle's requests
            // match none of these.
            if (r.text.startsWith(QLatin1String("USE [")) || r.marker().startsWith(QLatin1String("Index")) ||
                r.marker() == QLatin1String("TableQry") || procedure == QLatin1String("zyn_dboverview") ||
                procedure == QLatin1String("zyn_expensiveqry") ||
                procedure == QLatin1String("zyn_get_querystats"))
                found.append(r);
        }
        return found;
    }
    // Looks only at batches, while hasProcedure looks at every request by its procedure key.
    bool hasMarker(const char* marker) const
    {
        for (const SimRequest& r : m_server->batches())
            if (r.marker() == QLatin1String(marker))
                return true;
        return false;
    }
    bool hasProcedure(const char* name) const
    {
        for (const SimRequest& r : m_server->requests())
            if (ScriptedResponder::procedureKey(r.procedure) == QLatin1String(name))
                return true;
        return false;
    }
    QStringList exportedFiles() const
    {
        QStringList files;
        // Walks the Export folder and its subfolders, returning full paths that are matched by
        // substring above.
        QDirIterator it(m_sim->dataPath("Export"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    // Owns the simulated application. The pointers and logins below are taken from it in init.
    std::unique_ptr<SimApp> m_sim;
    AppWiring* m_app = nullptr;
    SimServer* m_server = nullptr;
    WorkloadModel* m_model = nullptr;
    QList<SimLogin> m_logins;
};

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is defined in
// this .cpp file.
QTEST_MAIN(TestDatabaseUsage)
#include "tst_databaseusage.moc"
