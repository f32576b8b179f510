#pragma once

#include <QChartView>
#include <QColor>
#include <QList>
#include <QPointF>

class QAreaSeries;
class QLineSeries;
class QDateTimeAxis;
class QValueAxis;
class QGraphicsSimpleTextItem;

// One live chart: a single filled area over time, a bold left-aligned title, no
// legend and no markers. Points come in ready to draw (x in ms since the epoch,
// already reduced to a couple per pixel); a missing value is simply a missing point,
// so the area joins its neighbours.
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
    // The plot area's width in pixels: what a refresh reduces the points to.
    int plotWidth() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeTitle();

    // The points handed in, a minimum and a maximum per pixel column. The fill draws the
    // highest of each column: a dip inside one column would hide under its own fill.
    QList<QPointF> m_points;
    QLineSeries* m_upper; // the fill's upper edge
    QAreaSeries* m_area;
    QDateTimeAxis* m_x;
    QValueAxis* m_y;
    QGraphicsSimpleTextItem* m_title;
    Look m_look;
};
