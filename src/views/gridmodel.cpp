/*
 * Holds a query's rows, either plain or read a cell at a time through a GridSource, and shows them
 * as a flat read-only table model. The shown columns reach their fields through a binding list,
 * rebuilt whenever columns or rows change, and fields are matched by name without regard to case.
 * Without GridColumns every field is shown in its own order. Cells are formatted through
 * DisplayFormat for display, returned raw for editing, and numbers align right.
 */
#include "views/gridmodel.h"

#include "views/displayformat.h"

#include <QFont>

int fieldIndex(const QStringList& fields, QStringView name)
{
    // The first match wins, so of two fields that differ only in case the earlier one is found.
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (name.compare(fields[i], Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QList<int> bindColumns(const QList<GridColumn>& columns, const QStringList& fields)
{
    QList<int> binding;
    binding.reserve(columns.size());
    for (const GridColumn& c : columns)
        binding.append(fieldIndex(fields, c.field));
    return binding;
}

QVariant GridRows::value(int row, int field) const
{
    // With a source the row is checked against the source's count and the field against the field
    // names; the plain rows are not read at all.
    if (source)
        return row >= 0 && row < source->rowCount() && field >= 0 && field < fields.size()
                   ? source->value(row, field)
                   : QVariant();
    if (row < 0 || row >= rows.size())
        return {};
    const QVariantList& r = rows[row];
    return field >= 0 && field < r.size() ? r[field] : QVariant();
}

GridModel::GridModel(QObject* parent)
    : QAbstractTableModel(parent)
{}

void GridModel::setColumns(const QList<GridColumn>& columns)
{
    // Each setter rebinds inside a model reset, so views drop their indexes before the binding
    // changes.
    beginResetModel();
    m_columns = columns;
    bind();
    endResetModel();
}

void GridModel::setRows(GridRows rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    bind();
    endResetModel();
}

void GridModel::clear()
{
    setRows({});
}

void GridModel::bind()
{
    m_binding.clear();
    // Without GridColumns the binding is the identity: three fields bind as 0, 1, 2.
    if (m_columns.isEmpty()) {
        for (int i = 0; i < m_rows.fields.size(); ++i)
            m_binding.append(i);
        return;
    }
    // A column whose field is absent keeps its place, bound to -1, and shows empty cells because a
    // negative field reads as an empty variant.
    m_binding = bindColumns(m_columns, m_rows.fields);
}

QString GridModel::fieldName(int column) const
{
    if (column < 0 || column >= columnCount())
        return {};
    // With GridColumns the name comes from the column even when its field is absent from the rows.
    if (!m_columns.isEmpty())
        return m_columns[column].field;
    return m_rows.fields.value(column);
}

QVariant GridModel::value(int row, int column) const
{
    if (column < 0 || column >= m_binding.size())
        return {};
    // The column goes through the binding: a column bound to field 4 reads the row's field 4.
    return m_rows.value(row, m_binding[column]);
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.rowCount();
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_binding.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    // A view asks for its current cell even when there is none (Ctrl+C in an empty grid):
    // nothing to show, nothing to warn about.
    if (!index.isValid())
        return {};
    // Indexes of another model, or outside the row and column counts, get nothing.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const QVariant v = value(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole: {
        const QString pattern = m_columns.isEmpty() ? QString() : m_columns[index.column()].format;
        // A column with no pattern, and every column without GridColumns, shows the value's plain
        // text.
        return DisplayFormat::format(v, pattern);
    }
    case Qt::EditRole:
        return v;
    case Qt::TextAlignmentRole: {
        const int t = v.typeId();
        // Only integer and double values align right; anything else, digits held as text included,
        // aligns left.
        const bool number = t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::Double ||
                            t == QMetaType::UInt || t == QMetaType::ULongLong;
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections past the columns go to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole) {
        if (m_columns.isEmpty())
            return m_rows.fields.value(section);
        const GridColumn& c = m_columns[section];
        return c.caption.isEmpty() ? c.field : c.caption;
    }
    if (role == Qt::ToolTipRole) {
        // A caption cut by its column's width reads whole here, with the field it shows.
        const QString caption = headerData(section, orientation, Qt::DisplayRole).toString();
        const QString field = fieldName(section);
        // A caption "Reads" over the field "num_reads" gives "Reads" and "num_reads" on two lines;
        // a column without a caption shows its field once.
        return caption == field ? field : caption + QStringLiteral("\n") + field;
    }
    if (role == FormatRole)
        return m_columns.isEmpty() ? QString() : m_columns[section].format;
    if (role == Qt::FontRole && m_boldHeaders) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    return {};
}

void GridModel::setBoldHeaders(bool bold)
{
    // Setting the same value again sends no notification.
    if (bold == m_boldHeaders)
        return;
    m_boldHeaders = bold;
    // With no columns the range 0 to count-1 would be empty, so nothing is emitted.
    if (columnCount() > 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}
