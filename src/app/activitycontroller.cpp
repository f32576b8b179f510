/*
 * Connects the active sessions, all sessions and blocking pages to their queries and exports. Each
 * page's signals run a batch on a connection: the monitor connection for sessions, the analysis
 * connection for blocking. Replies either fill the page's grid, or clear it and log the error. The
 * step methods repeat those queries on each call, skipping while a previous request is still out
 * (m_activeOut, m_blockingOut) or a connection is busy. Save methods build an ExportState from the
 * sample table, the connection's state and whether the grid has rows, then hand the grid to the
 * Exporter; all work runs through runGuarded.
 */
#include "app/activitycontroller.h"

#include "app/datamodule.h"
#include "app/gridexport.h"
#include "export/exportactions.h"
#include "export/exporter.h"
#include "sampling/memtable.h"
#include "sampling/sampleschema.h"
#include "settings/logerror.h"
#include "sql/sqlresource.h"
#include "views/sessions/activesessionspage.h"
#include "views/sessions/allsessionspage.h"
#include "views/sessions/blockingpage.h"

namespace {

GridRows rowsOf(const ServerReply& reply)
{
    // Only the reply's last result table is shown.
    return GridRows{reply.lastTable().columnNames(), reply.lastTable().rows, nullptr};
}

} // namespace

ActivityController::ActivityController(DataModule* dm, Exporter* exporter, ActiveSessionsPage* active,
                                       AllSessionsPage* all, BlockingPage* blocking, QObject* parent)
    : QObject(parent)
    , m_dm(dm)
    , m_exporter(exporter)
    , m_active(active)
    , m_all(all)
    , m_blocking(blocking)
{
    connect(active, &ActiveSessionsPage::executeRequested, this, &ActivityController::runActiveSessions);
    connect(active, &ActiveSessionsPage::saveGridRequested, this, &ActivityController::saveActiveSessions);
    connect(active, &ActiveSessionsPage::savePlanRequested, this, &ActivityController::savePlan);
    connect(all, &AllSessionsPage::executeRequested, this, &ActivityController::runAllSessions);
    connect(all, &AllSessionsPage::saveGridRequested, this, &ActivityController::saveAllSessions);
    connect(blocking, &BlockingPage::executeRequested, this, &ActivityController::runBlocking);
    connect(blocking, &BlockingPage::saveGridRequested, this, &ActivityController::saveBlocking);
    // A reply dropped with its connection never comes: the list is no longer out.
    connect(&dm->monitorConnection(), &ConnectionWorker::openChanged, this, [this](bool open) {
        if (!open)
            m_activeOut = false;
    });
}

ExportState ActivityController::stateFor(bool connectionOpen, bool hasRows) const
{
    // Combines the live sample table's state with the caller's connection and row flags.
    return liveExportState(*m_dm->samples(), connectionOpen, hasRows);
}

void ActivityController::runActiveSessions()
{
    if (!m_dm->monitorConnection().isOpen())
        return;
    // Read before the request is sent, so the reply is shown in the mode that was asked for even
    // if the page changes meanwhile.
    const bool withPlan = m_active->includePlan();
    runGuarded([this, withPlan] {
        const QString query =
            withPlan ? QStringLiteral("active_requests_with_plans") : QStringLiteral("active_requests");
        const ServerRequest request = ServerRequest::batch(SqlResource::text(query));
        // Set before posting and cleared in the reply or when the monitor connection closes, so
        // activeSessionsStep never overlaps a request.
        m_activeOut = true;
        m_dm->monitorConnection().post(request, m_active, [this, withPlan](const ServerReply& reply) {
            m_activeOut = false;
            if (!reply.ok()) {
                m_active->clearRows();
                logError(reply.error);
                return;
            }
            m_active->showRows(rowsOf(reply), withPlan);
        });
    });
}

void ActivityController::runAllSessions()
{
    if (!m_dm->monitorConnection().isOpen())
        return;
    runGuarded([this] {
        const ServerRequest request = ServerRequest::batch(SqlResource::text(QStringLiteral("all_sessions")));
        m_dm->monitorConnection().post(request, m_all, [this](const ServerReply& reply) {
            if (!reply.ok()) {
                m_all->clearRows();
                logError(reply.error);
                return;
            }
            m_all->showRows(rowsOf(reply));
        });
    });
}

void ActivityController::runBlocking()
{
    queryBlocking(BlockingSave::WhenAutoSave);
}

void ActivityController::rerunAndSaveBlocking()
{
    queryBlocking(BlockingSave::Always);
}

void ActivityController::blockingStep()
{
    // Skipped, not queued, while the previous step or an analysis holds the connection.
    if (!m_blocking->autoCollect() || m_blockingOut || m_dm->analysisConnection().isBusy())
        return;
    queryBlocking(BlockingSave::WhenAutoSave);
}

void ActivityController::activeSessionsStep()
{
    // The number of step calls between refreshes, e.g. 3 runs a refresh on every third call.
    const int every = m_active->autoRefreshTicks();
    if (every <= 0) {
        // Zero or less turns the refresh off and resets the count, so turning it back on waits a
        // full period.
        m_ticksSinceActive = 0;
        return;
    }
    if (++m_ticksSinceActive < every)
        return;
    // The counter is kept at or past every, so once the connections are free the very next tick
    // runs.
    if (m_activeOut || m_dm->analysisConnection().isBusy() || m_dm->monitorConnection().isBusy())
        return; // the next tick tries again
    m_ticksSinceActive = 0;
    runActiveSessions();
}

void ActivityController::queryBlocking(BlockingSave save)
{
    // The query runs on the analysis connection, so that is the one that must be open.
    if (!m_dm->analysisConnection().isOpen() || m_blockingOut)
        return;
    runGuarded([this, save] {
        const ServerRequest request = ServerRequest::batch(SqlResource::text(QStringLiteral("blocking")));
        // One blocking query at a time, whether it came from a step, a button or a rerun.
        m_blockingOut = true;
        m_dm->analysisConnection().post(request, m_blocking, [this, save](const ServerReply& reply) {
            m_blockingOut = false;
            if (!reply.ok()) {
                m_blocking->clearRows();
                logError(reply.error);
                return;
            }
            m_blocking->showRows(rowsOf(reply));
            using ExportActions::Id;
            // Taken after showRows, so the row flag reflects the new reply.
            ExportState state =
                stateFor(m_dm->analysisConnection().isOpen(), !m_blocking->rows().rows.isEmpty());
            state.autoSave = m_blocking->autoSave();
            // A rerun always goes through the BlockingRerun action; otherwise the page's autoSave
            // flag decides through BlockingAutoSave.
            const Id id = save == BlockingSave::Always ? Id::BlockingRerun : Id::BlockingAutoSave;
            m_exporter->exportTable(ExportActions::action(id), state,
                                    gridExportTable(*m_blocking->grid(), QStringLiteral("SQLBlocking")));
        });
    });
}

// Reruns only the grids that hold rows, so empty pages stay empty after a kill.
void ActivityController::refreshAfterKill()
{
    if (!m_active->rows().rows.isEmpty())
        runActiveSessions();
    if (!m_all->rows().rows.isEmpty())
        runAllSessions();
    // Through runBlocking, so a blocking refresh here may also save when autoSave is set.
    if (!m_blocking->rows().rows.isEmpty())
        runBlocking();
}

void ActivityController::saveBlocking()
{
    runGuarded([this] {
        // The flags come from the analysis connection, which is the one the blocking grid was
        // filled from.
        const ExportState state =
            stateFor(m_dm->analysisConnection().isOpen(), !m_blocking->rows().rows.isEmpty());
        m_exporter->exportTable(ExportActions::action(ExportActions::Id::Blocking), state,
                                gridExportTable(*m_blocking->grid(), QStringLiteral("SQLBlocking")));
    });
}

void ActivityController::saveActiveSessions()
{
    runGuarded([this] {
        const ExportState state =
            stateFor(m_dm->monitorConnection().isOpen(), !m_active->rows().rows.isEmpty());
        m_exporter->exportTable(ExportActions::action(ExportActions::Id::ActiveSessions), state,
                                gridExportTable(*m_active->grid(), QStringLiteral("ActiveSessions")));
    });
}

void ActivityController::savePlan()
{
    runGuarded([this] {
        // Only a run with plans has a plan to save.
        const bool hasPlans = m_active->showsPlans() && !m_active->rows().rows.isEmpty();
        // The plan export is offered only when the last run had plans and rows.
        const ExportState state = stateFor(m_dm->monitorConnection().isOpen(), hasPlans);
        m_exporter->exportPlan(ExportActions::action(ExportActions::Id::ActiveSessionPlan), state,
                               m_active->planText());
    });
}

void ActivityController::saveAllSessions()
{
    runGuarded([this] {
        // Built from the current grid, without requerying the server.
        const ExportState state = stateFor(m_dm->monitorConnection().isOpen(), !m_all->rows().rows.isEmpty());
        m_exporter->exportTable(ExportActions::action(ExportActions::Id::AllSessions), state,
                                gridExportTable(*m_all->grid(), QStringLiteral("AllSessions")));
    });
}
