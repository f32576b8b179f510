/*
 * Turns sample failures into incidents: failed starts one and returns its first line, and sampled
 * ends it and returns a summary.
 */
#include "monitoring/sampleincidents.h"

#include <QLocale>

#include <utility>

std::optional<QString> SampleIncidents::failed(const QString& what, const QString& error)
{
    // While an incident runs this neither counts nor reports; the caller counts the tick.
    if (isRunning())
        return std::nullopt;
    m_since = QDateTime::currentDateTime();
    m_what = what;
    // The first failure counts as a missed sample itself.
    ++m_missed;
    return QStringLiteral("%1: %2").arg(what, error);
}

std::optional<QString> SampleIncidents::sampled(const QDateTime& now)
{
    // The counter is reset even when no incident ran, so ticks missed outside an incident are
    // dropped.
    const int missed = std::exchange(m_missed, 0);
    if (!isRunning())
        return std::nullopt;
    const QDateTime since = std::exchange(m_since, QDateTime());
    // Example: an incident since 10:00:00 AM, a sample at 10:00:30 AM and 3 misses give "samples
    // again after 30 s (since 10:00:00 AM); 3 samples missed".
    return QStringLiteral("%1: samples again after %2 s (since %3); %4 missed")
        .arg(m_what)
        .arg(since.secsTo(now))
        .arg(QLocale().toString(since.time(), QStringLiteral("hh:mm:ss AP")))
        .arg(missed == 1 ? QStringLiteral("1 sample") : QStringLiteral("%1 samples").arg(missed));
}
