#include "history/historywriter.h"

#include "history/historypurge.h"
#include "history/historyschema.h"
#include "history/historystore.h"
#include "sampling/sampleschema.h"
#include "settings/tolvaneerror.h"

#include <QDate>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>

namespace {
// The writer waits this long for a lock; in WAL mode only another writer holds one.
constexpr int BusyTimeoutMs = 2000;
// Held samples go back to the file in transactions of this many.
constexpr int FlushChunk = 500;
constexpr int SqliteConstraint = 19;

QString connectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("TolvaneHistoryWriter-%1").arg(++counter);
}

QString messageOf(const QSqlError& e)
{
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}

// A constraint fails for the sample's own values; any other error is the file's.
bool isRowFault(const QSqlError& e)
{
    return (e.nativeErrorCode().toInt() & 0xff) == SqliteConstraint;
}
} // namespace

// Lives on the writer's thread and owns the connection and the held samples there.
class HistoryWriter::Runner final : public QObject {
public:
    Runner()
        : m_name(connectionName())
    {}
    ~Runner() override { closeConnection(); }
    Q_DISABLE_COPY_MOVE(Runner)

    void setPath(const QString& path)
    {
        closeConnection();
        m_path = path;
    }

    void setPragma(const QString& pragma)
    {
        closeConnection();
        m_pragma = pragma;
    }

    void setCapacity(int samples) { m_capacity = size_t(samples); }

    void setKeepDays(int days) { m_purge.setKeepDays(days); }

    // One batch of the day's removal of old samples, when one is due and nothing is held;
    // another is queued behind the samples waiting while old ones are left.
    void purgeIfDue(HistoryWriter* writer)
    {
        const QDate today = QDate::currentDate();
        if (!m_insert || !m_held.empty() || !m_purge.isDue(today))
            return;
        try {
            const HistoryPurge::Step step = m_purge.step(QSqlDatabase::database(m_name, false), today);
            if (step.passDone && step.passTotal > 0)
                QMetaObject::invokeMethod(
                    writer, [writer, step] { Q_EMIT writer->purged(step.passTotal, step.cutoff); },
                    Qt::QueuedConnection);
            if (!step.passDone && step.deleted > 0)
                QMetaObject::invokeMethod(
                    this, [this, writer] { purgeIfDue(writer); }, Qt::QueuedConnection);
        } catch (const TolvaneError& e) {
            m_purge.skipDay(today);
            const QString message = fileName() + e.message();
            QMetaObject::invokeMethod(
                writer, [writer, message] { Q_EMIT writer->purgeFailed(message); }, Qt::QueuedConnection);
        }
    }

    // An empty text on success.
    QString compact()
    {
        if (m_path.isEmpty())
            return QStringLiteral("The history file is not open");
        if (!m_insert) {
            const QString error = openConnection();
            if (!error.isEmpty())
                return error;
        }
        m_insert->finish();
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        // The rewritten pages pass through the log; the checkpoint puts them into the
        // file and gives the log's room back.
        if (!q.exec(QStringLiteral("VACUUM")) || !q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")))
            return fileName() + messageOf(q.lastError());
        return {};
    }

    Outcome write(const QVariantList& row)
    {
        Outcome out;
        if (m_path.isEmpty())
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
    // Writes the held samples, oldest first, until the file refuses one.
    void flush(Outcome& out)
    {
        if (!m_insert) {
            out.error = openConnection();
            if (!out.error.isEmpty())
                return;
        }
        // One sample goes in on its own, as it always has; a backlog in transactions.
        if (m_held.size() == 1) {
            const int written = insertFront(1, out);
            m_held.erase(m_held.begin(), m_held.begin() + std::min<size_t>(size_t(written), m_held.size()));
            return;
        }
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        while (!m_held.empty() && out.error.isEmpty()) {
            if (!db.transaction()) {
                fileFault(out, db.lastError());
                return;
            }
            const int taken = insertFront(std::min<int>(FlushChunk, int(m_held.size())), out);
            if (!out.error.isEmpty()) {
                db.rollback();
                closeConnection();
                return;
            }
            if (!db.commit()) {
                fileFault(out, db.lastError());
                db.rollback();
                closeConnection();
                return;
            }
            m_held.erase(m_held.begin(), m_held.begin() + taken);
            out.writtenLate += taken;
        }
    }

    // Inserts up to count held samples from the front; returns how many were taken from
    // the front (written, or dropped for their own values). Sets out.error when the file
    // refused one.
    int insertFront(int count, Outcome& out)
    {
        int taken = 0;
        for (; taken < count; ++taken) {
            const QVariantList& row = m_held[size_t(taken)];
            try {
                for (int i = 0; i < SampleSchema::ColumnCount; ++i)
                    m_insert->bindValue(i, HistorySchema::storedValue(row[i], SampleSchema::column(i)));
            } catch (const TolvaneError& e) {
                out.rejected = e.message();
                continue;
            }
            if (m_insert->exec())
                continue;
            if (isRowFault(m_insert->lastError())) {
                out.rejected = fileName() + messageOf(m_insert->lastError());
                continue;
            }
            fileFault(out, m_insert->lastError());
            if (count == 1)
                closeConnection();
            return taken;
        }
        return taken;
    }

    void fileFault(Outcome& out, const QSqlError& e) { out.error = fileName() + messageOf(e); }

    QString fileName() const { return QFileInfo(m_path).fileName() + QLatin1String(": "); }

    QString openConnection()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setConnectOptions(HistoryStore::connectOptions(BusyTimeoutMs));
        db.setDatabaseName(HistoryStore::openName(m_path));
        QString error;
        if (!db.open()) {
            error = messageOf(db.lastError());
        } else {
            QSqlQuery pragma(db);
            if (!m_pragma.isEmpty() && !pragma.exec(m_pragma))
                error = messageOf(pragma.lastError());
        }
        if (error.isEmpty()) {
            m_insert = std::make_unique<QSqlQuery>(db);
            if (!m_insert->prepare(HistorySchema::insertSampleSql()))
                error = messageOf(m_insert->lastError());
        }
        if (!error.isEmpty()) {
            closeConnection();
            return fileName() + error;
        }
        return {};
    }

    // Opened afresh at the next write: the file may have been replaced meanwhile.
    void closeConnection()
    {
        m_insert.reset();
        if (!QSqlDatabase::contains(m_name))
            return;
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }

    QString m_name;
    QString m_path;
    QString m_pragma;
    std::unique_ptr<QSqlQuery> m_insert;
    std::deque<QVariantList> m_held;
    size_t m_capacity = MinimumHeld;
    HistoryPurge m_purge;
};

HistoryWriter::HistoryWriter(QObject* parent)
    : QObject(parent)
    , m_runner(new Runner)
{
    m_thread.setObjectName(QStringLiteral("HistoryWriter"));
    m_runner->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_runner, &QObject::deleteLater);
    m_thread.start();
}

HistoryWriter::~HistoryWriter()
{
    // Posted behind the queued writes, so they all run first.
    QMetaObject::invokeMethod(
        m_runner, [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
    m_thread.wait();
}

void HistoryWriter::setPath(const QString& path)
{
    QMetaObject::invokeMethod(
        m_runner, [runner = m_runner, path] { runner->setPath(path); }, Qt::QueuedConnection);
}

void HistoryWriter::setConnectionPragma(const QString& pragma)
{
    QMetaObject::invokeMethod(
        m_runner, [runner = m_runner, pragma] { runner->setPragma(pragma); }, Qt::QueuedConnection);
}

void HistoryWriter::compact()
{
    QMetaObject::invokeMethod(
        m_runner,
        [runner = m_runner, writer = this] {
            const QString error = runner->compact();
            QMetaObject::invokeMethod(
                writer, [writer, error] { Q_EMIT writer->compacted(error); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void HistoryWriter::setHoldCapacity(int samples)
{
    const int capacity = std::max(1, samples);
    if (capacity == m_capacity)
        return;
    m_capacity = capacity;
    QMetaObject::invokeMethod(
        m_runner, [runner = m_runner, capacity] { runner->setCapacity(capacity); }, Qt::QueuedConnection);
}

void HistoryWriter::setRetentionDays(int days)
{
    QMetaObject::invokeMethod(
        m_runner, [runner = m_runner, days] { runner->setKeepDays(days); }, Qt::QueuedConnection);
}

void HistoryWriter::append(const QVariantList& row)
{
    ++m_pending;
    QMetaObject::invokeMethod(
        m_runner,
        [runner = m_runner, row, writer = this] {
            const Outcome outcome = runner->write(row);
            if (outcome.error.isEmpty())
                runner->purgeIfDue(writer);
            QMetaObject::invokeMethod(
                writer, [writer, outcome] { writer->done(outcome); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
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
