/*
 * Runs the Database Usage analysis pages. A run first sends a USE batch for the toolbar's database
 * on the analysis connection. It then posts the front page's query on that page's worker and
 * shows, clears or keeps the page's rows depending on the reply. The run's state is held in
 * m_running, m_cancelRequested, m_statement and the counter m_run; every retry and reply captures
 * m_run and is ignored once endRun has bumped it. A cancel, a closed connection and the watch
 * timer all end a run through endRun and runFinished.
 */
#include "app/databasecontroller.h"

#include "app/datamodule.h"
#include "app/gridexport.h"
#include "connection/connectionworker.h"
#include "connection/databasename.h"
#include "export/exportactions.h"
#include "export/exporter.h"
#include "sampling/memtable.h"
#include "sampling/sampleschema.h"
#include "settings/logerror.h"
#include "settings/settings.h"
#include "sql/sqlresource.h"
#include "views/bandedgrid.h"
#include "views/database/databasepages.h"
#include "views/database/databasetoolbar.h"
#include "views/database/topprocedurespage.h"
#include "views/database/topstatementspage.h"

#include <QTabWidget>
#include <QTimer>

#include <optional>

namespace {

// How often a run looks at its connection: to repeat a cancel that met no statement yet,
// and to notice a reply that will never come because the connection was taken down.
constexpr int WatchIntervalMs = 250;
// How soon a run tries again to post to a connection still busy with something else.
constexpr int IdlePollMs = 20;

// Gives the SQL resource name for a page's batch. The three procedure pages get an empty name, but
// pageRequest handles them in its own cases and never asks for theirs.
QString queryOf(AnalysisPage page)
{
    switch (page) {
    case AnalysisPage::Tables:
        return QStringLiteral("tables");
    case AnalysisPage::IndexUsage:
        return QStringLiteral("index_usage");
    case AnalysisPage::MissingIndex:
        return QStringLiteral("missing_indexes");
    case AnalysisPage::Fragmentation:
        return QStringLiteral("index_fragmentation");
    case AnalysisPage::IndexInternals:
        return QStringLiteral("index_internals");
    case AnalysisPage::Databases:
    case AnalysisPage::TopProcedures:
    case AnalysisPage::TopStatements:
        break;
    }
    return {};
}

} // namespace

DatabaseController::DatabaseController(DataModule* dm, Settings* settings, Exporter* exporter,
                                       DatabasePages* pages, QTabWidget* pageControl, QObject* parent)
    : QObject(parent)
    , m_dm(dm)
    , m_settings(settings)
    , m_exporter(exporter)
    , m_pages(pages)
    , m_pageControl(pageControl)
    , m_watch(new QTimer(this))
{
    m_watch->setInterval(WatchIntervalMs);
    connect(m_watch, &QTimer::timeout, this, &DatabaseController::checkRun);
    DatabaseToolbar* toolbar = pages->toolbar();
    connect(toolbar, &DatabaseToolbar::executeRequested, this, &DatabaseController::executeQuery);
    connect(toolbar, &DatabaseToolbar::cancelRequested, this, &DatabaseController::cancelQuery);
    connect(toolbar, &DatabaseToolbar::saveRequested, this, &DatabaseController::saveGrid);
    connect(pages->topStatements(), &TopStatementsPage::savePlanRequested, this,
            &DatabaseController::saveStatementPlan);
    // Only a close is acted on; connectionClosed decides whether the closed worker was carrying
    // this run's statement.
    for (ConnectionWorker* worker : {&dm->monitorConnection(), &dm->analysisConnection()})
        connect(worker, &ConnectionWorker::openChanged, this, [this, worker](bool open) {
            if (!open)
                connectionClosed(worker);
        });
}

DatabaseController::~DatabaseController() = default;

bool DatabaseController::currentPage(AnalysisPage* page) const
{
    const QWidget* front = m_pageControl ? m_pageControl->currentWidget() : nullptr;
    if (!front)
        return false;
    // A page is in front when its content widget is the current tab widget or lies inside it, and
    // the first match in AnalysisPages::all order wins. A page control that has been destroyed
    // reads as null through the QPointer, so the result is false.
    for (AnalysisPage candidate : AnalysisPages::all()) {
        const QWidget* content = m_pages->content(candidate);
        if (content == front || front->isAncestorOf(content)) {
            *page = candidate;
            return true;
        }
    }
    return false;
}

ConnectionWorker& DatabaseController::workerFor(AnalysisPage page) const
{
    return AnalysisPages::runsOnMonitoringConnection(page) ? m_dm->monitorConnection()
                                                           : m_dm->analysisConnection();
}

ServerRequest DatabaseController::pageRequest(AnalysisPage page) const
{
    ServerRequest request;
    switch (page) {
    case AnalysisPage::Databases:
        request = ServerRequest::procedure(QStringLiteral("zyn_dboverview"));
        break;
    case AnalysisPage::TopProcedures: {
        const TopProceduresPage* p = m_pages->topProcedures();
        request = ServerRequest::procedure(
            QStringLiteral("zyn_expensiveqry"),
            {{QStringLiteral("@sOrderby"), p->orderCode()}, {QStringLiteral("@nTop"), p->topCount()}});
        break;
    }
    case AnalysisPage::TopStatements:
        request = ServerRequest::procedure(
            QStringLiteral("zyn_get_querystats"),
            {{QStringLiteral("@QueriesToShow"), m_pages->topStatements()->statementCount()}});
        break;
    default:
        request = ServerRequest::batch(SqlResource::text(queryOf(page)));
    }
    request.timeoutSeconds = m_settings->analysisTimeout();
    return request;
}

void DatabaseController::executeQuery()
{
    AnalysisPage page;
    // Nothing runs without the analysis connection, and one run at a time.
    if (!m_dm->analysisConnection().isOpen() || m_running || !currentPage(&page))
        return;
    runGuarded([this, page] {
        // The USE batch gets the same timeout as the page query, and it goes first so that the
        // batch pages run in the toolbar's database.
        ServerRequest use = ServerRequest::batch(useDatabaseSql(m_pages->toolbar()->databaseName()));
        use.timeoutSeconds = m_settings->analysisTimeout();
        const ServerRequest query = pageRequest(page);
        // From here the run counts as started: the cancel flag is cleared, and m_run gets a new
        // value for this run's retries and replies to capture.
        m_running = true;
        m_cancelRequested = false;
        ++m_run;
        m_pages->toolbar()->setBusy(true);
        m_watch->start();
        postWhenIdle(m_dm->analysisConnection(), use, [this, page, query](const ServerReply& reply) {
            if (!reply.ok()) {
                // The page's query never ran: its last result stays.
                endRun();
                if (reply.cancelled)
                    Q_EMIT statusMessage(QStringLiteral("Query cancelled"));
                else
                    logError(reply.error);
                Q_EMIT runFinished();
                return;
            }
            // The analysis worker is idle once USE has replied. If m_statement still pointed at
            // it, checkRun would take that idleness for a dropped reply and end the run before the
            // page query is posted.
            m_statement = nullptr;
            postWhenIdle(workerFor(page), query,
                         [this, page](const ServerReply& result) { finish(page, result); });
        });
    });
}

void DatabaseController::postWhenIdle(ConnectionWorker& worker, const ServerRequest& request,
                                      std::function<void(const ServerReply&)> handler)
{
    // run is taken before any check, so a retry scheduled below resumes only this same run; a run
    // that has ended in the meantime has bumped m_run, and the retry does nothing.
    const quint64 run = m_run;
    if (!m_running)
        return;
    if (!worker.isOpen()) {
        // The connection closed while the run waited for it: nothing to run on.
        endRun();
        Q_EMIT runFinished();
        return;
    }
    if (m_cancelRequested) {
        // Cancelled before its statement went out: nothing to tell the server.
        ServerReply cancelled;
        cancelled.cancelled = true;
        cancelled.error = QStringLiteral("The statement was cancelled.");
        // The handler gets the same cancelled reply a server-side cancel would give, so both the
        // USE step and finish report "Query cancelled" and leave the page's rows as they are.
        handler(cancelled);
        return;
    }
    // A busy worker is tried again every 20 ms instead of being queued behind. This way
    // m_statement, and with it Cancel, points at the worker only once it is running this run's
    // statement.
    if (worker.isBusy()) {
        QTimer::singleShot(IdlePollMs, this, [this, run, &worker, request, handler = std::move(handler)] {
            if (run == m_run)
                postWhenIdle(worker, request, handler);
        });
        return;
    }
    m_statement = &worker;
    // A reply is dropped when its run has ended or a newer run has started, so a late reply after
    // a cancel or a close never reaches a page.
    worker.post(request, this, [this, run, handler = std::move(handler)](const ServerReply& reply) {
        if (run == m_run && m_running)
            handler(reply);
    });
}

void DatabaseController::finish(AnalysisPage page, const ServerReply& reply)
{
    // endRun comes first, so the toolbar is idle and m_run is bumped before the page is updated
    // and runFinished is emitted.
    endRun();
    if (reply.cancelled) {
        // A cancelled run leaves the last result on screen until the next one.
        Q_EMIT statusMessage(QStringLiteral("Query cancelled"));
    } else if (!reply.ok()) {
        // An error clears the page's grid; a cancel, by contrast, keeps the previous rows. On
        // success, only the reply's last table is shown.
        m_pages->clearRows(page);
        logError(reply.error);
    } else {
        m_pages->showRows(page, GridRows{reply.lastTable().columnNames(), reply.lastTable().rows, nullptr});
    }
    Q_EMIT runFinished();
}

void DatabaseController::endRun()
{
    m_running = false;
    m_cancelRequested = false;
    m_statement = nullptr;
    // Bumping m_run disarms every pending retry and reply callback of this run, so a run that has
    // ended can neither resume nor show rows later.
    ++m_run;
    m_watch->stop();
    m_pages->toolbar()->setBusy(false);
}

void DatabaseController::cancelQuery()
{
    if (!m_running)
        return;
    // The flag covers the time before a statement is posted. postWhenIdle then answers with a
    // cancelled reply instead of posting, and checkRun repeats the cancel every 250 ms while the
    // statement is busy.
    m_cancelRequested = true;
    if (m_statement)
        m_statement->cancel();
}

// With no statement posted yet, for instance while waiting for an idle worker or between USE and
// the page query, there is nothing to check.
void DatabaseController::checkRun()
{
    if (!m_running || !m_statement)
        return;
    // The reply was dropped with the connection: the run is over.
    if (!m_statement->isBusy()) {
        endRun();
        Q_EMIT runFinished();
        return;
    }
    // A cancel that came before the statement started met nothing; it is repeated.
    if (m_cancelRequested)
        m_statement->cancel();
}

void DatabaseController::connectionClosed(ConnectionWorker* worker)
{
    // The pages keep their results after a disconnect, until they run again.
    if (m_running && m_statement == worker && !worker->isBusy()) {
        endRun();
        Q_EMIT runFinished();
    }
}

void DatabaseController::setDatabases(const QStringList& names)
{
    m_pages->toolbar()->setDatabases(names);
}

ExportState DatabaseController::stateFor(bool connectionOpen, bool hasRows) const
{
    return liveExportState(*m_dm->samples(), connectionOpen, hasRows);
}

void DatabaseController::saveGrid()
{
    AnalysisPage page;
    if (!currentPage(&page))
        return;
    runGuarded([this, page] {
        // Pages without an export action have nothing to save. The state records whether the
        // analysis connection is open and whether the page has rows.
        const std::optional<ExportAction> action = ExportActions::databasePage(AnalysisPages::pageId(page));
        if (!action)
            return;
        const ExportState state =
            stateFor(m_dm->analysisConnection().isOpen(), !m_pages->rows(page).rows.isEmpty());
        m_exporter->exportTable(*action, state,
                                gridExportTable(*m_pages->grid(page), action->word.trimmed()));
    });
}

void DatabaseController::saveStatementPlan()
{
    runGuarded([this] {
        // Unlike saveGrid, this state is taken from the monitoring connection and the Top
        // Statements rows, whichever page is in front.
        const ExportState state = stateFor(m_dm->monitorConnection().isOpen(),
                                           !m_pages->rows(AnalysisPage::TopStatements).rows.isEmpty());
        m_exporter->exportPlan(ExportActions::action(ExportActions::Id::StatementPlan), state,
                               m_pages->topStatements()->planText());
    });
}
