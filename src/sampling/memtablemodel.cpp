/*
 * Presents a MemTable as a flat Qt table model over a private compacted copy of its store. The
 * copy is taken at construction and again each time the table emits refreshed. Every read goes to
 * that copy and never to the live table.
 */
#include "sampling/memtablemodel.h"

#include "sampling/memtable.h"

MemTableModel::MemTableModel(MemTable* table, QObject* parent)
    : QAbstractTableModel(parent)
    , m_table(table)
    , m_rows(table->store().compacted())
{
    connect(table, &MemTable::refreshed, this, &MemTableModel::reload);
}

void MemTableModel::reload()
{
    // m_table is a QPointer, so once the table is destroyed it reads null and the model keeps
    // showing its last copy.
    if (!m_table)
        return;
    // A full reset rather than row inserts, because the whole copy is replaced and its row count
    // may have grown, or shrunk after trims.
    beginResetModel();
    m_rows = m_table->store().compacted();
    endResetModel();
}

int MemTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.rowCount();
}

int MemTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.columnCount();
}

QVariant MemTableModel::data(const QModelIndex& index, int role) const
{
    // A view asks for its current cell even when there is none (Ctrl+C in an empty grid):
    // nothing to show, nothing to warn about.
    if (!index.isValid())
        return {};
    // Rejects indexes that have a parent or lie outside the copy's rows and columns.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // An empty cell rather than a default value for a null field.
        if (m_rows.isNull(index.row(), index.column()))
            return {};
        return m_rows.value(index.row(), index.column());
    case Qt::TextAlignmentRole: {
        const FieldKind kind = m_rows.schema()[size_t(index.column())].kind;
        // Float, Int32 and Int64 columns right-align; Text and DateTime columns left-align.
        const bool numeric = kind == FieldKind::Float || kind == FieldKind::Int32 || kind == FieldKind::Int64;
        return QVariant::fromValue(Qt::Alignment(numeric ? Qt::AlignRight : Qt::AlignLeft) |
                                   Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

QVariant MemTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display headers come from the schema; vertical headers and other roles fall
    // back to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_rows.columnCount())
        return m_rows.schema()[size_t(section)].columnName();
    return QAbstractTableModel::headerData(section, orientation, role);
}
