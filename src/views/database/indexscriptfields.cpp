/*
 * Adds computed columns to query rows in place. Each entry point first makes sure its output
 * column exists with ensureField, then fills it row by row. The inputs come from other columns
 * looked up by name through textOf and valueOf, which give empty text or a null value when a
 * column is missing. Empty script or flag text is stored as null.
 */
#include "views/database/indexscriptfields.h"

#include "sql/indexscripts.h"

namespace IndexScriptFields {

namespace {

// The field's column, appended (null in every row) when the rows lack it.
int ensureField(GridRows& rows, const QString& field)
{
    int column = fieldIndex(rows.fields, field);
    if (column >= 0)
        return column;
    // The new column takes the next index after the last existing field.
    column = int(rows.fields.size());
    rows.fields.append(field);
    for (QVariantList& row : rows.rows)
        row.append(QVariant());
    return column;
}

QString textOf(const GridRows& rows, const QVariantList& row, const char* field)
{
    const int column = fieldIndex(rows.fields, QString::fromLatin1(field));
    return column >= 0 ? row.value(column).toString() : QString();
}

QVariant valueOf(const GridRows& rows, const QVariantList& row, const char* field)
{
    const int column = fieldIndex(rows.fields, QString::fromLatin1(field));
    return column >= 0 ? row.value(column) : QVariant();
}

QVariant nullIfEmpty(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

void addCreateIndexScripts(GridRows& rows)
{
    // Each row's script is built from its schema, table and column lists; any missing column
    // passes empty text.
    const int script = ensureField(rows, CreateIndexField);
    for (QVariantList& row : rows.rows)
        row[script] = nullIfEmpty(IndexScripts::createIndex(
            textOf(rows, row, "schema_name"), textOf(rows, row, "object_name"),
            textOf(rows, row, "equality_columns"), textOf(rows, row, "inequality_columns"),
            textOf(rows, row, "included_columns")));
}

void applyMinimumPages(GridRows& rows, int minimumPages)
{
    const bool first = fieldIndex(rows.fields, ServerActionField) < 0;
    const int action = ensureField(rows, ActionField);
    const int serverAction = ensureField(rows, ServerActionField);
    const int script = ensureField(rows, AlterIndexField);
    for (QVariantList& row : rows.rows) {
        if (first)
            row[serverAction] = row[action];
        row[action] = IndexScripts::fragmentationAction(row[serverAction], valueOf(rows, row, "Page_Count"),
                                                        minimumPages);
        // Partitioned is text; only YES, in any letter case, counts as partitioned for the script.
        const bool partitioned =
            textOf(rows, row, "Partitioned").compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
        row[script] = nullIfEmpty(IndexScripts::alterIndex(
            textOf(rows, row, "SchemaName"), textOf(rows, row, "TableName"), textOf(rows, row, "IndexName"),
            row[action].toString(), partitioned, valueOf(rows, row, "PartitionNumber").toInt()));
    }
}

void addUsageFlags(GridRows& rows)
{
    QList<IndexScripts::UsedIndex> indexes;
    indexes.reserve(rows.rows.size());
    for (const QVariantList& row : rows.rows) {
        IndexScripts::UsedIndex ix;
        ix.objectId = valueOf(rows, row, "object_id");
        ix.name = textOf(rows, row, "index_name");
        ix.type = valueOf(rows, row, "type").toInt();
        ix.hypothetical = valueOf(rows, row, "is_hypothetical").toBool();
        const QString keys = textOf(rows, row, "index_columns_key");
        // The text --- is not parsed into column names; such an index keeps an empty key list.
        if (keys != QLatin1String("---"))
            ix.keys = IndexScripts::columnNames(keys);
        // Reads are seeks, scans and lookups added up: 10 seeks, 5 scans and 0 lookups give 15.
        // Missing or null counts add 0.
        ix.reads = valueOf(rows, row, "user_seeks").toLongLong() +
                   valueOf(rows, row, "user_scans").toLongLong() +
                   valueOf(rows, row, "user_lookups").toLongLong();
        ix.updates = valueOf(rows, row, "user_updates").toLongLong();
        indexes.append(ix);
    }
    // Flag i goes to row i in the same order as indexes was built; a missing entry stores null.
    const QStringList flags = IndexScripts::usageFlags(indexes);
    // Added only after the loop above, so that loop read the query's own columns.
    const int column = ensureField(rows, FlagsField);
    for (qsizetype i = 0; i < rows.rows.size(); ++i)
        rows.rows[i][column] = nullIfEmpty(flags.value(i));
}

} // namespace IndexScriptFields
