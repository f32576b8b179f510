#include "history/historystore.h"

#include "history/historyconnection.h"
#include "history/historyrollup.h"
#include "history/historyschema.h"
#include "history/postgresqueries.h"
#include "sampling/sampleschema.h"
#include "settings/datafolder.h"
#include "settings/tolvaneerror.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QThread>

namespace {

// Switching to WAL waits this long for the file to itself.
constexpr int WalWaitMs = 2000;

// Between attempts to switch a busy file to WAL.
constexpr int WalRetryMs = 10;

// 16 MB: the upper levels of a table of many millions of rows, and its index.
constexpr char CachePragma[] = "PRAGMA cache_size=-16384";

QString sqliteMessage(const QSqlError& e)
{
    return HistoryConnection::messageOf(e);
}

// The names registered in a PostgreSQL history, in order of registration; read off the
// GUI thread.
struct InstanceList {
    QStringList names;
    QString error;
};

InstanceList readInstances(const HistoryLocation& location)
{
    InstanceList list;
    HistoryConnection connection(location, HistoryConnection::Role::Reader);
    if (!connection.isOpen()) {
        list.error = connection.error();
        return list;
    }
    try {
        list.names = PostgresQueries::instances(connection.database());
    } catch (const TolvaneError& e) {
        list.error = connection.prefixed(e.message());
    }
    return list;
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
    const QDeadlineTimer deadline(WalWaitMs);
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
    : HistoryStore(HistoryLocation::file(path), parent)
{}

HistoryStore::HistoryStore(const HistoryLocation& location, QObject* parent)
    : QObject(parent)
    , m_location(location)
    , m_instanceReader(QStringLiteral("HistoryInstances"))
{}

HistoryStore::~HistoryStore()
{
    const QSignalBlocker quiet(this);
    close();
}

void HistoryStore::setLocation(const HistoryLocation& location)
{
    close();
    m_location = location;
}

QString HistoryStore::connectOptions(int busyTimeoutMs)
{
    return HistoryConnection::sqliteOptions(busyTimeoutMs);
}

QString HistoryStore::openName(const QString& path)
{
    return HistoryConnection::sqliteUri(path);
}

bool HistoryStore::setCacheSize(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    return q.exec(QLatin1String(CachePragma));
}

bool HistoryStore::isOpen() const
{
    return m_location.isPostgres() ? m_serverOpen : m_connection && m_connection->isOpen();
}

QSqlDatabase HistoryStore::database() const
{
    return m_connection ? m_connection->database() : QSqlDatabase();
}

void HistoryStore::fail(const QString& sqliteMessage) const
{
    throw TolvaneError(m_location.displayName() + QLatin1String(": ") + sqliteMessage);
}

void HistoryStore::openOrCreate()
{
    if (isOpen())
        return;
    if (m_location.isPostgres()) {
        openServer();
        return;
    }
    if (!m_location.isSQLite())
        throw TolvaneError(QStringLiteral("No history location is set"));
    QString error;
    auto connection = std::make_unique<HistoryConnection>(m_location, HistoryConnection::Role::Store);
    if (!connection->isOpen()) {
        error = connection->error();
    } else {
        Steps s{connection->database(), {}};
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
        if (!s.error.isEmpty()) {
            m_insert.reset();
            error = connection->prefixed(s.error);
        }
    }
    if (!error.isEmpty())
        throw TolvaneError(error);
    m_connection = std::move(connection);
    Q_EMIT opened();
}

// A server is never waited for on this thread: the store is open at once, its instance
// list follows from a job, and the writer makes the tables.
void HistoryStore::openServer()
{
    m_serverOpen = true;
    m_serverInstances.clear();
    Q_EMIT opened();
    refreshInstances();
}

void HistoryStore::refreshInstances()
{
    if (!m_location.isPostgres() || !m_serverOpen) {
        Q_EMIT instancesLoaded();
        return;
    }
    m_instanceReader.discard();
    const HistoryLocation location = m_location;
    m_instanceReader.start(
        this, [location] { return readInstances(location); },
        [this, location](const InstanceList& list) {
            if (location != m_location || !m_serverOpen)
                return;
            if (!list.error.isEmpty()) {
                Q_EMIT instancesFailed(list.error);
                return;
            }
            QStringList names = list.names;
            for (const QString& name : std::as_const(m_serverInstances))
                if (!names.contains(name))
                    names << name;
            m_serverInstances = names;
            Q_EMIT instancesLoaded();
        });
}

void HistoryStore::close()
{
    const bool wasOpen = isOpen();
    m_insert.reset();
    m_connection.reset();
    m_serverOpen = false;
    m_serverInstances.clear();
    m_instanceReader.discard();
    if (wasOpen)
        Q_EMIT closed();
}

void HistoryStore::registerInstance(const QString& name)
{
    if (!isOpen())
        return;
    // The writer registers the name in the server's table when it claims the instance.
    if (m_location.isPostgres()) {
        if (m_serverInstances.contains(name))
            return;
        m_serverInstances << name;
        Q_EMIT instanceRegistered(name);
        return;
    }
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
    if (m_location.isPostgres())
        return m_serverInstances;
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
    HistorySchema::bindSample(*m_insert, row);
    if (!m_insert->exec())
        fail(sqliteMessage(m_insert->lastError()));
}
