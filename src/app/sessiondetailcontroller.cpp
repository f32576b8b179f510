/*
 * Reads one session's detail for the detail panes in two chained requests on the analysis
 * connection. read checks the id, picks the input-buffer query by the server's major version and
 * posts it. Its reply, good or bad, leads to readDetail, which posts the detail batch and shows
 * the outcome in the pane. m_running marks panes with a read out, and m_next keeps the id most
 * recently asked for meanwhile. end clears the mark, emits finished and starts that queued read.
 */
#include "app/sessiondetailcontroller.h"

#include "app/datamodule.h"
#include "connection/connectionworker.h"
#include "settings/logerror.h"
#include "sql/killstatement.h"
#include "sql/sessiondetail.h"
#include "sql/sqlresource.h"
#include "views/sessions/sessiondetailpane.h"

namespace {

// The detail reads a handful of views for one session: it never takes long, and a server
// that does not answer must not hold the analysis connection for long either.
constexpr int DetailTimeoutSeconds = 30;

// Turns a result table into the column names and rows pair that SessionDetail works with.
SessionDetail::Rows rowsOf(const ResultTable& table)
{
    return {table.columnNames(), table.rows};
}

// A case-insensitive substring test on the server's error text.
bool deniedViewServerState(const QString& error)
{
    return error.contains(QLatin1String("VIEW SERVER STATE"), Qt::CaseInsensitive);
}

} // namespace

SessionDetailController::SessionDetailController(DataModule* dm, const QList<SessionDetailPane*>& panes,
                                                 QObject* parent)
    : QObject(parent)
    , m_dm(dm)
{
    // Each pane is captured, so its request and its reply stay tied to that pane.
    for (SessionDetailPane* pane : panes)
        connect(pane, &SessionDetailPane::sessionRequested, this,
                [this, pane](const QVariant& id) { read(pane, id); });
    // Replies dropped with their connection never come: no read is out any more.
    connect(&dm->analysisConnection(), &ConnectionWorker::openChanged, this, [this](bool open) {
        if (!open) {
            // Without this, a pane would stay marked as running after a disconnect, and every
            // later request for it would only be queued.
            m_running.clear();
            m_next.clear();
        }
    });
}

int SessionDetailController::majorVersion() const
{
    return m_dm->serverMajorVersion();
}

void SessionDetailController::end(SessionDetailPane* pane)
{
    // Removed before the queued read starts, so that read is posted rather than queued again.
    m_running.remove(pane);
    Q_EMIT finished();
    // take removes the queued id. Since insert replaces the value, only the last id survives: if
    // sessions 51, 52 and 53 are focused during a read, only 53 is read next.
    if (m_next.contains(pane))
        read(pane, m_next.take(pane));
}

void SessionDetailController::read(SessionDetailPane* pane, const QVariant& value)
{
    const std::optional<int> sessionId = KillStatement::sessionNumber(value);
    // A value that is not a session number is only reported. No read is marked or queued.
    if (!sessionId) {
        pane->showMessage(QStringLiteral("Not a session id: %1").arg(value.toString()));
        return;
    }
    // Replaces any id already waiting for this pane.
    if (m_running.contains(pane)) {
        m_next.insert(pane, value);
        return;
    }
    if (!m_dm->analysisConnection().isOpen()) {
        pane->showMessage(
            QStringLiteral("Not connected: the detail of session %1 cannot be read.").arg(*sessionId));
        return;
    }
    const int major = majorVersion();
    // Unknown (0) is taken for a current server: the view is tried.
    const bool hasView = major == 0 || SessionDetail::hasInputBufferView(major);
    const QString query =
        hasView ? QStringLiteral("session_input_buffer") : SessionDetail::inputBufferQuery(major);
    const QString source =
        hasView ? SessionDetail::inputBufferSource(13) : SessionDetail::inputBufferSource(major);
    if (!hasView)
        Q_EMIT statusMessage(
            QStringLiteral("This server (version %1) has no sys.dm_exec_input_buffer, which came "
                           "with SQL Server 2016: the input buffer is read with DBCC INPUTBUFFER.")
                .arg(major));
    // Marked before posting, so a request that comes in during the post is queued.
    m_running.insert(pane, true);
    bool posted = false;
    // posted becomes true only if the lambda runs to its end. Otherwise end clears the mark at
    // once, so the pane is not stuck.
    runGuarded([&] {
        ServerRequest request =
            ServerRequest::batch(SqlResource::text(query), {{SessionDetail::SessionParameter, *sessionId}});
        request.timeoutSeconds = DetailTimeoutSeconds;
        m_dm->analysisConnection().post(
            request, pane, [this, pane, id = *sessionId, source](const ServerReply& reply) {
                if (!reply.ok()) {
                    // The detail is still worth reading without the input buffer.
                    Q_EMIT statusMessage(
                        deniedViewServerState(reply.error)
                            ? QStringLiteral("The input buffer needs the VIEW SERVER STATE permission.")
                            : QStringLiteral("The input buffer of session %1 could not be read: %2")
                                  .arg(id)
                                  .arg(reply.error));
                    // An empty source makes readDetail skip addInputBuffer, and the rest of the
                    // detail is still read.
                    readDetail(pane, id, {}, {}, QString());
                    return;
                }
                readDetail(pane, id, reply.lastTable().rows, reply.lastTable().columnNames(), source);
            });
        posted = true;
    });
    if (!posted)
        end(pane);
}

void SessionDetailController::readDetail(SessionDetailPane* pane, int sessionId,
                                         const QList<QVariantList>& bufferRows,
                                         const QStringList& bufferFields, const QString& bufferSource)
{
    // Checked again because the connection may close between the two requests.
    if (!m_dm->analysisConnection().isOpen()) {
        pane->showMessage(
            QStringLiteral("Not connected: the detail of session %1 cannot be read.").arg(sessionId));
        end(pane);
        return;
    }
    bool posted = false;
    runGuarded([&] {
        ServerRequest request = ServerRequest::batch(SqlResource::text(QStringLiteral("session_detail")),
                                                     {{SessionDetail::SessionParameter, sessionId}});
        request.timeoutSeconds = DetailTimeoutSeconds;
        // Built here and captured by value, since the reply arrives after this frame is gone.
        const SessionDetail::Rows buffer{bufferFields, bufferRows};
        m_dm->analysisConnection().post(
            request, pane, [this, pane, sessionId, buffer, bufferSource](const ServerReply& reply) {
                if (!reply.ok()) {
                    // A missing permission is named first, then a timeout, otherwise a generic
                    // text. The raw error is always logged.
                    const QString text =
                        deniedViewServerState(reply.error)
                            ? QStringLiteral(
                                  "Session %1: its detail needs the VIEW SERVER STATE permission, which "
                                  "this login lacks.")
                                  .arg(sessionId)
                        : reply.timedOut
                            ? QStringLiteral("Session %1: the server did not answer in time.").arg(sessionId)
                            : QStringLiteral("Session %1: its detail could not be read.").arg(sessionId);
                    pane->showMessage(text);
                    logError(reply.error);
                    end(pane);
                    return;
                }
                QList<SessionDetail::Rows> sets;
                for (const ResultTable& table : reply.results)
                    sets.append(rowsOf(table));
                // nullopt from fromResults is reported as a session that has ended.
                std::optional<SessionDetail::Detail> detail = SessionDetail::fromResults(sessionId, sets);
                if (!detail) {
                    pane->showMessage(QStringLiteral("Session %1 has ended.").arg(sessionId));
                } else {
                    if (!bufferSource.isEmpty())
                        SessionDetail::addInputBuffer(*detail, buffer, bufferSource);
                    pane->showDetail(*detail);
                }
                // Every reply path ends through end, which releases the pane and starts any queued
                // read.
                end(pane);
            });
        posted = true;
    });
    if (!posted)
        end(pane);
}
