#pragma once

#include "views/niceaxis.h"

#include <QChartView>
#include <QColor>
#include <QList>
#include <QPointF>

class QAreaSeries;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
class QGraphicsSimpleTextItem;

// One live chart: a single filled area over time, a bold left-aligned title, no
// legend. Points come in ready to draw (x in ms since the epoch, already reduced to a
// couple per pixel); a missing value is simply a missing point, so the area joins its
// neighbours. A lone point, and the newest point of a live chart, carry a marker.
//
// The chart lays out its own plot area: the axes' labels are chosen to fit the space
// (round steps, fewer of them when the chart is small) and are never cut, and the plot's
// left edge can be set from outside so that the charts of one column line up.
//
// The area is drawn under the highest point of each pixel column: the same picture as a
// polygon through every point, whose dips within a column hide under the column's own
// fill, but a polygon running up and down in every column costs the rasteriser a hundred
// times more.
class TimeSeriesChart final : public QChartView {
    Q_OBJECT
public:
    struct Look {
        QColor background = Qt::white;
        QColor title = QColor(0x1f, 0x3a, 0x68);
        QColor labels = QColor(0x40, 0x40, 0x40);
        QColor area = QColor(0x3a, 0x7b, 0xd5);
        QColor grid = QColor(0xe0, 0xe0, 0xe0);
        // A live chart marks its newest point; any chart marks a point that stands alone.
        bool markNewest = true;
    };

    explicit TimeSeriesChart(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(TimeSeriesChart)

    void setLook(const Look& look);
    void setChartTitle(const QString& title);
    QString chartTitle() const;

    // Replaces the drawn points; the x axis spans [xMin, xMax] when they differ.
    void setPoints(const QList<QPointF>& points, qint64 xMin = 0, qint64 xMax = 0);
    int pointCount() const;
    // The points drawn, in time order.
    QList<QPointF> points() const;
    // The points that carry a marker.
    QList<QPointF> markedPoints() const;
    // The plot area's width in pixels: what a refresh reduces the points to.
    int plotWidth() const;
    // The plot area in the chart's coordinates.
    QRectF plotRect() const;
    // The time span the x axis covers, ms since the epoch.
    qint64 rangeStart() const { return m_xMin; }
    qint64 rangeEnd() const { return m_xMax; }

    // The space the value labels need left of the plot, in pixels from the chart's edge.
    int neededPlotLeft() const;
    // Where the plot starts; 0 lets the chart use what it needs. A smaller value than it
    // needs is raised to that.
    void setPlotLeft(int pixels);

    // The axes as drawn: their ticks' labels, and where each label sits in the chart.
    QStringList timeLabels() const { return m_time.labels; }
    QStringList valueLabels() const;
    QList<QRectF> timeLabelRects() const;
    QList<QRectF> valueLabelRects() const;
    const TimeAxis& timeAxis() const { return m_time; }
    const NiceAxis& valueAxis() const { return m_value; }

Q_SIGNALS:
    // The value labels now need another width: a column lines its charts up again.
    void neededPlotLeftChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitValueAxis();
    void layOut();
    void fitTimeAxis();
    void redrawSeries();
    void placeLabels();
    QGraphicsSimpleTextItem* labelItem(QList<QGraphicsSimpleTextItem*>& items, qsizetype i);
    int labelHeight() const;
    int labelWidth(const QString& text) const;
    int titleBottom() const;

    // The points handed in, a minimum and a maximum per pixel column. The fill draws the
    // highest of each column: a dip inside one column would hide under its own fill.
    QList<QPointF> m_points;
    qint64 m_xMin = 0;
    qint64 m_xMax = 1;
    double m_low = 0;
    double m_high = 0;
    NiceAxis m_value;
    TimeAxis m_time;
    int m_plotLeft = 0;
    int m_neededLeft = 0;
    QRectF m_plot;
    QLineSeries* m_upper; // the fill's upper edge
    QAreaSeries* m_area;
    QScatterSeries* m_marks;
    QValueAxis* m_x;
    QValueAxis* m_y;
    QGraphicsSimpleTextItem* m_title;
    // The axes' labels are the chart's own: placed where the ticks are, never cut.
    QList<QGraphicsSimpleTextItem*> m_valueLabels;
    QList<QGraphicsSimpleTextItem*> m_timeLabels;
    Look m_look;
};
