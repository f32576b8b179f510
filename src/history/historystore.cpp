#include "history/historystore.h"

#include "history/historyrollup.h"
#include "history/historyschema.h"
#include "sampling/sampleschema.h"
#include "settings/datafolder.h"
#include "settings/tolvaneerror.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QThread>
#include <QUrl>

#include <atomic>

namespace {

// The writer waits this long for a lock; in WAL mode only another writer (another
// program holding the file) can make it wait.
constexpr int WriterBusyTimeoutMs = 2000;

// Between attempts to switch a busy file to WAL.
constexpr int WalRetryMs = 10;

// 16 MB: the upper levels of a table of many millions of rows, and its index.
constexpr char CachePragma[] = "PRAGMA cache_size=-16384";

QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("TolvaneHistory-%1").arg(++counter);
}

QString fileUri(const QString& path, const char* mode)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           QLatin1String("?mode=") + QLatin1String(mode);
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

    // The first column of the first row; invalid after a failure. The statement is done
    // when this returns, so the connection holds no lock afterwards.
    QVariant scalar(const QString& sql)
    {
        if (!error.isEmpty())
            return {};
        QSqlQuery q(db);
        if (!q.exec(sql) || !q.next()) {
            error = q.lastError().isValid() ? sqliteMessage(q.lastError()) : QStringLiteral("no result");
            return {};
        }
        return q.value(0);
    }

    // A file without any table: a new file, a 0-byte one, or one whose creation was
    // interrupted (SQLite rolls that back when it reads the file).
    bool isEmptyDatabase()
    {
        const QVariant tables = scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        return error.isEmpty() && tables.toLongLong() == 0;
    }
};

// Switching to WAL needs the file to itself for a moment and, unlike every other statement,
// does not wait for a lock: while another copy is reading the file, it is tried again.
void enableWal(Steps& s)
{
    if (!s.error.isEmpty())
        return;
    const QDeadlineTimer deadline(WriterBusyTimeoutMs);
    for (;;) {
        QSqlQuery q(s.db);
        if (q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
            return;
        const QString code = q.lastError().nativeErrorCode();
        const bool locked = code == QLatin1String("5") || code == QLatin1String("6");
        if (!locked || deadline.hasExpired()) {
            s.error = sqliteMessage(q.lastError());
            return;
        }
        QThread::msleep(WalRetryMs);
    }
}

// The tables are created in the file itself, in one exclusive transaction: copies of the
// program started at the same moment on a new folder create them once and all open the
// same file, and an interrupted creation leaves an empty database that the next start
// completes.
void createTables(Steps& s)
{
    if (!s.exec(QStringLiteral("BEGIN EXCLUSIVE")))
        return;
    // Another copy may have created them while this one waited for the lock.
    if (s.isEmptyDatabase()) {
        s.exec(HistorySchema::createPerfTableSql());
        s.exec(HistorySchema::createInstanceTableSql());
        s.exec(HistorySchema::createTimeIndexSql());
    }
    if (s.error.isEmpty()) {
        s.exec(QStringLiteral("COMMIT"));
    } else {
        QSqlQuery rollback(s.db);
        rollback.exec(QStringLiteral("ROLLBACK"));
    }
}

// Reads, never writes: a file whose tables lack what the program writes is rejected before
// anything of it changes (its journal mode, an index).
void checkSchema(Steps& s)
{
    const auto columnsOf = [&s](const char* table) {
        QStringList names;
        QSqlQuery q(s.db);
        if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table)))) {
            s.error = sqliteMessage(q.lastError());
            return names;
        }
        while (q.next())
            names << q.value(1).toString().toLower();
        if (names.isEmpty())
            s.error = QStringLiteral("no such table: %1").arg(QLatin1String(table));
        return names;
    };
    if (!s.error.isEmpty())
        return;
    const QStringList perf = columnsOf(HistorySchema::PerfTable);
    for (const SchemaColumn& c : SampleSchema::columns()) {
        if (!s.error.isEmpty())
            return;
        if (!perf.contains(c.columnName().toLower()))
            s.error = QStringLiteral("table %1 has no column named %2; the file was left as it is")
                          .arg(QLatin1String(HistorySchema::PerfTable), c.columnName());
    }
    if (s.error.isEmpty() && !columnsOf(HistorySchema::InstanceTable).contains(QStringLiteral("sqlinstance")))
        s.error = QStringLiteral("table %1 has no column named SQLInstance; the file was left as it is")
                      .arg(QLatin1String(HistorySchema::InstanceTable));
}

// Names are registered once, whoever registers them; a file that already holds a name
// twice (from copies that started together before this index) keeps working without it.
void addInstanceIndex(Steps& s)
{
    if (!s.error.isEmpty())
        return;
    const QVariant twice =
        s.scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT SQLInstance FROM SQLInstanceTbl GROUP BY "
                                "SQLInstance HAVING COUNT(*) > 1)"));
    if (s.error.isEmpty() && twice.toLongLong() == 0)
        s.exec(HistorySchema::createInstanceIndexSql());
}

// The rollups are made only once the file has proved to be a history: a file the program
// rejects is never written to.
void ensureRollups(Steps& s)
{
    if (!s.error.isEmpty())
        return;
    try {
        HistoryRollup::ensure(s.db);
    } catch (const TolvaneError& e) {
        s.error = e.message();
    }
}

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
    return fileUri(path, "rw");
}

bool HistoryStore::setCacheSize(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    return q.exec(QLatin1String(CachePragma));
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
    QString error;
    {
        Steps s{QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection), {}};
        s.db.setConnectOptions(connectOptions(WriterBusyTimeoutMs));
        // mode=rwc: a missing file is created, empty; the tables follow below.
        s.db.setDatabaseName(fileUri(m_path, "rwc"));
        if (!s.db.open()) {
            error = sqliteMessage(s.db.lastError());
        } else {
            if (s.isEmptyDatabase())
                createTables(s);
            // Nothing but an empty database has been written to so far: a file that is not
            // SQLite, or a database of something else, fails here and stays untouched.
            checkSchema(s);
            enableWal(s);
            s.exec(QLatin1String(CachePragma));
            s.exec(HistorySchema::createTimeIndexSql());
            addInstanceIndex(s);
            ensureRollups(s);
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
    Q_EMIT opened();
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
    // One statement that reads and adds under the file's write lock: copies of the program
    // starting together cannot both add the name.
    QSqlQuery add(database());
    if (!add.prepare(
            QStringLiteral("INSERT INTO SQLInstanceTbl (SQLInstance) SELECT :name "
                           "WHERE NOT EXISTS (SELECT 1 FROM SQLInstanceTbl WHERE SQLInstance = :same)")))
        fail(sqliteMessage(add.lastError()));
    add.bindValue(QStringLiteral(":name"), name);
    add.bindValue(QStringLiteral(":same"), name);
    if (!add.exec())
        fail(sqliteMessage(add.lastError()));
    if (add.numRowsAffected() > 0)
        Q_EMIT instanceRegistered(name);
}

QStringList HistoryStore::instances() const
{
    QStringList names;
    if (!isOpen())
        return names;
    QSqlQuery q(database());
    q.setForwardOnly(true);
    // A name stored twice by an older version is listed once, where it came first.
    if (!q.exec(QStringLiteral("SELECT SQLInstance FROM SQLInstanceTbl WHERE SQLInstance IS NOT NULL "
                               "GROUP BY SQLInstance ORDER BY MIN(rowid)")))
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
