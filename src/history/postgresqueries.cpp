/*
 * Builds and runs the PostgreSQL reads of the history: raw samples of one instance over a date
 * range, averages from a rollup table grouped into periods, and the registered instance names.
 * Each range query is prepared forward-only and bound with two stored midnights and the instance.
 * Its rows are packed column by column into a HistoryResult, in the form the SQLite reader builds,
 * and any SQL error throws TolvaneError with the connection's message.
 */
#include "history/postgresqueries.h"

#include "history/historyconnection.h"
#include "history/historyrollup.h"
#include "history/historyschema.h"
#include "history/postgresschema.h"
#include "sampling/sampleschema.h"
#include "settings/tolvaneerror.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <bit>

namespace PostgresQueries {

namespace {

using PostgresSchema::ident;

QString timeText(const QString& expression, const QString& name)
{
    // The column keeps its name but arrives as text formatted to the second, with no fraction and
    // no time zone.
    return QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI:SS') AS %2").arg(expression, ident(name));
}

QSqlQuery prepared(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw TolvaneError(HistoryConnection::messageOf(q.lastError()));
    return q;
}

void bindRange(QSqlQuery& q, const QString& instance, const QDate& from, const QDate& until)
{
    // The bind order matches both statements: from (inclusive), until (exclusive), then the
    // instance.
    q.bindValue(0, HistorySchema::storedMidnight(from));
    q.bindValue(1, HistorySchema::storedMidnight(until));
    q.bindValue(2, instance);
}

// Column by column, as the SQLite reader builds it: a kind and an 8-byte value per cell.
HistoryResult rows(QSqlQuery& q)
{
    if (!q.exec())
        throw TolvaneError(HistoryConnection::messageOf(q.lastError()));
    const QSqlRecord record = q.record();
    const int n = record.count();
    QStringList names;
    auto columns = std::vector<HistoryResult::Column>(size_t(n));
    auto types = std::vector<int>(size_t(n));
    for (int i = 0; i < n; ++i) {
        names << record.fieldName(i);
        // Each column's kind is fixed from the record's declared type before any row is read;
        // every value is then converted to that kind.
        types[size_t(i)] = record.field(i).metaType().id();
        columns[size_t(i)].nullType = record.field(i).metaType();
    }
    using Kind = HistoryResult::Kind;
    while (q.next()) {
        for (int i = 0; i < n; ++i) {
            HistoryResult::Column& c = columns[size_t(i)];
            const QVariant v = q.value(i);
            if (v.isNull()) {
                // A null still takes one kind and one value, so every column keeps exactly one
                // entry per row.
                c.kinds.push_back(Kind::Null);
                c.values.push_back(0);
                continue;
            }
            switch (types[size_t(i)]) {
            case QMetaType::Double:
            case QMetaType::Float:
                c.kinds.push_back(Kind::Real);
                // The double's bit pattern is stored in the 8-byte slot, so a reader must bit_cast
                // it back rather than convert it.
                c.values.push_back(std::bit_cast<qint64>(v.toDouble()));
                break;
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::ULongLong:
                c.kinds.push_back(Kind::Integer);
                c.values.push_back(v.toLongLong());
                break;
            default: {
                const QString text = v.toString();
                // A text is stored only when it differs from the previous stored text. For "a",
                // "a", "b", "a" the texts are a, b, a and the values 0, 0, 1, 2.
                if (c.texts.empty() || c.texts.back() != text)
                    c.texts.push_back(text);
                c.kinds.push_back(Kind::Text);
                c.values.push_back(qint64(c.texts.size() - 1));
            }
            }
        }
    }
    return HistoryResult(names, std::move(columns));
}

const QString Instance = QStringLiteral("SQLInstance");
const QString Time = QStringLiteral("collection_time");

} // namespace

QString dailySql()
{
    QStringList columns;
    for (const SchemaColumn& c : SampleSchema::columns())
        columns << (c.kind == FieldKind::DateTime ? timeText(ident(c.columnName()), c.columnName())
                                                  : ident(c.columnName()));
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 >= ?::timestamp AND %3 < ?::timestamp AND %4 = ? "
                          "ORDER BY %3")
        .arg(columns.join(QLatin1String(", ")), ident(QLatin1String(HistorySchema::PerfTable)), ident(Time),
             ident(Instance));
}

QString summarySql(const AverageGrouping& grouping)
{
    // An unknown grouping throws before any SQL is built. The grain picks the rollup table, and
    // rows are grouped by the grouping expression divided by the hms number, with 0 or less taken
    // as 1.
    const std::optional<HistoryRollup::Grain> grain = HistoryQueries::rollupGrain(grouping);
    if (!grain)
        throw TolvaneError(QStringLiteral("Unknown grouping: %1").arg(grouping.entry));
    QStringList averages;
    for (const QString& average : HistoryQueries::averageColumns()) {
        // Each name has the form AVG(name): "AVG(cpu)" has size 8, and mid(4, 3) gives "cpu".
        const QString column = average.mid(4, average.size() - 5); // AVG(name)
        // This is a count-weighted mean of the rollup sums; ::float8 prevents integer division,
        // and NULLIF turns a zero count into a null average.
        averages << QStringLiteral("SUM(%1)::float8 / NULLIF(SUM(%2), 0) AS %3")
                        .arg(ident(HistoryRollup::sumColumn(column)),
                             ident(HistoryRollup::countColumn(column)), ident(average));
    }
    // hms is a number of the program's own list, never outside text.
    return QStringLiteral("SELECT %1, %2 FROM %3 WHERE period >= ?::timestamp AND period < ?::timestamp "
                          "AND %4 = ? GROUP BY %5 / %6 ORDER BY 1")
        .arg(timeText(QStringLiteral("MIN(first_time)"), Time), averages.join(QLatin1String(", ")),
             ident(HistoryRollup::tableName(*grain)), ident(Instance),
             PostgresSchema::groupExpression(grouping.avgBy, QStringLiteral("period")))
        .arg(std::max(grouping.hms, 1));
}

HistoryResult daily(const QSqlDatabase& db, const QString& instance, const QDate& from, const QDate& until)
{
    QSqlQuery q = prepared(db, dailySql());
    bindRange(q, instance, from, until);
    return rows(q);
}

HistoryResult summary(const QSqlDatabase& db, const QString& instance, const QDate& from, const QDate& until,
                      const AverageGrouping& grouping)
{
    QSqlQuery q = prepared(db, summarySql(grouping));
    bindRange(q, instance, from, until);
    return rows(q);
}

QStringList instances(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Ordering by registration gives the names in order of first connection.
    if (!q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY registration")
                    .arg(ident(Instance), ident(QLatin1String(HistorySchema::InstanceTable)))))
        throw TolvaneError(HistoryConnection::messageOf(q.lastError()));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

} // namespace PostgresQueries
