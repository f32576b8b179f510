#pragma once

#include <QWidget>

class BandedGrid;
class DetailSplitter;
class GridModel;
class PropertyGrid;
class PropertyGridModel;

// "Index usage (2K8+)": the grid of indexes, and beside it a detail pane, closed at
// start, that shows the focused index's record by category.
class IndexUsagePage final : public QWidget {
    Q_OBJECT
public:
    IndexUsagePage(BandedGrid* grid, GridModel* model, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(IndexUsagePage)

    DetailSplitter* splitter() const { return m_splitter; }
    PropertyGridModel* detail() const { return m_detail; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRow(int row);

    GridModel* m_model;
    BandedGrid* m_grid;
    DetailSplitter* m_splitter;
    PropertyGrid* m_pane;
    PropertyGridModel* m_detail;
};
