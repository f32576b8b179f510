#pragma once

#include "history/historyresult.h"
#include "views/gridmodel.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class BandedGrid;
class JobRunner;
class QSplitter;
class TimeSeriesChart;

// The lower part of a history page: a chart of one column over time above the grid of
// the whole result. A click on a column header draws that column, except for the
// columns that are not values (instance name, time).
//
// A result may hold months of samples: reading its times and reducing a column to a
// couple of points per pixel run on a job thread, so the window answers whatever the
// range; chartDrawn() tells when the chart shows the column asked for last.
class HistoryResultPane final : public QWidget {
    Q_OBJECT
public:
    HistoryResultPane(const QList<GridColumn>& columns, const QString& initialField,
                      const QStringList& notCharted, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(HistoryResultPane)

    // Shows new rows and draws the initial column again, titled with its caption.
    void setResult(const HistoryResult& result);
    // Empties grid and chart; the chart keeps its title and column.
    void clear();

    // What a header click does: draw the column's field under its caption.
    void chooseColumn(int column);

    // The result shown, values read from it as the grid reads them.
    const HistoryResult& result() const { return m_result; }
    bool hasRows() const { return !m_result.isEmpty(); }
    GridModel* model() const { return m_model; }
    BandedGrid* grid() const { return m_grid; }
    TimeSeriesChart* chart() const { return m_chart; }
    QSplitter* splitter() const { return m_splitter; }
    QString chartField() const { return m_chartField; }
    QString chartTitle() const;

    static QString promptTitle();

Q_SIGNALS:
    void chartDrawn();

private:
    void draw();
    void retireResult();
    int fieldIndex(const QString& name) const;

    HistoryResult m_result;
    // Results gone from the grid, released by the next drawing job.
    QList<HistoryResult> m_retired;
    QList<GridRows> m_retiredRows;
    GridModel* m_model;
    BandedGrid* m_grid;
    TimeSeriesChart* m_chart;
    QSplitter* m_splitter;
    QString m_initialField;
    QStringList m_notCharted;
    QString m_chartField;
    JobRunner* m_drawer;
    // ms since the epoch per row of the current result, read by the first drawing job.
    std::shared_ptr<const std::vector<qint64>> m_times;
    quint64 m_resultGeneration = 0;
    quint64 m_drawGeneration = 0;
};
