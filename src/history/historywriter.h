#pragma once

#include "history/historylocation.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <memory>

// Appends samples to Tolvane.db on a thread of its own, with its own connection, so a
// slow disk or a lock never holds up the window. Samples are written in the order they
// were appended.
//
// A sample the file cannot take (a full disk, a locked or unreadable file) is held in
// memory, up to the hold capacity, and written in order, late, once the file takes
// samples again; past the capacity the oldest held sample is lost. Writing that starts
// to fail is reported once, and its end once, with what was held.
class SerialWorker;

class HistoryWriter final : public QObject {
    Q_OBJECT
public:
    // The program holds at least this many, or the display duration's worth.
    static constexpr int MinimumHeld = 10000;

    // How a failure ended: when it started and ended, and what became of the samples
    // that came in meanwhile.
    struct Recovery {
        QDateTime failingSince;
        QDateTime recoveredAt;
        int writtenLate = 0;
        int lost = 0;
    };

    explicit HistoryWriter(QObject* parent = nullptr);
    // Writes what is queued, then closes the connection and ends the thread.
    ~HistoryWriter() override;
    Q_DISABLE_COPY_MOVE(HistoryWriter)

    // Writes go to this file from now on; an empty path stops writing.
    void setPath(const QString& path);
    // Writes go to this history (a SQLite file or a PostgreSQL database) from now on; a
    // null location stops writing. With PostgreSQL, each instance written is claimed at
    // its first sample: while another writer holds it, writing fails (and samples are
    // held) with "Instance X is already written by another collector (...)".
    void setLocation(const HistoryLocation& location);
    // A statement run on every new connection to the file, before its first write; empty
    // for none. Tests use it to stand in for a full disk ("PRAGMA max_page_count=1": the
    // file cannot grow). Takes effect from the next write.
    void setConnectionPragma(const QString& pragma);
    // The most samples held while the file cannot take them (at least one).
    void setHoldCapacity(int samples);
    // Queues one sample: 71 values in the sample schema's order.
    void append(const QVariantList& row);
    // Raw samples older than this many days are removed (0 keeps them all), in short
    // batches between the writes, in one pass a day. The rollups keep them summed.
    void setRetentionDays(int days);
    // Rewrites the file without its free pages (SQLite's VACUUM), on the writer's thread:
    // samples appended meanwhile wait in the queue and are written after it, in order.
    // Never started by the writer itself. compacted() follows.
    void compact();
    // Samples queued and not yet written (or failed).
    int pendingCount() const { return m_pending; }
    // Samples that could not be written yet and are kept in memory.
    int heldCount() const { return m_held; }
    bool isFailing() const { return m_failing; }

Q_SIGNALS:
    // The first failing write after a good one (or after the start).
    void writeFailed(const QString& message);
    // While writing fails: the samples held and the last failure; 0 and an empty text
    // once every held sample is written.
    void heldChanged(int held, const QString& message, const QDateTime& failingSince);
    // Every held sample is written again, or lost.
    void writeRecovered(const HistoryWriter::Recovery& recovery);
    // A sample that no file could take (a wrong value count, a value of the wrong kind)
    // was dropped.
    void sampleRejected(const QString& message);
    // A day's removal of old samples has ended, having removed that many samples stored
    // before the cut-off time; emitted only when it removed any.
    void purged(qint64 samples, const QString& cutoff);
    void purgeFailed(const QString& message);
    // A compaction has ended; error is empty on success.
    void compacted(const QString& error);

public:
    // What one write did, reported from the writer's thread.
    struct Outcome {
        QString error;    // the file did not take the held samples
        QString rejected; // a sample was dropped for its own values
        int held = 0;
        int writtenLate = 0;
        int lost = 0;
    };

private:
    class Runner;
    // What one batch of the day's removal of old samples did.
    struct PurgeStep {
        qint64 passTotal = 0; // when a pass ended: the samples it removed
        QString cutoff;
        bool more = false; // another batch is due behind the samples waiting
        QString error;
    };

    void done(const Outcome& outcome);
    void purgeStepDone(const PurgeStep& step);

    std::shared_ptr<Runner> m_runner;
    std::unique_ptr<SerialWorker> m_worker;
    int m_pending = 0;
    int m_held = 0;
    int m_capacity = MinimumHeld;
    bool m_failing = false;
    Recovery m_incident;
};
