/*
 * Kills a session in two posted requests on the analysis connection. kill checks the id and posts
 * the candidates query. Its reply finds the session and any refusal, and askAndKill asks the user
 * and posts the KILL statement. m_running allows one kill at a time, and every path after it is
 * set goes through end. The prompts are std::function members, so setPrompts can replace the
 * dialogs.
 */
#include "app/sessionkiller.h"

#include "app/datamodule.h"
#include "connection/connectionworker.h"
#include "settings/logerror.h"
#include "sql/sqlresource.h"
#include "views/sessions/sessionkillmenu.h"

#include <QMessageBox>

namespace {

// Neither the question nor KILL may hang on a server that does not answer.
constexpr int KillTimeoutSeconds = 30;

} // namespace

SessionKiller::SessionKiller(DataModule* dm, QWidget* dialogParent, QObject* parent)
    : QObject(parent)
    , m_dm(dm)
    , m_dialogParent(dialogParent)
{
    // The defaults use m_dialogParent, a QPointer that reads as null once its widget is gone.
    m_confirm = [this](const KillStatement::Candidate& c) {
        return SessionKillMenu::confirm(m_dialogParent, c);
    };
    m_inform = [this](const QString& text) {
        QMessageBox::information(m_dialogParent, QStringLiteral("Kill session"), text);
    };
}

void SessionKiller::setPrompts(Confirm confirm, Inform inform)
{
    m_confirm = std::move(confirm);
    m_inform = std::move(inform);
}

void SessionKiller::end(const QString& status)
{
    // Cleared before the signals, so a slot reacting to finished can start another kill.
    m_running = false;
    if (!status.isEmpty())
        Q_EMIT statusMessage(status);
    Q_EMIT finished();
}

void SessionKiller::kill(const QVariant& value)
{
    const std::optional<int> sessionId = KillStatement::sessionNumber(value);
    if (!sessionId) {
        Q_EMIT statusMessage(QStringLiteral("Not a session id: %1").arg(value.toString()));
        return;
    }
    // A kill asked for while one runs is dropped, not queued, and no status is shown.
    if (m_running)
        return;
    if (!m_dm->analysisConnection().isOpen()) {
        Q_EMIT statusMessage(QStringLiteral("Not connected: no session can be killed"));
        return;
    }
    m_running = true;
    bool posted = false;
    // posted stays false if the lambda does not finish. end then clears m_running.
    runGuarded([this, id = *sessionId, &posted] {
        ServerRequest request = ServerRequest::batch(SqlResource::text(QStringLiteral("kill_candidates")));
        request.timeoutSeconds = KillTimeoutSeconds;
        m_dm->analysisConnection().post(request, this, [this, id](const ServerReply& reply) {
            if (!reply.ok()) {
                logError(reply.error);
                end();
                return;
            }
            const ResultTable& table = reply.lastTable();
            // nullopt means the id is not among the candidate rows, which is reported as an ended
            // session.
            const std::optional<KillStatement::Candidate> candidate =
                KillStatement::find(table.columnNames(), table.rows, id);
            if (!candidate) {
                m_inform(QStringLiteral("Session %1 has already ended.").arg(id));
                end();
                return;
            }
            const QString refusal = KillStatement::refusal(*candidate);
            // A non-empty refusal stops the kill before the user is asked.
            if (!refusal.isEmpty()) {
                m_inform(refusal);
                end();
                return;
            }
            askAndKill(id, *candidate);
        });
        posted = true;
    });
    if (!posted)
        end();
}

void SessionKiller::askAndKill(int sessionId, const KillStatement::Candidate& candidate)
{
    // The question runs inside the reply handler. Declining ends with a status line, not a dialog.
    if (!m_confirm(candidate)) {
        end(QStringLiteral("Session %1 was not killed").arg(sessionId));
        return;
    }
    // Checked again because the connection may have closed while the question was open.
    if (!m_dm->analysisConnection().isOpen()) {
        m_inform(QStringLiteral("Session %1 was not killed: the connection to the server is closed.")
                     .arg(sessionId));
        end();
        return;
    }
    bool posted = false;
    runGuarded([this, sessionId, candidate, &posted] {
        // KillStatement builds the statement from the integer id alone.
        ServerRequest request = ServerRequest::batch(KillStatement::statement(sessionId));
        request.timeoutSeconds = KillTimeoutSeconds;
        m_dm->analysisConnection().post(
            request, this, [this, sessionId, candidate](const ServerReply& reply) {
                if (!reply.ok()) {
                    m_inform(KillStatement::failureMessage(sessionId, reply.error));
                    end();
                    return;
                }
                // Logged only after the server accepted the KILL.
                logInfo(KillStatement::logLine(candidate));
                Q_EMIT killed(sessionId);
                end(QStringLiteral("Session %1 killed").arg(sessionId));
            });
        posted = true;
    });
    if (!posted)
        end();
}
