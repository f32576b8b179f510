/*
 * A two-level item model over plain GridRows, read from GridRows::rows alone. With no group column
 * it is a flat list of rows in sort order; with one, the top level has one row per distinct key
 * and each group's children are its source rows. Every change of columns, rows, grouping or
 * sorting calls rebuild inside a model reset, which recomputes the binding, the sorted row order
 * and the groups. An index's internal id tells its level: 0 marks a top-level row, and a child's
 * id is its group's row plus one.
 */
#include "views/groupedgridmodel.h"

#include "views/displayformat.h"

#include <QFont>

#include <algorithm>

namespace {

// Float counts as a number here, so it sorts by value and aligns right.
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Group order: nulls first, numbers by value, everything else by its text.
bool keyLess(const QVariant& a, const QVariant& b)
{
    const bool aNull = a.isNull();
    const bool bNull = b.isNull();
    // A null sorts before any other value, and two nulls are equal, since neither is less than the
    // other.
    if (aNull || bNull)
        return aNull && !bNull;
    // A number against text compares as text: 10 and "9" compare "10" with "9".
    if (isNumber(a) && isNumber(b))
        return a.toDouble() < b.toDouble();
    return QString::localeAwareCompare(a.toString(), b.toString()) < 0;
}

} // namespace

GroupedGridModel::GroupedGridModel(QObject* parent)
    : QAbstractItemModel(parent)
{}

void GroupedGridModel::setColumns(const QList<GridColumn>& columns)
{
    beginResetModel();
    m_columns = columns;
    // Columns that shrink past the group column turn grouping off.
    if (m_groupColumn >= m_columns.size())
        m_groupColumn = -1;
    rebuild();
    endResetModel();
}

void GroupedGridModel::setRows(GridRows rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    rebuild();
    endResetModel();
}

void GroupedGridModel::clear()
{
    setRows({});
}

void GroupedGridModel::setGroupColumn(int column)
{
    // Any column out of range means no grouping; the current setting again returns without a
    // reset.
    if (column < -1 || column >= m_columns.size())
        column = -1;
    if (column == m_groupColumn)
        return;
    beginResetModel();
    m_groupColumn = column;
    rebuild();
    endResetModel();
}

void GroupedGridModel::sort(int column, Qt::SortOrder order)
{
    // A column past the columns, like any negative one, turns sorting off and leaves the rows in
    // their own order.
    if (column >= m_columns.size())
        column = -1;
    beginResetModel();
    m_sortColumn = column;
    m_sortOrder = order;
    rebuild();
    endResetModel();
}

void GroupedGridModel::rebuild()
{
    m_binding = bindColumns(m_columns, m_rows.fields);

    m_order.clear();
    // The order starts as the source order 0 to n-1 and is sorted only when a sort column is set.
    for (int r = 0; r < m_rows.rows.size(); ++r)
        m_order.append(r);
    if (m_sortColumn >= 0) {
        // Stable: equal values keep the rows' own order, whichever way the sort runs.
        std::stable_sort(m_order.begin(), m_order.end(), [this](int a, int b) {
            const QVariant va = cell(a, m_sortColumn);
            const QVariant vb = cell(b, m_sortColumn);
            // Descending swaps the arguments rather than negating the result, which keeps a strict
            // ordering and lets equal rows keep their order.
            return m_sortOrder == Qt::AscendingOrder ? keyLess(va, vb) : keyLess(vb, va);
        });
    }

    m_groups.clear();
    if (m_groupColumn < 0)
        return;
    for (int r : m_order) {
        const QVariant key = cell(r, m_groupColumn);
        // Each row scans the groups found so far; keys where neither is less are one group, so the
        // integer 1 and the double 1.0 share a group.
        auto it = std::find_if(m_groups.begin(), m_groups.end(), [&](const Group& g) {
            return g.key.isNull() == key.isNull() && !keyLess(g.key, key) && !keyLess(key, g.key);
        });
        if (it == m_groups.end())
            m_groups.append({key, {r}});
        else
            it->rows.append(r);
    }
    // Groups run in ascending key order unless the grid is sorted descending by the group column
    // itself; rows inside each group keep the sorted order, so they follow the sort column.
    const bool descending = m_sortColumn == m_groupColumn && m_sortOrder == Qt::DescendingOrder;
    std::stable_sort(m_groups.begin(), m_groups.end(), [descending](const Group& a, const Group& b) {
        return descending ? keyLess(b.key, a.key) : keyLess(a.key, b.key);
    });
}

QVariant GroupedGridModel::cell(int sourceRow, int column) const
{
    // Rows or columns out of range, and columns bound to an absent field, give an empty variant.
    if (sourceRow < 0 || sourceRow >= m_rows.rows.size() || column < 0 || column >= m_binding.size())
        return {};
    const int field = m_binding[column];
    const QVariantList& row = m_rows.rows[sourceRow];
    return field >= 0 && field < row.size() ? row[field] : QVariant();
}

int GroupedGridModel::sourceRow(const QModelIndex& index) const
{
    if (!index.isValid())
        return -1;
    // Flat mode maps the shown row through the sorted order.
    if (m_groupColumn < 0)
        return m_order.value(index.row(), -1);
    const quintptr id = index.internalId();
    // A group row has no source row of its own.
    if (id == 0)
        return -1;
    // The id minus one is the group's position, and the index's row is the child's place inside
    // that group.
    return m_groups[qsizetype(id - 1)].rows[index.row()];
}

bool GroupedGridModel::isGroup(const QModelIndex& index) const
{
    return index.isValid() && m_groupColumn >= 0 && index.internalId() == 0;
}

QVariant GroupedGridModel::value(const QModelIndex& index) const
{
    return cell(sourceRow(index), index.column());
}

QModelIndex GroupedGridModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, quintptr(0));
    // Children carry their group's row plus one, so that 0 stays free to mark the top level.
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

QModelIndex GroupedGridModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || m_groupColumn < 0 || child.internalId() == 0)
        return {};
    // The parent is the group's first-column index, the only one that rowCount gives children.
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int GroupedGridModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_groupColumn < 0 ? int(m_rows.rows.size()) : int(m_groups.size());
    // Only column 0 of a group has children; rows inside a group, and all rows in flat mode, have
    // none.
    if (parent.column() != 0 || !isGroup(parent))
        return 0;
    return int(m_groups[parent.row()].rows.size());
}

int GroupedGridModel::columnCount(const QModelIndex&) const
{
    return int(m_columns.size());
}

QVariant GroupedGridModel::data(const QModelIndex& index, int role) const
{
    // A view asks for its current cell even when there is none (Ctrl+C in an empty grid):
    // nothing to show, nothing to warn about.
    if (!index.isValid())
        return {};
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    if (isGroup(index)) {
        const Group& g = m_groups[index.row()];
        switch (role) {
        case Qt::DisplayRole: {
            // The label sits in the first column only: the caption, the key formatted as that
            // column shows it, and the row count, as in "Database: master (12)".
            if (index.column() != 0)
                return {};
            const GridColumn& c = m_columns[m_groupColumn];
            const QString caption = c.caption.isEmpty() ? c.field : c.caption;
            return QStringLiteral("%1: %2 (%3)")
                .arg(caption, DisplayFormat::format(g.key, c.format))
                .arg(g.rows.size());
        }
        case Qt::EditRole:
            // The raw key, only in the first column.
            return index.column() == 0 ? g.key : QVariant();
        case Qt::FontRole: {
            QFont f;
            f.setBold(true);
            return f;
        }
        default:
            return {};
        }
    }
    const QVariant v = value(index);
    switch (role) {
    case Qt::DisplayRole:
        return DisplayFormat::format(v, m_columns[index.column()].format);
    case Qt::EditRole:
        return v;
    case Qt::TextAlignmentRole:
        // A cell aligns right when its value is a number or when its column has a number pattern,
        // even for a value held as text.
        return QVariant::fromValue(Qt::AlignVCenter | (isNumber(v) || DisplayFormat::isNumericPattern(
                                                                          m_columns[index.column()].format)
                                                           ? Qt::AlignRight
                                                           : Qt::AlignLeft));
    default:
        return {};
    }
}

QVariant GroupedGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractItemModel::headerData(section, orientation, role);
    const GridColumn& c = m_columns[section];
    if (role == Qt::DisplayRole)
        return c.caption.isEmpty() ? c.field : c.caption;
    // The tooltip is the field name alone, whether or not a caption is set.
    if (role == Qt::ToolTipRole)
        return c.field;
    return {};
}
