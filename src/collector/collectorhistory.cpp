#include "collector/collectorhistory.h"

#include "history/historyaccess.h"
#include "history/historystore.h"
#include "history/historywriter.h"
#include "settings/logerror.h"
#include "settings/tolvaneerror.h"

#include <QFileInfo>

#include <map>

namespace {

// Tolvane.db, written as the window writes it: the store opens and creates the file and
// lists the instances; the writer appends samples on its own thread and holds those
// the file cannot take yet.
class SqliteHistory final : public CollectorHistory {
public:
    explicit SqliteHistory(const QString& path)
        : m_store(path)
        , m_writer(std::make_unique<HistoryWriter>())
    {
        m_store.openOrCreate();
        m_writer->setPath(path);
        // Many instances share one writer: room for a day of samples of several of them.
        m_writer->setHoldCapacity(HistoryWriter::MinimumHeld * 10);
        connect(m_writer.get(), &HistoryWriter::writeFailed, this,
                [](const QString& message) { logError(QStringLiteral("history: ") + message); });
        connect(m_writer.get(), &HistoryWriter::sampleRejected, this,
                [](const QString& message) { logError(QStringLiteral("history: ") + message); });
        connect(m_writer.get(), &HistoryWriter::writeRecovered, this, [](const HistoryWriter::Recovery& r) {
            logInfo(QStringLiteral("history: samples are written again; %1 written late, %2 lost")
                        .arg(r.writtenLate)
                        .arg(r.lost));
        });
    }

    QString describe() const override { return QStringLiteral("SQLite %1").arg(m_store.path()); }

    void registerInstance(const QString& name) override { m_store.registerInstance(name); }

    void append(const QString&, const QVariantList& row) override
    {
        if (m_writer)
            m_writer->append(row);
    }

    void finish() override
    {
        // The writer's end writes what is queued, then closes its connection.
        m_writer.reset();
        m_store.close();
    }

private:
    HistoryStore m_store;
    std::unique_ptr<HistoryWriter> m_writer;
};

// A PostgreSQL database shared with other collectors and read by the windows. Each
// instance gets a writer of its own: a writer claims the instances it writes (an advisory
// lock), and one refused instance holds up its writer's whole queue, so a shared writer
// would stop every instance behind the refused one.
class PostgresHistory final : public CollectorHistory {
public:
    explicit PostgresHistory(const QString& locationText)
    {
        HistoryAccess access = openHistory(locationText);
        m_location = access.location;
        m_spare = std::move(access.writer);
    }

    QString describe() const override { return QStringLiteral("PostgreSQL %1").arg(m_location.toString()); }

    // The writer lists the instance itself, when it claims it.
    void registerInstance(const QString&) override {}

    void append(const QString& instance, const QVariantList& row) override
    {
        if (m_finished)
            return;
        auto it = m_writers.find(instance);
        if (it == m_writers.end())
            it = m_writers.emplace(instance, writerFor(instance)).first;
        it->second->append(row);
    }

    void finish() override
    {
        m_finished = true;
        // Each writer's end writes what it has queued, then closes its connection.
        m_writers.clear();
        m_spare.reset();
    }

private:
    std::unique_ptr<HistoryWriter> writerFor(const QString& instance)
    {
        std::unique_ptr<HistoryWriter> writer = m_spare ? std::move(m_spare) : openHistoryWriter(m_location);
        // A refusal ("Instance X is already written by another collector ...") or a lost
        // server is reported once, when writing starts to fail, and once when it ends.
        connect(writer.get(), &HistoryWriter::writeFailed, this, [instance](const QString& message) {
            logError(QStringLiteral("%1: history: %2").arg(instance, message));
        });
        connect(writer.get(), &HistoryWriter::sampleRejected, this, [instance](const QString& message) {
            logError(QStringLiteral("%1: history: %2").arg(instance, message));
        });
        connect(writer.get(), &HistoryWriter::writeRecovered, this,
                [instance](const HistoryWriter::Recovery& r) {
                    logInfo(QStringLiteral("%1: history: samples are written again; %2 written late, %3 lost")
                                .arg(instance)
                                .arg(r.writtenLate)
                                .arg(r.lost));
                });
        return writer;
    }

    HistoryLocation m_location;
    std::unique_ptr<HistoryWriter> m_spare;
    std::map<QString, std::unique_ptr<HistoryWriter>> m_writers;
    bool m_finished = false;
};

} // namespace

std::unique_ptr<CollectorHistory> openCollectorHistory(const QString& location)
{
    if (location.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive) ||
        location.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive))
        return std::make_unique<PostgresHistory>(location);
    if (location.contains(QStringLiteral("://")))
        throw TolvaneError(QStringLiteral("unknown kind of history '%1': give a file path").arg(location));
    const QFileInfo file(location);
    if (file.isDir())
        throw TolvaneError(QStringLiteral("the history %1 is a folder, not a file").arg(location));
    return std::make_unique<SqliteHistory>(file.absoluteFilePath());
}
