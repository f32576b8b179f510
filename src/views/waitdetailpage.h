#pragma once

#include "views/gridmodel.h"

#include <QSet>
#include <QWidget>

class BandedGrid;
class GroupedGridModel;
class QComboBox;
class QSplitter;
class QTabWidget;
class QTreeView;
class WaitBarChart;

// The "Wait Detail" page: the bar chart of the wait time per category above the
// tabs with "Wait Stats Summary" (one row per category) and "Wait Stats Detail" (one row
// per wait type, the highest recent wait time first, sortable by any column and grouped
// as the user picks, every group expanded). It shows the rows of the wait procedures it
// is given; running them is the sampling step's job.
class WaitDetailPage final : public QWidget {
    Q_OBJECT
public:
    explicit WaitDetailPage(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(WaitDetailPage)

    static QList<GridColumn> summaryColumns();
    static QList<GridColumn> detailColumns();

    // The result of zyn_get_waitstats: the summary grid and the bar chart.
    void showSummary(const GridRows& rows);
    // The result of zyn_get_waitstats_all: the detail grid, every group expanded.
    void showDetail(const GridRows& rows);

    bool summarySelected() const;
    bool detailSelected() const;

    WaitBarChart* barChart() const { return m_chart; }
    QTabWidget* pageControl() const { return m_pages; }
    BandedGrid* summaryGrid() const { return m_summaryGrid; }
    GridModel* summaryModel() const { return m_summaryModel; }
    QTreeView* detailGrid() const { return m_detailGrid; }
    GroupedGridModel* detailModel() const { return m_detailModel; }
    QComboBox* groupBy() const { return m_groupBy; }

private:
    void expandDetail();
    void fitDetailColumns();

    QSplitter* m_split;
    WaitBarChart* m_chart;
    QTabWidget* m_pages;
    GridModel* m_summaryModel;
    BandedGrid* m_summaryGrid;
    GroupedGridModel* m_detailModel;
    QTreeView* m_detailGrid;
    QComboBox* m_groupBy;
    QSet<int> m_userSizedColumns;
    bool m_fittingColumns = false;
};
