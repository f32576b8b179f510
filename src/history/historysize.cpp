#include "history/historysize.h"

#include "history/historystore.h"
#include "settings/tolvaneerror.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>

#include <atomic>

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
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("TolvaneHistorySize-%1").arg(++counter);
    HistorySize size;
    size.fileBytes = QFileInfo(path).size() + QFileInfo(path + QLatin1String("-wal")).size();
    const QStorageInfo disk(QFileInfo(path).absolutePath());
    if (disk.isValid())
        size.diskFreeBytes = disk.bytesAvailable();
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setConnectOptions(HistoryStore::connectOptions(2000));
        db.setDatabaseName(HistoryStore::openName(path));
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            try {
                const qint64 pageSize = pragma(db, "page_size");
                size.usedBytes = (pragma(db, "page_count") - pragma(db, "freelist_count")) * pageSize;
            } catch (const TolvaneError& e) {
                error = e.message();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!error.isEmpty())
        throw TolvaneError(QFileInfo(path).fileName() + QLatin1String(": ") + error);
    return size;
}
