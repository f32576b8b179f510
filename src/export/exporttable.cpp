/*
 * Builds ExportTables from plain rows, a cell callback or an item model, and reads their values
 * through the column list. Each builder records the source's field names and one column per field.
 * setColumns() later reorders the columns or binds them to those fields, and value() reads either
 * the callback or the stored rows through a column's source index.
 */
#include "export/exporttable.h"

#include <QAbstractItemModel>

namespace {

QList<ExportColumn> columnsOf(const QStringList& fields)
{
    QList<ExportColumn> columns;
    columns.reserve(fields.size());
    for (int i = 0; i < fields.size(); ++i)
        columns.append({fields[i], fields[i], i});
    return columns;
}

void collectLeaves(const QAbstractItemModel& model, const QModelIndex& parent, int valueRole,
                   QList<QVariantList>& rows)
{
    const int columns = model.columnCount(parent);
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex first = model.index(r, 0, parent);
        // Only column 0 is asked for children. A parent row's own values are dropped and its
        // children's rows take its place, at any depth.
        if (model.hasChildren(first)) {
            collectLeaves(model, first, valueRole, rows);
            continue;
        }
        QVariantList values;
        values.reserve(columns);
        for (int c = 0; c < columns; ++c)
            values.append(model.data(model.index(r, c, parent), valueRole));
        rows.append(std::move(values));
    }
}

} // namespace

ExportTable ExportTable::fromRows(const QStringList& fields, QList<QVariantList> rows)
{
    ExportTable table;
    table.m_fields = fields;
    table.m_columns = columnsOf(fields);
    table.m_rows = std::move(rows);
    return table;
}

ExportTable ExportTable::fromCells(const QStringList& fields, int rowCount, CellSource cell)
{
    ExportTable table;
    table.m_fields = fields;
    table.m_columns = columnsOf(fields);
    table.m_cell = std::move(cell);
    table.m_rowCount = rowCount;
    return table;
}

ExportTable ExportTable::fromModel(const QAbstractItemModel& model, int valueRole)
{
    QStringList fields;
    for (int c = 0; c < model.columnCount(); ++c)
        fields.append(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    QList<QVariantList> rows;
    collectLeaves(model, QModelIndex(), valueRole, rows);
    return fromRows(fields, std::move(rows));
}

QStringList ExportTable::fieldNames() const
{
    QStringList names;
    names.reserve(m_columns.size());
    for (const ExportColumn& c : m_columns)
        names.append(c.field);
    return names;
}

void ExportTable::setColumns(const QList<ExportColumn>& columns)
{
    m_columns = columns;
    for (ExportColumn& c : m_columns) {
        // Columns that are already bound keep their source. Unbound ones take the first field that
        // matches case-insensitively, or else stay at -1.
        if (c.source >= 0)
            continue;
        for (int i = 0; i < m_fields.size(); ++i) {
            if (m_fields[i].compare(c.field, Qt::CaseInsensitive) == 0) {
                c.source = i;
                break;
            }
        }
    }
}

QVariant ExportTable::value(int row, int column) const
{
    const int source = m_columns.at(column).source;
    if (source < 0)
        return {};
    if (m_cell)
        return m_cell(row, source);
    const QVariantList& values = m_rows.at(row);
    // A row shorter than the source index gives an empty cell instead of failing.
    return source < values.size() ? values.at(source) : QVariant();
}
