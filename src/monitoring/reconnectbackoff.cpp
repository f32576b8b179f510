/*
 * Tracks the reconnect delay, which doubles per failed try up to a cap, and shortens error texts
 * for logging.
 */
#include "monitoring/reconnectbackoff.h"

#include <QRegularExpression>

#include <algorithm>

void ReconnectBackoff::begin(const QString& loggedError)
{
    m_delay = FirstDelaySeconds;
    m_lastError = loggedError;
}

bool ReconnectBackoff::failed(const QString& error)
{
    const bool fresh = error != m_lastError;
    m_lastError = error;
    // Example: begin sets 5, then failures give 10, 20, 40, 60, and 60 from then on.
    m_delay = std::min(m_delay * 2, LongestDelaySeconds);
    return fresh;
}

QString ReconnectBackoff::shortCause(const QString& error)
{
    QString cause = error.section(QLatin1Char('\n'), 0, 0);
    // Cuts at the first colon or period followed by whitespace or the end. A match at position 0
    // leaves the line whole.
    const qsizetype end = cause.indexOf(QRegularExpression(QStringLiteral("[:.](\\s|$)")));
    if (end > 0)
        cause.truncate(end);
    // Example: a 130-character cause becomes 99 characters plus an ellipsis, 100 in all.
    if (cause.size() > 100)
        cause = cause.left(99) + QChar(0x2026);
    return cause;
}
