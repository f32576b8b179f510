#include "app/reconnector.h"

#include "app/connectsequence.h"
#include "settings/logerror.h"
#include "settings/settings.h"

#include <QTimer>

#include <algorithm>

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
    return m_countdown->isActive() || m_trying;
}

void Reconnector::connectionLost()
{
    if (!m_settings->autoReconnect() || isWaiting())
        return;
    m_delay = FirstDelaySeconds;
    m_lastError.clear();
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
    m_remaining = m_delay;
    Q_EMIT statusChanged(QStringLiteral("Reconnecting in %1 s").arg(m_remaining));
    m_countdown->start(m_secondMs);
}

void Reconnector::tick()
{
    if (--m_remaining > 0) {
        Q_EMIT statusChanged(QStringLiteral("Reconnecting in %1 s").arg(m_remaining));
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
        if (!m_trying)
            return;
        m_trying = false;
        if (error.isEmpty()) {
            m_attempts = 0;
            Q_EMIT reconnected();
            return;
        }
        // A server that keeps refusing is reported once, not at every try.
        if (error != m_lastError)
            LogError(error);
        m_lastError = error;
        m_delay = std::min(m_delay * 2, LongestDelaySeconds);
        schedule();
    });
}
