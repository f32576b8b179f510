/*
 * Builds and runs the history views' SQLite statements: the daily rows, averages over the raw
 * samples, and the same averages from rollup tables. Each query takes the native sqlite3 handle
 * from the Qt connection, prepares a Statement, binds the day range in stored form plus any
 * grouping, and steps it into a column-wise HistoryResult. summaryQuery uses the rollup statement
 * when a rollup grain fits the grouping and the rollups are complete, and the raw statement
 * otherwise.
 */
#include "history/historyqueries.h"

#include "history/historyschema.h"
#include "settings/tolvaneerror.h"

#include <QSqlDriver>

#include <sqlite3.h>

#include <bit>
#include <cstring>

namespace HistoryQueries {

namespace {

// The 20 columns averaged by the summary, in result order; the raw and the rollup statements are
// both built from this one list, so their columns line up.
const char* const Averaged[] = {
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

QString table(Access access)
{
    // NOT INDEXED makes SQLite ignore every index, so the same statement can be timed and compared
    // without one.
    return access == Access::FullScan ? QStringLiteral("sqlperftbl NOT INDEXED")
                                      : QStringLiteral("sqlperftbl");
}

QString rangeFilter()
{
    // Half-open range: a sample stored exactly at :dEndDate belongs to the next range.
    return QStringLiteral("WHERE collection_time >= :dStartDate AND collection_time < :dEndDate "
                          "AND sqlinstance = :sqlinstance");
}

// The history queries read SQLite directly on the connection's own handle: the daily
// result is 71 values for every sample of a day, and building them straight from the
// statement takes well under half the time of going through QSqlQuery.
sqlite3* handleOf(const QSqlDatabase& db)
{
    // The QSQLITE driver exposes its connection as a QVariant holding a sqlite3*; any other type
    // name, or a closed connection, is refused instead of cast.
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!db.isOpen() || !v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        throw TolvaneError(QStringLiteral("The history database is not open"));
    sqlite3* handle = *static_cast<sqlite3* const*>(v.constData());
    if (!handle)
        throw TolvaneError(QStringLiteral("The history database is not open"));
    return handle;
}

class Statement final {
public:
    Statement(sqlite3* db, const QString& sql)
        : m_db(db)
    {
        const QByteArray text = sql.toUtf8();
        // On failure m_stmt stays null, so there is no statement to finalize.
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK)
            fail();
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Q_DISABLE_COPY_MOVE(Statement)

    void bind(const char* name, const QString& value)
    {
        const QByteArray text = value.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because text is freed when bind returns.
        if (sqlite3_bind_text(m_stmt, index(name), text.constData(), int(text.size()), SQLITE_TRANSIENT) !=
            SQLITE_OK)
            fail();
    }
    void bind(const char* name, qlonglong value)
    {
        if (sqlite3_bind_int64(m_stmt, index(name), value) != SQLITE_OK)
            fail();
    }

    // Column by column: a kind and an 8-byte value per cell, texts kept once per run of
    // equal values (the instance name of every row of a day is one string).
    HistoryResult rows()
    {
        // Names and declared types are read before stepping, so they are there even when no row
        // comes back.
        const int n = sqlite3_column_count(m_stmt);
        QStringList names;
        auto columns = std::vector<HistoryResult::Column>(size_t(n));
        auto lastText = std::vector<QByteArray>(size_t(n));
        for (int i = 0; i < n; ++i) {
            names << QString::fromUtf8(sqlite3_column_name(m_stmt, i));
            columns[size_t(i)].nullType = nullOf(sqlite3_column_decltype(m_stmt, i));
        }
        using Kind = HistoryResult::Kind;
        int rc;
        while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
            for (int i = 0; i < n; ++i) {
                HistoryResult::Column& c = columns[size_t(i)];
                sqlite3_value* v = sqlite3_column_value(m_stmt, i);
                switch (sqlite3_value_type(v)) {
                case SQLITE_INTEGER:
                    c.kinds.push_back(Kind::Integer);
                    c.values.push_back(sqlite3_value_int64(v));
                    break;
                case SQLITE_FLOAT:
                    c.kinds.push_back(Kind::Real);
                    // Doubles share the qint64 vector by bit pattern; HistoryResult casts them
                    // back.
                    c.values.push_back(std::bit_cast<qint64>(sqlite3_value_double(v)));
                    break;
                case SQLITE_NULL:
                    c.kinds.push_back(Kind::Null);
                    // A placeholder keeps values aligned with kinds, one entry per row.
                    c.values.push_back(0);
                    break;
                case SQLITE_BLOB:
                    c.kinds.push_back(Kind::Blob);
                    // The stored value is the blob's index in blobs.
                    c.values.push_back(qint64(c.blobs.size()));
                    c.blobs.emplace_back(static_cast<const char*>(sqlite3_value_blob(v)),
                                         sqlite3_value_bytes(v));
                    break;
                // Reached for SQLITE_TEXT.
                default: {
                    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
                    const int size = sqlite3_value_bytes(v);
                    QByteArray& last = lastText[size_t(i)];
                    // A new string is stored only when the text differs from the previous row's in
                    // this column: values A, A, B, A give texts A, B, A and indexes 0, 0, 1, 2.
                    if (c.texts.empty() || last.size() != size ||
                        std::memcmp(last.constData(), text, size_t(size))) {
                        last = QByteArray(text, size);
                        c.texts.push_back(QString::fromUtf8(last));
                    }
                    c.kinds.push_back(Kind::Text);
                    c.values.push_back(qint64(c.texts.size() - 1));
                }
                }
            }
        }
        // A step that ends in an error rather than SQLITE_DONE throws with SQLite's message, and
        // the rows read so far are dropped.
        if (rc != SQLITE_DONE)
            fail();
        return HistoryResult(names, std::move(columns));
    }

private:
    static QMetaType nullOf(const char* declaredType)
    {
        // Follows the declared type: BIGINT gives LongLong, DOUBLE gives Double, VARCHAR gives
        // QString, and an expression such as AVG(x) has no declared type and gives an invalid
        // type. INT is tested first, so a type containing both INT and REAL counts as an integer.
        const QByteArray type = QByteArray(declaredType ? declaredType : "").toUpper();
        if (type.contains("INT"))
            return QMetaType(QMetaType::LongLong);
        if (type.contains("FLOA") || type.contains("REAL") || type.contains("DOUB"))
            return QMetaType(QMetaType::Double);
        if (type.isEmpty())
            return QMetaType();
        return QMetaType(QMetaType::QString);
    }
    int index(const char* name) const
    {
        const int i = sqlite3_bind_parameter_index(m_stmt, name);
        // SQLite returns 0 for a name the statement does not contain.
        if (i == 0)
            throw TolvaneError(QStringLiteral("No parameter %1").arg(QLatin1String(name)));
        return i;
    }
    [[noreturn]] void fail() const { throw TolvaneError(QString::fromUtf8(sqlite3_errmsg(m_db))); }

    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

void bindRange(Statement& s, const QString& instance, const QDate& from, const QDate& until)
{
    s.bind(":dStartDate", HistorySchema::storedMidnight(from));
    s.bind(":dEndDate", HistorySchema::storedMidnight(until));
    s.bind(":sqlinstance", instance);
}

void bindGrouping(Statement& s, const AverageGrouping& grouping)
{
    s.bind(":avgby", grouping.avgBy);
    s.bind(":hms", qlonglong(grouping.hms));
}

} // namespace

const QList<AverageGrouping>& averageGroupings()
{
    // Built once on the first call; grouping() returns the first entry with matching text, so
    // entries must differ.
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

QString defaultGrouping()
{
    return QStringLiteral("%H - by Hour");
}

AverageGrouping grouping(const QString& entry)
{
    // Linear match on the displayed text.
    for (const AverageGrouping& g : averageGroupings())
        if (g.entry == entry)
            return g;
    throw TolvaneError(QStringLiteral("Unknown grouping: %1").arg(entry));
}

QStringList averageColumns()
{
    QStringList list;
    for (const char* name : Averaged)
        list << QStringLiteral("AVG(%1)").arg(QLatin1String(name));
    return list;
}

QString dailyQuerySql(Access access)
{
    return QStringLiteral("SELECT * FROM %1 %2 ORDER BY collection_time").arg(table(access), rangeFilter());
}

QString averageQuerySql(Access access)
{
    // The group key is the strftime number divided by hms in integer arithmetic: with %M and 5,
    // minute 37 gives 37/5 = 7, shared by minutes 35 to 39.
    return QStringLiteral("SELECT collection_time, %1 FROM %2 %3 "
                          "GROUP BY strftime(:avgby, collection_time)/:hms ORDER BY collection_time")
        .arg(averageColumns().join(QLatin1String(", ")), table(access), rangeFilter());
}

HistoryResult dailyQuery(const QSqlDatabase& db, const QString& instance, const QDate& from,
                         const QDate& until, Access access)
{
    Statement s(handleOf(db), dailyQuerySql(access));
    bindRange(s, instance, from, until);
    return s.rows();
}

HistoryResult averageQuery(const QSqlDatabase& db, const QString& instance, const QDate& from,
                           const QDate& until, const AverageGrouping& grouping, Access access)
{
    Statement s(handleOf(db), averageQuerySql(access));
    bindRange(s, instance, from, until);
    bindGrouping(s, grouping);
    return s.rows();
}

std::optional<HistoryRollup::Grain> rollupGrain(const AverageGrouping& grouping)
{
    using HistoryRollup::Grain;
    // Groupings by year, month, week, day or hour are made of whole hours, so the hourly rollup
    // can answer them; every %M grouping needs the minute rollup.
    static const QStringList hourly{QStringLiteral("%Y"), QStringLiteral("%m"), QStringLiteral("%W"),
                                    QStringLiteral("%d"), QStringLiteral("%H")};
    if (grouping.avgBy == QLatin1String("%M"))
        return Grain::Minute;
    if (hourly.contains(grouping.avgBy))
        return Grain::Hour;
    return std::nullopt;
}

QString rollupAverageQuerySql(HistoryRollup::Grain grain)
{
    QStringList averages;
    for (const char* name : Averaged) {
        const QString column = QLatin1String(name);
        // The CAST keeps SUM/SUM from being integer division; the alias matches averageColumns(),
        // so both statements give the same column names.
        averages << QStringLiteral("CAST(SUM(%1) AS REAL) / SUM(%2) AS \"AVG(%3)\"")
                        .arg(HistoryRollup::sumColumn(column), HistoryRollup::countColumn(column), column);
    }
    // collection_time is the earliest first_time of each group, standing for its first raw sample.
    return QStringLiteral("SELECT MIN(first_time) AS collection_time, %1 FROM %2 "
                          "WHERE period >= :dStartDate AND period < :dEndDate AND SQLInstance = :sqlinstance "
                          "GROUP BY strftime(:avgby, period)/:hms ORDER BY collection_time")
        .arg(averages.join(QLatin1String(", ")), HistoryRollup::tableName(grain));
}

HistoryResult rollupAverageQuery(const QSqlDatabase& db, const QString& instance, const QDate& from,
                                 const QDate& until, const AverageGrouping& grouping,
                                 HistoryRollup::Grain grain)
{
    Statement s(handleOf(db), rollupAverageQuerySql(grain));
    bindRange(s, instance, from, until);
    bindGrouping(s, grouping);
    return s.rows();
}

HistoryResult summaryQuery(const QSqlDatabase& db, const QString& instance, const QDate& from,
                           const QDate& until, const AverageGrouping& grouping)
{
    const std::optional<HistoryRollup::Grain> grain = rollupGrain(grouping);
    // state() is checked on every call, so summaries switch to the rollups as soon as their build
    // completes.
    if (grain && HistoryRollup::state(db).complete())
        return rollupAverageQuery(db, instance, from, until, grouping, *grain);
    return averageQuery(db, instance, from, until, grouping);
}

} // namespace HistoryQueries
