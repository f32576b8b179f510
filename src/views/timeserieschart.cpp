#include "views/timeserieschart.h"

#include <QAreaSeries>
#include <QDateTime>
#include <QGraphicsLayout>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

constexpr int TitleTop = 3;
constexpr int Edge = 4;         // free space at the chart's edges
constexpr int LabelToPlot = 6;  // value labels' right end to the plot
constexpr int TimeLabelGap = 3; // plot to the time labels' top
constexpr int MarkerSize = 7;

} // namespace

TimeSeriesChart::TimeSeriesChart(QWidget* parent)
    : QChartView(parent)
    , m_upper(new QLineSeries)
    , m_area(nullptr)
    , m_marks(new QScatterSeries)
    , m_x(new QValueAxis)
    , m_y(new QValueAxis)
    , m_title(nullptr)
{
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundRoundness(0);
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    m_area = new QAreaSeries(m_upper);
    chart->addSeries(m_area);
    m_marks->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    m_marks->setMarkerSize(MarkerSize);
    chart->addSeries(m_marks);
    // Grid lines from the axes, labels from the chart: the axes would hide or cut labels
    // near the plot's edges.
    m_x->setTickType(QValueAxis::TicksDynamic);
    m_x->setLabelsVisible(false);
    m_y->setLabelsVisible(false);
    chart->addAxis(m_x, Qt::AlignBottom);
    chart->addAxis(m_y, Qt::AlignLeft);
    for (QAbstractSeries* s :
         {static_cast<QAbstractSeries*>(m_area), static_cast<QAbstractSeries*>(m_marks)}) {
        s->attachAxis(m_x);
        s->attachAxis(m_y);
    }
    setChart(chart);
    // Plain one-pixel lines: antialiasing costs a third of a page's repaint.
    setRenderHint(QPainter::Antialiasing, false);
    // Axis labels with the locale's group separator: 40,000 rather than 40000.
    chart->setLocale(QLocale());
    chart->setLocalizeNumbers(true);
    // Title, two value labels and the time labels still fit.
    setMinimumHeight(60);
    setMinimumWidth(120);

    m_title = new QGraphicsSimpleTextItem(chart);
    QFont f = font();
    f.setBold(true);
    m_title->setFont(f);
    m_title->setPos(8, TitleTop);
    setLook(m_look);
    setPoints({});
}

void TimeSeriesChart::setLook(const Look& look)
{
    m_look = look;
    QChart* c = chart();
    // The view paints the background: a chart whose plot area is set from outside no longer
    // resizes its own background with the widget.
    c->setBackgroundVisible(false);
    c->setPlotAreaBackgroundVisible(false);
    setBackgroundBrush(look.background);
    // Fading towards the axis keeps eleven charts on a page from looking like blocks.
    QLinearGradient fill(0, 0, 0, 1);
    fill.setCoordinateMode(QGradient::ObjectBoundingMode);
    QColor strong = look.area;
    strong.setAlpha(150);
    QColor faint = look.area;
    faint.setAlpha(35);
    fill.setColorAt(0, strong);
    fill.setColorAt(1, faint);
    m_area->setBrush(fill);
    // A one-pixel pen: wider ones go through the stroker and cost several times more to paint.
    m_area->setPen(QPen(look.area.darker(110), 1));
    m_marks->setColor(look.area.darker(115));
    m_marks->setBorderColor(look.background);
    m_title->setBrush(look.title);
    for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(m_x), static_cast<QAbstractAxis*>(m_y)}) {
        axis->setLabelsBrush(look.labels);
        axis->setGridLineColor(look.grid);
        axis->setLinePenColor(look.grid);
        QFont lf = axis->labelsFont();
        lf.setPointSizeF(font().pointSizeF() * 0.9);
        axis->setLabelsFont(lf);
    }
    for (QGraphicsSimpleTextItem* label : m_valueLabels + m_timeLabels)
        label->setBrush(look.labels);
    fitValueAxis();
    layOut();
    redrawSeries();
}

void TimeSeriesChart::setChartTitle(const QString& title)
{
    m_title->setText(title);
    // The title is never cut: the chart is at least as wide.
    setMinimumWidth(std::max(120, QFontMetrics(m_title->font()).horizontalAdvance(title) + 16));
}

QString TimeSeriesChart::chartTitle() const
{
    return m_title->text();
}

void TimeSeriesChart::setPoints(const QList<QPointF>& points, qint64 xMin, qint64 xMax)
{
    if (xMin == xMax && !points.isEmpty()) {
        xMin = qint64(points.first().x());
        xMax = qint64(points.last().x());
    }
    if (xMin == xMax) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        xMin = now - 600000;
        xMax = now;
    }
    m_xMin = xMin;
    m_xMax = xMax;
    m_points = points;
    m_low = 0;
    m_high = 0;
    for (const QPointF& p : points) {
        m_high = std::max(m_high, p.y());
        m_low = std::min(m_low, p.y());
    }
    fitValueAxis();
    layOut();
    redrawSeries();
}

int TimeSeriesChart::pointCount() const
{
    return int(m_points.size());
}

QList<QPointF> TimeSeriesChart::points() const
{
    return m_points;
}

QList<QPointF> TimeSeriesChart::markedPoints() const
{
    return m_marks->points();
}

int TimeSeriesChart::plotWidth() const
{
    return std::max(1, int(m_plot.width()));
}

QRectF TimeSeriesChart::plotRect() const
{
    return m_plot;
}

int TimeSeriesChart::neededPlotLeft() const
{
    return m_neededLeft;
}

void TimeSeriesChart::setPlotLeft(int pixels)
{
    if (pixels == m_plotLeft)
        return;
    m_plotLeft = pixels;
    layOut();
    redrawSeries();
}

QStringList TimeSeriesChart::valueLabels() const
{
    return m_value.labels(chart()->locale());
}

int TimeSeriesChart::labelHeight() const
{
    return QFontMetrics(m_y->labelsFont()).height();
}

int TimeSeriesChart::labelWidth(const QString& text) const
{
    return QFontMetrics(m_y->labelsFont()).horizontalAdvance(text);
}

int TimeSeriesChart::titleBottom() const
{
    return TitleTop + QFontMetrics(m_title->font()).height();
}

void TimeSeriesChart::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    fitValueAxis();
    layOut();
    redrawSeries();
}

// The value labels: as many round steps as the plot's height holds. They decide how much
// room the plot leaves at its left.
void TimeSeriesChart::fitValueAxis()
{
    const int lh = labelHeight();
    const int top = titleBottom() + lh / 2 + 2;
    const int bottom = TimeLabelGap + lh + TimeLabelGap;
    // A little room beyond the highest (and lowest) value: a peak, and the marker on it,
    // never sits on the plot's edge.
    const double margin = (m_high - m_low) * 0.03;
    m_value =
        NiceAxis::fitHeight(m_low < 0 ? m_low - margin : m_low, m_high + margin, height() - top - bottom, lh);
    if (m_y->min() != m_value.min || m_y->max() != m_value.max)
        m_y->setRange(m_value.min, m_value.max);
    if (m_y->tickCount() != m_value.tickCount)
        m_y->setTickCount(m_value.tickCount);

    int widest = 0;
    for (const QString& label : valueLabels())
        widest = std::max(widest, labelWidth(label));
    const int needed = Edge + widest + LabelToPlot;
    if (needed != m_neededLeft) {
        m_neededLeft = needed;
        Q_EMIT neededPlotLeftChanged();
    }
}

// The plot area from the chart's size, then the time labels for its width. The last
// label may reach half its width past the plot, so the right margin follows the labels;
// a second pass settles it when the labels' format changed.
void TimeSeriesChart::layOut()
{
    const int lh = labelHeight();
    const int top = titleBottom() + lh / 2 + 2;
    const int bottom = TimeLabelGap + lh + TimeLabelGap;
    const int left = std::max(m_plotLeft, m_neededLeft);
    const TimeAxis::Measure measure = [this](const QString& s) { return labelWidth(s); };
    auto rightMargin = [&] { return std::max(2 * Edge, m_time.widestLabel(measure) / 2 + Edge); };
    int right = rightMargin();
    for (int pass = 0; pass < 2; ++pass) {
        m_plot =
            QRectF(left, top, std::max(10, width() - left - right), std::max(10, height() - top - bottom));
        fitTimeAxis();
        const int settled = rightMargin();
        if (settled == right)
            break;
        right = settled;
    }
    if (chart()->plotArea() != m_plot)
        chart()->setPlotArea(m_plot);
    placeLabels();
}

void TimeSeriesChart::fitTimeAxis()
{
    m_time = TimeAxis::fit(m_xMin, m_xMax, int(m_plot.width()),
                           [this](const QString& s) { return labelWidth(s); });
    // Grid lines on the labelled times; a range without a tick gets none inside it.
    const double anchor = m_time.ticks.isEmpty() ? double(m_xMax) : double(m_time.ticks.first());
    const double interval =
        double(std::max<qint64>(1, m_time.ticks.isEmpty() ? m_xMax - m_xMin + 1 : m_time.step));
    // The axis makes a grid line for every step of its range as soon as either changes: a
    // month's range at the old one-minute step would be forty thousand lines. So a longer
    // step goes in before a wider range, and a shorter one after a narrower range.
    const bool longerStep = interval > m_x->tickInterval();
    if (longerStep)
        m_x->setTickInterval(interval);
    if (m_x->min() != double(m_xMin) || m_x->max() != double(m_xMax))
        m_x->setRange(double(m_xMin), double(m_xMax));
    if (m_x->tickAnchor() != anchor)
        m_x->setTickAnchor(anchor);
    if (!longerStep && m_x->tickInterval() != interval)
        m_x->setTickInterval(interval);
}

QGraphicsSimpleTextItem* TimeSeriesChart::labelItem(QList<QGraphicsSimpleTextItem*>& items, qsizetype i)
{
    while (items.size() <= i) {
        auto* item = new QGraphicsSimpleTextItem(chart());
        item->setFont(m_y->labelsFont());
        item->setBrush(m_look.labels);
        items.append(item);
    }
    return items[i];
}

// Value labels right-aligned left of the plot, centred on their grid lines; time labels
// centred under theirs.
void TimeSeriesChart::placeLabels()
{
    const QStringList values = valueLabels();
    const double span = m_value.max - m_value.min;
    for (qsizetype i = 0; i < values.size(); ++i) {
        QGraphicsSimpleTextItem* item = labelItem(m_valueLabels, i);
        item->setFont(m_y->labelsFont());
        item->setText(values[i]);
        const QRectF box = item->boundingRect();
        const double y = m_plot.bottom() - (m_value.ticks()[i] - m_value.min) / span * m_plot.height();
        item->setPos(std::round(m_plot.left() - LabelToPlot - box.width()), std::round(y - box.height() / 2));
        item->show();
    }
    for (qsizetype i = values.size(); i < m_valueLabels.size(); ++i)
        m_valueLabels[i]->hide();

    const double xSpan = double(std::max<qint64>(1, m_xMax - m_xMin));
    for (qsizetype i = 0; i < m_time.labels.size(); ++i) {
        QGraphicsSimpleTextItem* item = labelItem(m_timeLabels, i);
        item->setFont(m_y->labelsFont());
        item->setText(m_time.labels[i]);
        const QRectF box = item->boundingRect();
        const double x = m_plot.left() + double(m_time.ticks[i] - m_xMin) / xSpan * m_plot.width();
        item->setPos(std::round(x - box.width() / 2), m_plot.bottom() + TimeLabelGap);
        item->show();
    }
    for (qsizetype i = m_time.labels.size(); i < m_timeLabels.size(); ++i)
        m_timeLabels[i]->hide();
}

QList<QRectF> TimeSeriesChart::timeLabelRects() const
{
    QList<QRectF> out;
    for (qsizetype i = 0; i < m_time.labels.size() && i < m_timeLabels.size(); ++i)
        out.append(m_timeLabels[i]->sceneBoundingRect());
    return out;
}

QList<QRectF> TimeSeriesChart::valueLabelRects() const
{
    QList<QRectF> out;
    for (qsizetype i = 0; i < m_value.tickCount && i < m_valueLabels.size(); ++i)
        out.append(m_valueLabels[i]->sceneBoundingRect());
    return out;
}

void TimeSeriesChart::redrawSeries()
{
    // The fill's edge: per pixel column the highest point (points come in time order).
    QList<QPointF> edge;
    edge.reserve(m_points.size());
    const double scale = double(plotWidth()) / double(std::max<qint64>(1, m_xMax - m_xMin));
    qint64 column = 0;
    for (const QPointF& p : m_points) {
        const qint64 c = qint64(std::floor((p.x() - double(m_xMin)) * scale));
        if (!edge.isEmpty() && c == column) {
            if (p.y() > edge.last().y())
                edge.last() = p;
            continue;
        }
        edge.append(p);
        column = c;
    }
    m_upper->replace(edge);

    QList<QPointF> marks;
    if (m_points.size() == 1 || (m_look.markNewest && !m_points.isEmpty()))
        marks.append(m_points.last());
    if (marks != m_marks->points())
        m_marks->replace(marks);
}
