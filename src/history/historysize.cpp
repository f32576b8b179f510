/*
 * Measures a SQLite history file for compacting. fileBytes adds the -wal file's size, and
 * usedBytes is (page_count − freelist_count) × page_size read through a separate reader
 * connection. For example, 1000 pages with 200 free at 4096 bytes each gives 3,276,800.
 * diskFreeBytes stays −1 when the volume cannot be read.
 */
#include "history/historysize.h"

#include "history/historyconnection.h"
#include "settings/tolvaneerror.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>

namespace {

qint64 pragma(const QSqlDatabase& db, const char* name)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA %1").arg(QLatin1String(name))) || !q.next())
        throw TolvaneError(q.lastError().databaseText().isEmpty() ? q.lastError().text()
                                                                  : q.lastError().databaseText());
    return q.value(0).toLongLong();
}

} // namespace

HistorySize HistorySize::of(const QString& path)
{
    HistorySize size;
    size.fileBytes = QFileInfo(path).size() + QFileInfo(path + QLatin1String("-wal")).size();
    const QStorageInfo disk(QFileInfo(path).absolutePath());
    if (disk.isValid())
        size.diskFreeBytes = disk.bytesAvailable();
    const HistoryConnection connection(HistoryLocation::file(path), HistoryConnection::Role::Reader);
    if (!connection.isOpen())
        throw TolvaneError(connection.error());
    try {
        const QSqlDatabase db = connection.database();
        const qint64 pageSize = pragma(db, "page_size");
        size.usedBytes = (pragma(db, "page_count") - pragma(db, "freelist_count")) * pageSize;
    } catch (const TolvaneError& e) {
        // The SQLite message is prefixed with the connection's name.
        throw TolvaneError(connection.prefixed(e.message()));
    }
    return size;
}
