#include "history/historywriter.h"

#include "history/historyschema.h"
#include "history/historystore.h"
#include "sampling/sampleschema.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <memory>

namespace {
// The writer waits this long for a lock; in WAL mode only another writer holds one.
constexpr int BusyTimeoutMs = 2000;

QString connectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("TolvaneHistoryWriter-%1").arg(++counter);
}

QString messageOf(const QSqlError& e)
{
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}
} // namespace

// Lives on the writer's thread and owns the connection there.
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

    // An empty text on success.
    QString write(const QVariantList& row)
    {
        if (m_path.isEmpty())
            return {};
        if (row.size() != SampleSchema::ColumnCount)
            return QStringLiteral("A sample has %1 values; SQLPerfTbl has %2 columns")
                .arg(row.size())
                .arg(SampleSchema::ColumnCount);
        if (!m_insert) {
            const QString error = openConnection();
            if (!error.isEmpty())
                return error;
        }
        for (int i = 0; i < SampleSchema::ColumnCount; ++i)
            m_insert->bindValue(i, HistorySchema::storedValue(row[i], SampleSchema::column(i)));
        if (m_insert->exec())
            return {};
        const QString error =
            QFileInfo(m_path).fileName() + QLatin1String(": ") + messageOf(m_insert->lastError());
        // Opened afresh at the next write: the file may have been replaced meanwhile.
        closeConnection();
        return error;
    }

private:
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
            return QFileInfo(m_path).fileName() + QLatin1String(": ") + error;
        }
        return {};
    }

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

void HistoryWriter::append(const QVariantList& row)
{
    ++m_pending;
    QMetaObject::invokeMethod(
        m_runner,
        [runner = m_runner, row, writer = this] {
            const QString error = runner->write(row);
            QMetaObject::invokeMethod(
                writer, [writer, error] { writer->done(error); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void HistoryWriter::done(const QString& error)
{
    --m_pending;
    if (!error.isEmpty() && !m_failing) {
        m_failing = true;
        Q_EMIT writeFailed(error);
    } else if (error.isEmpty() && m_failing) {
        m_failing = false;
        Q_EMIT writeRecovered();
    }
}
