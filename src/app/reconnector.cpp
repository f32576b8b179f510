/*
 * Reconnects by itself after a lost or failed connection. begin starts the backoff and schedules a
 * countdown, and a repeating timer counts it down one "second" at a time, showing the status at
 * each step. At zero, attempt asks the ConnectSequence to reconnect. Its callback either resets
 * the attempts and emits reconnected, or logs a new failure and schedules again. m_trying marks an
 * attempt in flight, and stop clears it so that a late callback is ignored.
 */
#include "app/reconnector.h"

#include "app/connectsequence.h"
#include "settings/logerror.h"
#include "settings/settings.h"

#include <QTimer>

Reconnector::Reconnector(ConnectSequence* sequence, Settings* settings, QObject* parent)
    : QObject(parent)
    , m_sequence(sequence)
    , m_settings(settings)
    , m_countdown(new QTimer(this))
{
    connect(m_countdown, &QTimer::timeout, this, &Reconnector::tick);
    connect(sequence, &ConnectSequence::userTookOver, this, &Reconnector::stop);
}

bool Reconnector::isWaiting() const
{
    // Waiting covers both the countdown and an attempt in flight, so begin cannot start a second
    // cycle.
    return m_countdown->isActive() || m_trying;
}

void Reconnector::connectionLost()
{
    begin(QString());
}

void Reconnector::firstConnectFailed(const QString& error)
{
    begin(error);
}

void Reconnector::begin(const QString& loggedError)
{
    // A repeated loss signal while waiting does not restart the backoff.
    if (!m_settings->autoReconnect() || isWaiting())
        return;
    m_backoff.begin(loggedError);
    schedule();
}

void Reconnector::stop()
{
    m_countdown->stop();
    m_trying = false;
    m_attempts = 0;
}

void Reconnector::schedule()
{
    m_remaining = m_backoff.delaySeconds();
    showCountdown();
    // The timer repeats: each tick takes one second off m_remaining.
    m_countdown->start(m_secondMs);
}

// The countdown says why the last try failed: its first sentence, which names the cause
// ("The server at ... refused the login"); the log has the whole text.
void Reconnector::showCountdown()
{
    QString text = QStringLiteral("Reconnecting in %1 s").arg(m_remaining);
    const QString cause = ReconnectBackoff::shortCause(m_backoff.lastError());
    if (!cause.isEmpty())
        text += QStringLiteral(" (%1)").arg(cause);
    Q_EMIT statusChanged(text);
}

void Reconnector::tick()
{
    // Example: a delay of 4 shows 4, the ticks show 3, 2 and 1, and the fourth tick reaches 0 and
    // tries.
    if (--m_remaining > 0) {
        showCountdown();
        return;
    }
    m_countdown->stop();
    attempt();
}

void Reconnector::attempt()
{
    m_trying = true;
    ++m_attempts;
    m_sequence->reconnect([this](const QString& error) {
        // After stop, or once this attempt is answered, the callback does nothing.
        if (!m_trying)
            return;
        m_trying = false;
        if (error.isEmpty()) {
            m_attempts = 0;
            Q_EMIT reconnected();
            return;
        }
        // A server that keeps refusing is reported once, not at every try.
        if (m_backoff.failed(error))
            logError(error);
        schedule();
    });
}
