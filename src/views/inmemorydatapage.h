#pragma once

#include <QWidget>

class BandedGrid;
class MemTable;
class MemTableModel;
class QLabel;
class QToolButton;

// The "In-Memory Data" page: the sample table as a plain grid, shown as it was at its last
// refresh; "Execute" brings it up to date and "Save grid view" asks for the CSV export.
class InMemoryDataPage final : public QWidget {
    Q_OBJECT
public:
    explicit InMemoryDataPage(MemTable* table, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(InMemoryDataPage)

    // "In-memory Rows: " and the count, as each sample leaves it.
    void setRecordCount(int rows);

    BandedGrid* grid() const { return m_grid; }
    MemTableModel* model() const { return m_model; }
    QToolButton* exportButton() const { return m_export; }
    QToolButton* refreshButton() const { return m_refresh; }
    QLabel* recordCountLabel() const { return m_count; }

    // Display updates on, refresh, display updates off: the grid then shows every row.
    void refreshGrid();

Q_SIGNALS:
    // "Save grid view": export the table as CSV.
    void exportRequested();

private:
    void applyColumnWidths();

    MemTable* m_table;
    MemTableModel* m_model;
    BandedGrid* m_grid;
    QToolButton* m_export;
    QToolButton* m_refresh;
    QLabel* m_count;
};
