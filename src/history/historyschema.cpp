/*
 * Turns the sample schema into SQLite statements and turns incoming sample values into the form
 * stored in the file. createPerfTableSql and insertSampleSql both walk SampleSchema::columns() in
 * order, so the insert's positional parameters line up with the columns. bindSample converts a row
 * with storedValue and binds it to those positions.
 */
#include "history/historyschema.h"

#include "settings/tolvaneerror.h"

#include <QSqlQuery>
#include <QStringList>

#include <cmath>

namespace HistorySchema {

QString createPerfTableSql()
{
    QStringList defs;
    for (const SchemaColumn& c : SampleSchema::columns()) {
        // The column's declared SQLite type is written as is. Only NotNull and DeclaredNull add a
        // clause; any other rule leaves nullability implicit.
        QString def = QLatin1String(c.name) + QLatin1Char(' ') + QLatin1String(c.sqliteType);
        if (c.nullRule == NullRule::NotNull)
            def += QLatin1String(" NOT NULL");
        else if (c.nullRule == NullRule::DeclaredNull)
            def += QLatin1String(" NULL");
        defs << def;
    }
    return QStringLiteral("CREATE TABLE %1 (\n  %2\n)")
        .arg(QLatin1String(PerfTable), defs.join(QLatin1String(",\n  ")));
}

QString createInstanceTableSql()
{
    return QStringLiteral("CREATE TABLE %1 (SQLInstance VARCHAR(50))").arg(QLatin1String(InstanceTable));
}

QString createTimeIndexSql()
{
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (SQLInstance, collection_time)")
        .arg(QLatin1String(TimeIndex), QLatin1String(PerfTable));
}

QString createInstanceIndexSql()
{
    return QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1 ON %2 (SQLInstance)")
        .arg(QLatin1String(InstanceIndex), QLatin1String(InstanceTable));
}

QString insertSampleSql()
{
    // One "?" per schema column, bound later by index in bindSample.
    QStringList names;
    QStringList marks;
    for (const SchemaColumn& c : SampleSchema::columns()) {
        names << QLatin1String(c.name);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(QLatin1String(PerfTable), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
}

QString storedTime(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString storedMidnight(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1String(" 00:00:00");
}

namespace {

[[noreturn]] void badValue(const SchemaColumn& column, const QVariant& value, const char* expected)
{
    // Only the first 40 characters of the offending value go into the message.
    throw TolvaneError(
        QStringLiteral("%1: %2 is not %3")
            .arg(QLatin1String(column.name), value.toString().left(40), QLatin1String(expected)));
}

QDateTime parseTime(const QString& text)
{
    // QDateTime::fromString needs an exact match, so each accepted form has its own pattern. The
    // text is trimmed first, and an invalid QDateTime means none matched.
    for (const char* pattern : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss.zzz",
                                "yyyy-MM-ddTHH:mm:ss"}) {
        const QDateTime t = QDateTime::fromString(text.trimmed(), QLatin1String(pattern));
        if (t.isValid())
            return t;
    }
    return {};
}

bool isFloatType(int typeId)
{
    return typeId == QMetaType::Double || typeId == QMetaType::Float;
}

} // namespace

QVariant storedValue(const QVariant& value, const SchemaColumn& column)
{
    // A null gets a null QVariant typed after the column's kind, so the driver binds a typed NULL.
    if (!value.isValid() || value.isNull())
        return QVariant(column.kind == FieldKind::Float      ? QMetaType(QMetaType::Double)
                        : column.kind == FieldKind::Text     ? QMetaType(QMetaType::QString)
                        : column.kind == FieldKind::DateTime ? QMetaType(QMetaType::QString)
                                                             : QMetaType(QMetaType::LongLong));
    switch (column.kind) {
    case FieldKind::Text:
        return value.toString();
    case FieldKind::DateTime: {
        QDateTime t;
        if (value.typeId() == QMetaType::QDateTime)
            t = value.toDateTime();
        else if (value.typeId() == QMetaType::QDate)
            t = value.toDate().startOfDay();
        else
            t = parseTime(value.toString());
        if (!t.isValid())
            badValue(column, value, "a date and time");
        return storedTime(t);
    }
    case FieldKind::Float: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            badValue(column, value, "a number");
        return d;
    }
    case FieldKind::Int32:
    case FieldKind::Int64: {
        bool ok = false;
        // Values that are not doubles try an exact integer conversion first; doubles and failed
        // conversions fall through to rounding.
        if (!isFloatType(value.typeId())) {
            const qlonglong n = value.toLongLong(&ok);
            if (ok)
                return n;
        }
        const double d = value.toDouble(&ok);
        // 9.2e18 keeps the rounded result inside qint64's range. Example: 3.6 or the text "3.6"
        // becomes 4, while "abc" or infinity throws.
        if (!ok || !std::isfinite(d) || std::fabs(d) > 9.2e18)
            badValue(column, value, "an integer");
        return qlonglong(std::llround(d));
    }
    }
    return {};
}

void bindSample(QSqlQuery& insert, const QVariantList& row)
{
    if (row.size() != SampleSchema::ColumnCount)
        throw TolvaneError(QStringLiteral("A sample has %1 values; SQLPerfTbl has %2 columns")
                               .arg(row.size())
                               .arg(SampleSchema::ColumnCount));
    QVariantList values;
    values.reserve(SampleSchema::ColumnCount);
    // Every value is converted before any is bound, so a conversion that throws leaves the query's
    // bindings untouched.
    for (int i = 0; i < SampleSchema::ColumnCount; ++i)
        values << storedValue(row[i], SampleSchema::column(i));
    for (int i = 0; i < SampleSchema::ColumnCount; ++i)
        insert.bindValue(i, values[i]);
}

} // namespace HistorySchema
