#pragma once

#include "views/chartcatalog.h"

#include <QList>
#include <QString>
#include <QWidget>

class QSplitter;
class TimeSeriesChart;

// One live chart page: its charts in columns, each chart in its own pane of the column's
// stack so that the user can resize it, the columns divided by named splitters.
class ChartPage final : public QWidget {
    Q_OBJECT
public:
    explicit ChartPage(const ChartCatalog::Page& definition, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ChartPage)

    const ChartCatalog::Page& definition() const { return m_definition; }
    PageId pageId() const { return m_definition.id; }

    // Every chart in ascending chart number, with the field each plots (same order).
    const QList<TimeSeriesChart*>& charts() const { return m_charts; }
    const QStringList& fields() const { return m_fields; }
    TimeSeriesChart* chart(const QString& name) const;

    // The columns' chart stacks, left to right.
    const QList<QSplitter*>& columnStacks() const { return m_stacks; }
    // nullptr on one-column pages.
    QSplitter* columnSplitter() const { return m_columnSplitter; }
    QSplitter* innerSplitter() const { return m_innerSplitter; }

    // Puts the column splitters back to their default positions; the splitters between
    // the charts of a column keep theirs.
    void defaultVerticalPosition();

private:
    QSplitter* buildColumn(const QList<ChartCatalog::Chart>& charts);
    void placePending();
    void placeColumn();
    void placeInner();

    ChartCatalog::Page m_definition;
    QList<TimeSeriesChart*> m_charts;
    QStringList m_fields;
    QList<QSplitter*> m_stacks;
    QSplitter* m_columnSplitter = nullptr;
    QSplitter* m_innerSplitter = nullptr;
    bool m_columnPending = false;
    bool m_innerPending = false;
};
