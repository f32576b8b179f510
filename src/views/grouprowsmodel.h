#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>

// A table shown grouped by one column: the rows of each value of that column follow a
// heading row that names the value and counts its rows. Read-only; every row of the
// source stays visible (groups are never folded away), in the source's order within a
// group, groups in the order of their first row.
class GroupRowsModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GroupRowsModel(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source);
    QAbstractItemModel* sourceModel() const { return m_source; }
    // The column whose values group the rows; -1 shows the rows ungrouped.
    void setGroupColumn(int column);
    int groupColumn() const { return m_groupColumn; }

    bool isHeading(int row) const;
    // The source row shown at this row; -1 for a heading.
    int sourceRow(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Sorting is the source's: the groups follow its new order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void rebuild();

    QPointer<QAbstractItemModel> m_source;
    int m_groupColumn = -1;
    // Each shown row: a source row, or -1 - the index of a heading in m_headings.
    QList<int> m_rows;
    QList<QString> m_headings;
};
