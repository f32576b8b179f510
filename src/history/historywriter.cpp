#include "history/historywriter.h"

#include "core/serialworker.h"
#include "history/historypurge.h"
#include "history/historysink.h"
#include "sampling/sampleschema.h"
#include "settings/tolvaneerror.h"

#include <QDate>

#include <algorithm>
#include <deque>
#include <memory>

namespace {
// Held samples go back to the store in transactions of this many.
constexpr int FlushChunk = 500;
} // namespace

// Owns the store's sink and the held samples; used only by the work on the writer's thread.
class HistoryWriter::Runner final {
public:
    // The sink's connection belongs to the writer's thread, which closes it as it ends.
    void close() { m_sink.reset(); }

    void setLocation(const HistoryLocation& location)
    {
        m_sink.reset();
        m_location = location;
    }

    void setPragma(const QString& pragma)
    {
        m_sink.reset();
        m_pragma = pragma;
    }

    void setCapacity(int samples) { m_capacity = size_t(samples); }

    void setKeepDays(int days) { m_purge.setKeepDays(days); }

    // One batch of the day's removal of old samples, when one is due and nothing is held.
    PurgeStep purgeIfDue()
    {
        PurgeStep out;
        const QDate today = QDate::currentDate();
        if (!m_sink || !m_held.empty() || !m_purge.isDue(today))
            return out;
        try {
            const HistoryPurge::Step step = m_sink->purge(m_purge, today);
            if (step.passDone)
                out.passTotal = step.passTotal;
            out.cutoff = step.cutoff;
            out.more = !step.passDone && step.deleted > 0;
        } catch (const TolvaneError& e) {
            m_purge.skipDay(today);
            out.error = m_sink->prefix() + e.message();
        }
        return out;
    }

    // An empty text on success.
    QString compact()
    {
        if (m_location.isNull())
            return QStringLiteral("The history file is not open");
        if (!m_sink) {
            const QString error = openSink();
            if (!error.isEmpty())
                return error;
        }
        return m_sink->compact();
    }

    Outcome write(const QVariantList& row)
    {
        Outcome out;
        if (m_location.isNull())
            return out;
        if (row.size() != SampleSchema::ColumnCount) {
            out.rejected = QStringLiteral("A sample has %1 values; SQLPerfTbl has %2 columns")
                               .arg(row.size())
                               .arg(SampleSchema::ColumnCount);
            out.held = int(m_held.size());
            return out;
        }
        m_held.push_back(row);
        while (m_held.size() > std::max<size_t>(1, m_capacity)) {
            m_held.pop_front();
            ++out.lost;
        }
        const bool late = m_held.size() > 1;
        flush(out);
        // The sample just appended is on time when it went in with the rest.
        if (late && m_held.empty() && out.writtenLate > 0)
            --out.writtenLate;
        out.held = int(m_held.size());
        return out;
    }

private:
    // Writes the held samples, oldest first, until the store refuses one. One sample goes
    // in on its own; a backlog in transactions.
    void flush(Outcome& out)
    {
        if (!m_sink) {
            out.error = openSink();
            if (!out.error.isEmpty())
                return;
        }
        const bool backlog = m_held.size() > 1;
        while (!m_held.empty() && out.error.isEmpty()) {
            const HistorySink::Written w =
                m_sink->write(m_held, backlog ? std::min<int>(FlushChunk, int(m_held.size())) : 1);
            if (!w.rejected.isEmpty())
                out.rejected = w.rejected;
            m_held.erase(m_held.begin(), m_held.begin() + std::min<size_t>(size_t(w.taken), m_held.size()));
            if (backlog)
                out.writtenLate += w.taken;
            if (!w.error.isEmpty()) {
                out.error = w.error;
                // Opened afresh at the next write: the file may have been replaced, the
                // server restarted.
                m_sink.reset();
            }
        }
    }

    QString openSink()
    {
        QString error;
        m_sink = openHistorySink(m_location, m_pragma, &error);
        return error;
    }

    HistoryLocation m_location;
    QString m_pragma;
    std::unique_ptr<HistorySink> m_sink;
    std::deque<QVariantList> m_held;
    size_t m_capacity = MinimumHeld;
    HistoryPurge m_purge;
};

HistoryWriter::HistoryWriter(QObject* parent)
    : QObject(parent)
    , m_runner(std::make_shared<Runner>())
    , m_worker(std::make_unique<SerialWorker>(QStringLiteral("HistoryWriter")))
{
    m_worker->onThreadEnd([runner = m_runner] { runner->close(); });
}

HistoryWriter::~HistoryWriter()
{
    // Runs the queued writes first, then closes the connection on its thread.
    m_worker.reset();
}

void HistoryWriter::setPath(const QString& path)
{
    setLocation(path.isEmpty() ? HistoryLocation() : HistoryLocation::file(path));
}

void HistoryWriter::setLocation(const HistoryLocation& location)
{
    m_worker->post([runner = m_runner, location] { runner->setLocation(location); });
}

void HistoryWriter::setConnectionPragma(const QString& pragma)
{
    m_worker->post([runner = m_runner, pragma] { runner->setPragma(pragma); });
}

void HistoryWriter::compact()
{
    m_worker->post(
        this, [runner = m_runner] { return runner->compact(); },
        [this](const QString& error) { Q_EMIT compacted(error); });
}

void HistoryWriter::setHoldCapacity(int samples)
{
    const int capacity = std::max(1, samples);
    if (capacity == m_capacity)
        return;
    m_capacity = capacity;
    m_worker->post([runner = m_runner, capacity] { runner->setCapacity(capacity); });
}

void HistoryWriter::setRetentionDays(int days)
{
    m_worker->post([runner = m_runner, days] { runner->setKeepDays(days); });
}

void HistoryWriter::append(const QVariantList& row)
{
    ++m_pending;
    m_worker->post(
        this,
        [runner = m_runner, row] {
            const Outcome outcome = runner->write(row);
            return std::make_pair(outcome, outcome.error.isEmpty() ? runner->purgeIfDue() : PurgeStep());
        },
        [this](const std::pair<Outcome, PurgeStep>& answer) {
            done(answer.first);
            purgeStepDone(answer.second);
        });
}

void HistoryWriter::purgeStepDone(const PurgeStep& step)
{
    if (!step.error.isEmpty())
        Q_EMIT purgeFailed(step.error);
    if (step.passTotal > 0)
        Q_EMIT purged(step.passTotal, step.cutoff);
    // The next batch goes behind the samples that came in meanwhile.
    if (step.more)
        m_worker->post(
            this, [runner = m_runner] { return runner->purgeIfDue(); },
            [this](const PurgeStep& next) { purgeStepDone(next); });
}

void HistoryWriter::done(const Outcome& outcome)
{
    --m_pending;
    m_held = outcome.held;
    if (!outcome.rejected.isEmpty())
        Q_EMIT sampleRejected(outcome.rejected);
    if (!outcome.error.isEmpty()) {
        if (!m_failing) {
            m_failing = true;
            m_incident = Recovery{QDateTime::currentDateTime(), {}, 0, 0};
            Q_EMIT writeFailed(outcome.error);
        }
        m_incident.lost += outcome.lost;
        Q_EMIT heldChanged(m_held, outcome.error, m_incident.failingSince);
        return;
    }
    if (!m_failing)
        return;
    m_incident.lost += outcome.lost;
    m_incident.writtenLate += outcome.writtenLate;
    if (m_held > 0) {
        Q_EMIT heldChanged(m_held, QString(), m_incident.failingSince);
        return;
    }
    m_failing = false;
    m_incident.recoveredAt = QDateTime::currentDateTime();
    Q_EMIT heldChanged(0, QString(), m_incident.failingSince);
    Q_EMIT writeRecovered(m_incident);
}
