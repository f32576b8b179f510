#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <QVariantList>

// Appends samples to Tolvane.db on a thread of its own, with its own connection, so a
// slow disk or a lock never holds up the window. Samples are written in the order they
// were appended. A failing write is reported once when writing starts to fail, and once
// more when it works again, not at every sample.
class HistoryWriter final : public QObject {
    Q_OBJECT
public:
    explicit HistoryWriter(QObject* parent = nullptr);
    // Writes what is queued, then closes the connection and ends the thread.
    ~HistoryWriter() override;
    Q_DISABLE_COPY_MOVE(HistoryWriter)

    // Writes go to this file from now on; an empty path stops writing.
    void setPath(const QString& path);
    // A statement run on every new connection to the file, before its first write; empty
    // for none. Tests use it to stand in for a full disk ("PRAGMA max_page_count=1": the
    // file cannot grow). Takes effect from the next write.
    void setConnectionPragma(const QString& pragma);
    // Queues one sample: 71 values in the sample schema's order.
    void append(const QVariantList& row);
    // Samples queued and not yet written (or failed).
    int pendingCount() const { return m_pending; }

Q_SIGNALS:
    // The first failing write after a good one (or after the start).
    void writeFailed(const QString& message);
    // The first good write after a failing one.
    void writeRecovered();

private:
    class Runner;
    void done(const QString& error);

    QThread m_thread;
    Runner* m_runner;
    int m_pending = 0;
    bool m_failing = false;
};
