#include "historyqueries.h"

#include "historyschema.h"
#include "tolvaneerror.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace HistoryQueries {

namespace {

const char* const kAveraged[] = {
    "SQLCPUUsage",
    "WaitingTasks",
    "MBSecRead",
    "MBSecWritten",
    "IOResponseTimeMS",
    "tempdbIOMBPerSec",
    "tempdbIOResponseMS",
    "BatchRequestsPerSec",
    "FullScansSec",
    "IndexSearchesSec",
    "TransactionsSec",
    "LockRequestsSec",
    "PageSplitsPerSec",
    "NetworkIOwaitsMS",
    "PageIOLatchWaitsMS",
    "PageLatchWaitsMS",
    "CheckPointsPagesPerSec",
    "SessionRunning",
    "LogKBSentSec",
    "KB_Sent_to_TransportSec",
};

QString rangeFilter() {
    return QStringLiteral("WHERE collection_time >= :dStartDate AND collection_time < :dEndDate "
                          "AND sqlinstance = :sqlinstance");
}

void bindRange(QSqlQuery& q, const QString& instance, const QDate& from, const QDate& until) {
    q.bindValue(QStringLiteral(":dStartDate"), HistorySchema::storedMidnight(from));
    q.bindValue(QStringLiteral(":dEndDate"), HistorySchema::storedMidnight(until));
    q.bindValue(QStringLiteral(":sqlinstance"), instance);
}

[[noreturn]] void fail(const QSqlQuery& q) {
    const QSqlError e = q.lastError();
    throw TolvaneError(e.databaseText().isEmpty() ? e.text() : e.databaseText());
}

HistoryResult collect(QSqlQuery& q) {
    HistoryResult result;
    const QSqlRecord record = q.record();
    const int n = record.count();
    for (int i = 0; i < n; ++i)
        result.columns << record.fieldName(i);
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row.append(q.value(i));
        result.rows.append(std::move(row));
    }
    if (q.lastError().isValid())
        fail(q);
    return result;
}

void prepare(QSqlQuery& q, const QString& sql) {
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        fail(q);
}

} // namespace

const QList<AverageGrouping>& averageGroupings() {
    static const QList<AverageGrouping> list{
        {QStringLiteral("%Y - by Year"), QStringLiteral("%Y"), 1},
        {QStringLiteral("%m - by Month"), QStringLiteral("%m"), 1},
        {QStringLiteral("%W - by Week"), QStringLiteral("%W"), 1},
        {QStringLiteral("%d - by Day"), QStringLiteral("%d"), 1},
        {QStringLiteral("%H - by Hour"), QStringLiteral("%H"), 1},
        {QStringLiteral("%M - by 1 minute"), QStringLiteral("%M"), 1},
        {QStringLiteral("%M - by 5 minutes"), QStringLiteral("%M"), 5},
        {QStringLiteral("%M - by 10 minutes"), QStringLiteral("%M"), 10},
        {QStringLiteral("%M - by 15 minutes"), QStringLiteral("%M"), 15},
        {QStringLiteral("%M - by 20 minutes"), QStringLiteral("%M"), 20},
        {QStringLiteral("%M - by 30 minutes"), QStringLiteral("%M"), 30},
    };
    return list;
}

QString defaultGrouping() {
    return QStringLiteral("%H - by Hour");
}

AverageGrouping grouping(const QString& entry) {
    for (const AverageGrouping& g : averageGroupings())
        if (g.entry == entry)
            return g;
    throw TolvaneError(QStringLiteral("Unknown grouping: %1").arg(entry));
}

QStringList averageColumns() {
    QStringList list;
    for (const char* name : kAveraged)
        list << QStringLiteral("AVG(%1)").arg(QLatin1String(name));
    return list;
}

QString perfQuerySql() {
    return QStringLiteral("SELECT * FROM sqlperftbl %1 ORDER BY collection_time").arg(rangeFilter());
}

QString perfAvgQrySql() {
    return QStringLiteral("SELECT collection_time, %1 FROM sqlperftbl %2 "
                          "GROUP BY strftime(:avgby, collection_time)/:hms ORDER BY collection_time")
        .arg(averageColumns().join(QLatin1String(", ")), rangeFilter());
}

HistoryResult PerfQuery(const QSqlDatabase& db, const QString& instance, const QDate& from,
                        const QDate& until) {
    QSqlQuery q(db);
    prepare(q, perfQuerySql());
    bindRange(q, instance, from, until);
    if (!q.exec())
        fail(q);
    return collect(q);
}

HistoryResult PerfAvgQry(const QSqlDatabase& db, const QString& instance, const QDate& from,
                         const QDate& until, const AverageGrouping& grouping) {
    QSqlQuery q(db);
    prepare(q, perfAvgQrySql());
    bindRange(q, instance, from, until);
    q.bindValue(QStringLiteral(":avgby"), grouping.avgBy);
    q.bindValue(QStringLiteral(":hms"), qlonglong(grouping.hms));
    if (!q.exec())
        fail(q);
    return collect(q);
}

} // namespace HistoryQueries
