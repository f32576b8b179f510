/*
 * Flattens a source table into shown rows, with a heading row before each group of equal values in
 * the group column. Every reset, reorder, row or data signal from the source runs a full rebuild.
 * rebuild refills m_rows and m_headings, and rowCount, data and sourceRow read through them. sort
 * is handed to the source.
 */
#include "views/grouprowsmodel.h"

#include <QFont>
#include <QHash>

GroupRowsModel::GroupRowsModel(QObject* parent)
    : QAbstractTableModel(parent)
{}

void GroupRowsModel::setSourceModel(QAbstractItemModel* source)
{
    // Drops every connection from the previous source to this model, so that source can no longer
    // trigger rebuild.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source) {
        connect(source, &QAbstractItemModel::modelReset, this, &GroupRowsModel::rebuild);
        connect(source, &QAbstractItemModel::layoutChanged, this, &GroupRowsModel::rebuild);
        connect(source, &QAbstractItemModel::rowsInserted, this, &GroupRowsModel::rebuild);
        connect(source, &QAbstractItemModel::rowsRemoved, this, &GroupRowsModel::rebuild);
        connect(source, &QAbstractItemModel::dataChanged, this, &GroupRowsModel::rebuild);
        connect(source, &QAbstractItemModel::headerDataChanged, this, &GroupRowsModel::rebuild);
    }
    rebuild();
}

void GroupRowsModel::setGroupColumn(int column)
{
    m_groupColumn = column;
    rebuild();
}

void GroupRowsModel::rebuild()
{
    beginResetModel();
    m_rows.clear();
    m_headings.clear();
    const int count = m_source ? m_source->rowCount() : 0;
    // A group column of -1 or out of range, or no source, falls back to the source rows in their
    // order with no headings.
    if (m_groupColumn < 0 || !m_source || m_groupColumn >= m_source->columnCount()) {
        for (int r = 0; r < count; ++r)
            m_rows.append(r);
        endResetModel();
        return;
    }
    // order keeps the keys in first-seen order, which the hash does not.
    QList<QString> order;
    QHash<QString, QList<int>> groups;
    for (int r = 0; r < count; ++r) {
        // Grouping is by display text, so values that print the same share a group.
        const QString key = m_source->index(r, m_groupColumn).data().toString();
        if (!groups.contains(key))
            order.append(key);
        groups[key].append(r);
    }
    const QString caption = m_source->headerData(m_groupColumn, Qt::Horizontal).toString();
    for (const QString& key : std::as_const(order)) {
        const QList<int>& rows = groups[key];
        // For example, caption "State", key "Open" and 3 rows give "State: Open (3)".
        m_headings.append(QStringLiteral("%1: %2 (%3)")
                              .arg(caption, key.isEmpty() ? QStringLiteral("(empty)") : key)
                              .arg(rows.size()));
        // Heading i is stored as -(i + 1): the first heading, appended when m_headings has size 1,
        // becomes -1, and data maps -(-1) - 1 back to index 0. Source rows are never negative, so
        // the sign tells the two kinds apart.
        m_rows.append(-int(m_headings.size()));
        m_rows.append(rows);
    }
    endResetModel();
}

bool GroupRowsModel::isHeading(int row) const
{
    return row >= 0 && row < m_rows.size() && m_rows[row] < 0;
}

int GroupRowsModel::sourceRow(int row) const
{
    return row >= 0 && row < m_rows.size() && m_rows[row] >= 0 ? m_rows[row] : -1;
}

int GroupRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int GroupRowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_source ? 0 : m_source->columnCount();
}

QVariant GroupRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_source)
        return {};
    const int shown = m_rows.value(index.row(), 0);
    if (shown < 0) {
        // A heading shows only in the first column, with its other cells empty.
        if (index.column() != 0)
            return {};
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return m_headings.value(-shown - 1);
        if (role == Qt::FontRole) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    }
    return m_source->index(shown, index.column()).data(role);
}

QVariant GroupRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return m_source ? m_source->headerData(section, orientation, role) : QVariant();
}

void GroupRowsModel::sort(int column, Qt::SortOrder order)
{
    // Any layoutChanged or modelReset the source emits while sorting reaches rebuild through the
    // connections made in setSourceModel.
    if (m_source)
        m_source->sort(column, order);
}
