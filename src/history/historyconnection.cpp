#include "history/historyconnection.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QUrl>

#include <atomic>

namespace {

// A page cache that holds the upper levels of a table of many millions of rows and its
// index: without it a range read through the index re-reads them for every row.
constexpr char CachePragma[] = "PRAGMA cache_size=-16384";

QString roleName(HistoryConnection::Role role)
{
    switch (role) {
    case HistoryConnection::Role::Store:
        return QStringLiteral("TolvaneHistory");
    case HistoryConnection::Role::Writer:
        return QStringLiteral("TolvaneHistoryWriter");
    case HistoryConnection::Role::Reader:
        return QStringLiteral("TolvaneHistoryReader");
    case HistoryConnection::Role::Builder:
        return QStringLiteral("TolvaneRollupBuilder");
    }
    return {};
}

QString nextName(HistoryConnection::Role role)
{
    static std::atomic<int> counter{0};
    return QStringLiteral("%1-%2").arg(roleName(role)).arg(++counter);
}

// Shown in pg_stat_activity, so a refused writer can say who holds its instance. Only
// characters that need no quoting in a connection string.
QString applicationName()
{
    QString host = QSysInfo::machineHostName();
    host.removeIf(
        [](QChar c) { return !(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('.')); });
    return QStringLiteral("tolvane@%1:%2").arg(host.left(40)).arg(QCoreApplication::applicationPid());
}

} // namespace

HistoryConnection::HistoryConnection(const HistoryLocation& location, Role role)
    : m_name(nextName(role))
    , m_location(location)
{
    QSqlDatabase db;
    if (location.isPostgres()) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(location.host());
        db.setPort(location.port());
        db.setDatabaseName(location.database());
        db.setUserName(location.user());
        db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=%1").arg(applicationName()));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setConnectOptions(sqliteOptions(busyTimeoutMs(role)));
        db.setDatabaseName(sqliteUri(location.path(), role == Role::Store));
    }
    if (!db.isValid()) {
        m_error = prefixed(QStringLiteral("the %1 driver is not installed").arg(db.driverName()));
        return;
    }
    if (!db.open()) {
        m_error = prefixed(messageOf(db.lastError()));
        return;
    }
    QSqlQuery setup(db);
    // The server's notices ("already exists, skipping") are not the user's business.
    const bool ok =
        location.isPostgres()
            ? setup.exec(QStringLiteral("SET statement_timeout = %1").arg(statementTimeoutMs(role))) &&
                  setup.exec(QStringLiteral("SET client_min_messages = warning"))
        : role == Role::Reader ? setup.exec(QLatin1String(CachePragma))
                               : true;
    if (!ok) {
        m_error = prefixed(messageOf(setup.lastError()));
        db.close();
    }
}

HistoryConnection::~HistoryConnection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

bool HistoryConnection::isOpen() const
{
    return m_error.isEmpty() && QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase HistoryConnection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

QString HistoryConnection::prefixed(const QString& message) const
{
    return m_location.displayName() + QLatin1String(": ") + message;
}

QString HistoryConnection::messageOf(const QSqlError& error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText().trimmed();
}

QString HistoryConnection::sqliteOptions(int busyTimeoutMs)
{
    return QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs);
}

QString HistoryConnection::sqliteUri(const QString& path, bool create)
{
    // mode=rw: an existing file only. Opening must never leave a new, empty file behind,
    // except where the store means to create it.
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           (create ? QLatin1String("?mode=rwc") : QLatin1String("?mode=rw"));
}

int HistoryConnection::busyTimeoutMs(Role role)
{
    return role == Role::Reader || role == Role::Builder ? 5000 : 2000;
}

int HistoryConnection::statementTimeoutMs(Role role)
{
    // A reader may sum a long range; the writer's statements are one sample or one
    // partition's DDL, and past this something is wrong with the server.
    return role == Role::Reader ? 120000 : 30000;
}
