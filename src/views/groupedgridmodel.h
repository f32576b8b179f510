#pragma once

#include "views/gridmodel.h"

#include <QAbstractItemModel>
#include <QList>

// A read-only tree over GridRows: with a group column, one group row per distinct value
// of that column (in ascending order) holding the rows with that value; without one, the
// rows as a flat list. Rows keep their original order unless the model is sorted by a
// column, which then orders them within their groups (and the groups themselves when it
// is the group column); a sort lasts across new rows. Columns bind to fields by name, as
// in GridModel.
class GroupedGridModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit GroupedGridModel(QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(GroupedGridModel)

    void setColumns(const QList<GridColumn>& columns);
    const QList<GridColumn>& columns() const { return m_columns; }
    void setRows(GridRows rows);
    void clear();
    // -1: no grouping.
    void setGroupColumn(int column);
    int groupColumn() const { return m_groupColumn; }

    // -1: the rows' own order.
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    bool isGroup(const QModelIndex& index) const;
    // The value of a data row's column; invalid for a group row.
    QVariant value(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Group {
        QVariant key;
        QList<int> rows;
    };
    // internalId: 0 for a top-level row, group number + 1 for a row inside a group.
    int sourceRow(const QModelIndex& index) const;
    QVariant cell(int sourceRow, int column) const;
    void rebuild();

    QList<GridColumn> m_columns;
    QList<int> m_binding; // shown column -> field index, -1 when absent
    GridRows m_rows;
    int m_groupColumn = -1;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QList<int> m_order; // the rows in display order
    QList<Group> m_groups;
};
