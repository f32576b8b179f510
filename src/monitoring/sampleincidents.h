#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Failing samples as incidents: the first failure is reported as it is, the ones after
// it only counted; the next good sample ends the incident with one line giving its
// length and the samples missed. Ticks that passed without a sample count as missed too.
class SampleIncidents final {
public:
    // A sample failed in the step what: the line to report when this starts an
    // incident; nothing while one runs (the caller counts the tick as missed).
    std::optional<QString> failed(const QString& what, const QString& error);
    // A tick passed without a sample.
    void countMissed() { ++m_missed; }
    // A sample arrived: the line that ends the incident, when one ran.
    std::optional<QString> sampled(const QDateTime& now = QDateTime::currentDateTime());

    bool isRunning() const { return m_since.isValid(); }
    const QString& what() const { return m_what; }

private:
    QDateTime m_since;
    QString m_what;
    int m_missed = 0; // ticks without a sample since the last one
};
