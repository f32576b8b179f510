#include "collector/collectorhistory.h"

#include "history/historystore.h"
#include "history/historywriter.h"
#include "settings/logerror.h"
#include "settings/tolvaneerror.h"

#include <QFileInfo>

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

    void append(const QVariantList& row) override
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

} // namespace

std::unique_ptr<CollectorHistory> openCollectorHistory(const QString& location)
{
    if (location.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive) ||
        location.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive))
        throw TolvaneError(QStringLiteral("this build cannot write a PostgreSQL history; give a file path"));
    if (location.contains(QStringLiteral("://")))
        throw TolvaneError(QStringLiteral("unknown kind of history '%1': give a file path").arg(location));
    const QFileInfo file(location);
    if (file.isDir())
        throw TolvaneError(QStringLiteral("the history %1 is a folder, not a file").arg(location));
    return std::make_unique<SqliteHistory>(file.absoluteFilePath());
}
