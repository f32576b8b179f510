#include "history/historystore.h"

#include "history/historyschema.h"
#include "sampling/sampleschema.h"
#include "settings/datafolder.h"
#include "settings/tolvaneerror.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QUrl>

#include <atomic>

namespace {

// The writer waits this long for a lock; in WAL mode only another writer (another
// program holding the file) can make it wait.
constexpr int kWriterBusyTimeoutMs = 2000;

// 16 MB: the upper levels of a table of many millions of rows, and its index.
constexpr char kCachePragma[] = "PRAGMA cache_size=-16384";

QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("TolvaneHistory-%1").arg(++counter);
}

QString sqliteMessage(const QSqlError& e)
{
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}

// Runs statements on a connection, remembering the first failure's SQLite message.
struct Steps {
    QSqlDatabase db;
    QString error;

    bool exec(const QString& sql)
    {
        if (!error.isEmpty())
            return false;
        QSqlQuery q(db);
        if (!q.exec(sql))
            error = sqliteMessage(q.lastError());
        return error.isEmpty();
    }
};

} // namespace

HistoryStore::HistoryStore(QObject* parent)
    : HistoryStore(DataFolder::file(QStringLiteral("Tolvane.db")), parent)
{}

HistoryStore::HistoryStore(const QString& path, QObject* parent)
    : QObject(parent)
    , m_path(path)
    , m_connection(nextConnectionName())
{}

HistoryStore::~HistoryStore()
{
    const QSignalBlocker quiet(this);
    close();
}

QString HistoryStore::connectOptions(int busyTimeoutMs)
{
    return QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs);
}

QString HistoryStore::openName(const QString& path)
{
    // mode=rw: an existing file only. Opening must never leave a new, empty file behind.
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           QLatin1String("?mode=rw");
}

bool HistoryStore::setCacheSize(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    return q.exec(QLatin1String(kCachePragma));
}

bool HistoryStore::isOpen() const
{
    return QSqlDatabase::contains(m_connection) && QSqlDatabase::database(m_connection, false).isOpen();
}

QSqlDatabase HistoryStore::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

void HistoryStore::fail(const QString& sqliteMessage) const
{
    throw TolvaneError(QFileInfo(m_path).fileName() + QLatin1String(": ") + sqliteMessage);
}

void HistoryStore::openOrCreate()
{
    if (isOpen())
        return;
    if (!QFileInfo::exists(m_path))
        createFile();
    openExisting();
    Q_EMIT opened();
}

// Builds the new file beside the final name and renames it when complete, so that an
// interrupted creation never leaves a Tolvane.db without its tables.
void HistoryStore::createFile()
{
    const QString temp = m_path + QLatin1String(".new");
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(temp + QLatin1String(suffix));

    const QString name = m_connection + QLatin1String("-create");
    QString error;
    {
        Steps s{QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name), {}};
        s.db.setDatabaseName(temp);
        if (!s.db.open()) {
            error = sqliteMessage(s.db.lastError());
        } else {
            s.exec(QStringLiteral("BEGIN"));
            s.exec(HistorySchema::createPerfTableSql());
            s.exec(HistorySchema::createInstanceTableSql());
            s.exec(HistorySchema::createTimeIndexSql());
            s.exec(QStringLiteral("COMMIT"));
            s.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            error = s.error;
        }
        s.db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (error.isEmpty() && !QFile::rename(temp, m_path))
        error = QStringLiteral("cannot create the file");
    if (!error.isEmpty()) {
        QFile::remove(temp);
        fail(error);
    }
}

void HistoryStore::openExisting()
{
    QString error;
    {
        Steps s{QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection), {}};
        s.db.setConnectOptions(connectOptions(kWriterBusyTimeoutMs));
        s.db.setDatabaseName(openName(m_path));
        if (!s.db.open()) {
            error = sqliteMessage(s.db.lastError());
        } else {
            // Only reads until the file has proved to be a history database: a file that
            // is not SQLite, or lacks SQLPerfTbl, fails here and stays untouched.
            s.exec(QStringLiteral("SELECT * FROM SQLPerfTbl LIMIT 0"));
            s.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            s.exec(QLatin1String(kCachePragma));
            s.exec(HistorySchema::createTimeIndexSql());
            if (s.error.isEmpty()) {
                m_insert = std::make_unique<QSqlQuery>(s.db);
                if (!m_insert->prepare(HistorySchema::insertSampleSql()))
                    s.error = sqliteMessage(m_insert->lastError());
            }
            error = s.error;
        }
        if (!error.isEmpty()) {
            m_insert.reset();
            s.db.close();
        }
    }
    if (!error.isEmpty()) {
        QSqlDatabase::removeDatabase(m_connection);
        fail(error);
    }
}

void HistoryStore::close()
{
    if (!QSqlDatabase::contains(m_connection))
        return;
    const bool wasOpen = isOpen();
    m_insert.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    if (wasOpen)
        Q_EMIT closed();
}

void HistoryStore::registerInstance(const QString& name)
{
    if (!isOpen())
        return;
    QSqlQuery find(database());
    find.setForwardOnly(true);
    if (!find.prepare(QStringLiteral(
            "SELECT DISTINCT SQLInstance FROM SQLInstanceTbl WHERE SQLInstance = :sSQLInstance")))
        fail(sqliteMessage(find.lastError()));
    find.bindValue(QStringLiteral(":sSQLInstance"), name);
    if (!find.exec())
        fail(sqliteMessage(find.lastError()));
    if (find.next())
        return;
    find.finish();

    QSqlQuery add(database());
    if (!add.prepare(QStringLiteral("INSERT INTO SQLInstanceTbl (SQLInstance) VALUES (:sSQLInstance)")))
        fail(sqliteMessage(add.lastError()));
    add.bindValue(QStringLiteral(":sSQLInstance"), name);
    if (!add.exec())
        fail(sqliteMessage(add.lastError()));
    Q_EMIT instanceRegistered(name);
}

QStringList HistoryStore::instances() const
{
    QStringList names;
    if (!isOpen())
        return names;
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral(
            "SELECT SQLInstance FROM SQLInstanceTbl WHERE SQLInstance IS NOT NULL ORDER BY rowid")))
        fail(sqliteMessage(q.lastError()));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

void HistoryStore::writeSample(const QVariantList& row)
{
    if (!isOpen() || !m_insert)
        return;
    if (row.size() != SampleSchema::ColumnCount)
        throw TolvaneError(QStringLiteral("A sample has %1 values; SQLPerfTbl has %2 columns")
                               .arg(row.size())
                               .arg(SampleSchema::ColumnCount));
    for (int i = 0; i < SampleSchema::ColumnCount; ++i)
        m_insert->bindValue(i, HistorySchema::storedValue(row[i], SampleSchema::column(i)));
    if (!m_insert->exec())
        fail(sqliteMessage(m_insert->lastError()));
}
