#pragma once

#include "sampling/columnstore.h"

#include <QAbstractTableModel>
#include <QPointer>

class MemTable;

// The "In-Memory Data" grid's model: one column per field, titled with the field name, in
// the table's order. It shows the rows as they were at the table's last refresh while
// display updates were on (MemTable::refreshed), not each append or trim; it keeps its own
// copy of those rows, so the table may change freely in between.
class MemTableModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MemTableModel)

public:
    explicit MemTableModel(MemTable* table, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void reload();

    QPointer<MemTable> m_table;
    ColumnStore m_rows;
};
