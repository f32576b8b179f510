/*
 * Reads the server's deadlock history on the analysis connection for the deadlock page, and saves
 * the page's current graph as XML. run checks the connection and the server version, posts the
 * deadlock_history batch, and turns each returned row into a DeadlockGraph for the page. Every way
 * a read stops (done, failed, cancelled or the connection closing) goes through end. end clears
 * m_running and the page's reading state, then emits finished.
 */
#include "app/deadlockcontroller.h"

#include "app/datamodule.h"
#include "app/gridexport.h"
#include "connection/connectionworker.h"
#include "export/exporter.h"
#include "settings/logerror.h"
#include "sql/deadlockgraph.h"
#include "sql/sqlresource.h"
#include "views/sessions/deadlockpage.h"

namespace {

// Reading a day of event files can take a while on a busy server.
constexpr int DeadlockTimeoutSeconds = 120;
// Extended Events, and with them system_health, came with SQL Server 2008.
constexpr int FirstVersionWithEvents = 10;

} // namespace

DeadlockController::DeadlockController(DataModule* dm, Exporter* exporter, DeadlockPage* page,
                                       QObject* parent)
    : QObject(parent)
    , m_dm(dm)
    , m_exporter(exporter)
    , m_page(page)
{
    connect(page, &DeadlockPage::executeRequested, this, &DeadlockController::run);
    connect(page, &DeadlockPage::saveGraphRequested, this, &DeadlockController::saveGraph);
    // Outside a read, the page's Cancel does nothing, so it never cancels other work on the
    // analysis connection.
    connect(page, &DeadlockPage::cancelRequested, this, [this] {
        if (m_running)
            m_dm->analysisConnection().cancel();
    });
    // A close during a read ends it at once, without waiting for the pending reply.
    connect(&dm->analysisConnection(), &ConnectionWorker::openChanged, this, [this](bool open) {
        if (!open && m_running)
            end();
    });
}

void DeadlockController::end()
{
    m_running = false;
    m_page->setReading(false);
    Q_EMIT finished();
}

void DeadlockController::run()
{
    if (m_running)
        return;
    if (!m_dm->analysisConnection().isOpen()) {
        m_page->showMessage(QStringLiteral("Not connected"));
        return;
    }
    const int major = m_dm->serverMajorVersion();
    // An unknown version, 0 before the server date has been read, does not block the read; only a
    // known major version below 10 does.
    if (major > 0 && major < FirstVersionWithEvents) {
        const QString text =
            QStringLiteral("This server (version %1) keeps no deadlock history: the system_health "
                           "event session came with SQL Server 2008.")
                .arg(major);
        m_page->showMessage(QStringLiteral("No deadlock history on this server version"));
        Q_EMIT statusMessage(text);
        return;
    }
    m_running = true;
    m_page->setReading(true);
    m_page->showMessage(QStringLiteral("Reading the deadlocks…"));
    // posted is set only after post returns. If runGuarded's lambda stops before that point, the
    // read is ended below so the page does not stay in its reading state.
    bool posted = false;
    runGuarded([&] {
        ServerRequest request = ServerRequest::batch(SqlResource::text(QStringLiteral("deadlock_history")));
        request.timeoutSeconds = DeadlockTimeoutSeconds;
        m_dm->analysisConnection().post(request, m_page, [this](const ServerReply& reply) {
            if (reply.cancelled) {
                m_page->showMessage(QStringLiteral("Reading the deadlocks was cancelled"));
                end();
                return;
            }
            if (!reply.ok()) {
                // The permission case is recognised by the server's message text, ignoring case;
                // any other error gets a general message. In both cases the full error is logged.
                m_page->showMessage(
                    reply.error.contains(QLatin1String("VIEW SERVER STATE"), Qt::CaseInsensitive)
                        ? QStringLiteral("The deadlock history needs the VIEW SERVER STATE permission")
                        : QStringLiteral("The deadlock history could not be read"));
                logError(reply.error);
                end();
                return;
            }
            const ResultTable& table = reply.lastTable();
            const QStringList fields = table.columnNames();
            // Columns are found by name. A missing one gives -1, and QList::value then returns an
            // empty QVariant, so that field reads empty in every row.
            const auto column = [&fields](const char* name) {
                return int(fields.indexOf(QLatin1String(name)));
            };
            const int time = column("EventTime");
            const int source = column("EventSource");
            const int graph = column("DeadlockGraph");
            QList<DeadlockGraph> deadlocks;
            bool ringBuffer = false;
            for (const QVariantList& row : table.rows) {
                DeadlockGraph d = parseDeadlockGraph(row.value(graph).toString());
                // The event's timestamp is UTC.
                const QDateTime at = row.value(time).toDateTime();
                // The date and time fields are kept and only labelled UTC, without conversion; for
                // example, 10:30 read as local time becomes 10:30 UTC.
                d.time = QDateTime(at.date(), at.time(), Qt::UTC);
                d.source = row.value(source).toString();
                // A single ring_buffer row is enough for the ring buffer note, which is sent once
                // after the list is shown.
                ringBuffer = ringBuffer || d.source == QLatin1String("ring_buffer");
                deadlocks.append(d);
            }
            m_page->showDeadlocks(deadlocks);
            if (ringBuffer)
                Q_EMIT statusMessage(
                    QStringLiteral("system_health writes no event file on this server: the deadlocks "
                                   "come from its ring buffer, which keeps only the newest."));
            end();
        });
        posted = true;
    });
    if (!posted)
        end();
}

void DeadlockController::saveGraph()
{
    runGuarded([this] {
        const DeadlockGraph* current = m_page->current();
        // A selected deadlock counts as having rows for the export state; with none selected, an
        // empty XML string is passed.
        const ExportState state =
            liveExportState(*m_dm->samples(), m_dm->analysisConnection().isOpen(), current != nullptr);
        m_exporter->exportDeadlockGraph(ExportActions::action(ExportActions::Id::DeadlockGraph), state,
                                        current ? current->xml : QString());
    });
}
