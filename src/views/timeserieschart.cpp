#include "views/timeserieschart.h"

#include "views/niceaxis.h"

#include <QAreaSeries>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

TimeSeriesChart::TimeSeriesChart(QWidget* parent)
    : QChartView(parent)
    , m_upper(new QLineSeries)
    , m_area(nullptr)
    , m_x(new QDateTimeAxis)
    , m_y(new QValueAxis)
    , m_title(nullptr)
{
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 22, 8, 2));
    chart->setBackgroundRoundness(0);
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    m_area = new QAreaSeries(m_upper);
    chart->addSeries(m_area);
    m_x->setFormat(QStringLiteral("hh:mm"));
    m_x->setTickCount(6);
    m_y->setLabelFormat(QStringLiteral("%.0f"));
    m_y->setTickCount(4);
    chart->addAxis(m_x, Qt::AlignBottom);
    chart->addAxis(m_y, Qt::AlignLeft);
    m_area->attachAxis(m_x);
    m_area->attachAxis(m_y);
    setChart(chart);
    // Plain one-pixel lines: antialiasing costs a third of a page's repaint.
    setRenderHint(QPainter::Antialiasing, false);
    // Axis labels with the locale's group separator: 40,000 rather than 40000.
    chart->setLocale(QLocale());
    chart->setLocalizeNumbers(true);
    setMinimumHeight(90);

    m_title = new QGraphicsSimpleTextItem(chart);
    QFont f = font();
    f.setBold(true);
    m_title->setFont(f);
    setLook(m_look);
    setPoints({});
}

void TimeSeriesChart::setLook(const Look& look)
{
    m_look = look;
    QChart* c = chart();
    c->setBackgroundBrush(look.background);
    c->setPlotAreaBackgroundVisible(false);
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
    m_title->setBrush(look.title);
    for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(m_x), static_cast<QAbstractAxis*>(m_y)}) {
        axis->setLabelsBrush(look.labels);
        axis->setGridLineColor(look.grid);
        axis->setLinePenColor(look.grid);
        QFont lf = axis->labelsFont();
        lf.setPointSizeF(font().pointSizeF() * 0.9);
        axis->setLabelsFont(lf);
    }
}

void TimeSeriesChart::setChartTitle(const QString& title)
{
    m_title->setText(title);
    placeTitle();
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
    const qint64 span = xMax - xMin;

    // The fill's edge: per pixel column the highest point (points come in time order).
    QList<QPointF> edge;
    edge.reserve(points.size());
    const double scale = double(plotWidth()) / double(span);
    qint64 column = 0;
    for (const QPointF& p : points) {
        const qint64 c = qint64(std::floor((p.x() - double(xMin)) * scale));
        if (!edge.isEmpty() && c == column) {
            if (p.y() > edge.last().y())
                edge.last() = p;
            continue;
        }
        edge.append(p);
        column = c;
    }

    double top = 0;
    double bottom = 0;
    for (const QPointF& p : points) {
        top = std::max(top, p.y());
        bottom = std::min(bottom, p.y());
    }
    // Round labels (0, 250, 500) rather than thirds of the data's range, as many as fit.
    const int plotHeight =
        chart()->plotArea().height() > 0 ? int(chart()->plotArea().height()) : height() - 40;
    const NiceAxis axis = NiceAxis::fit(bottom, top, std::clamp(plotHeight / 18, 3, 6));

    // Every axis change re-maps every point of the series: the old points are dropped
    // first and each setting is touched only when it changes.
    m_upper->clear();
    const QString xFormat = span > 2LL * 24 * 3600 * 1000 ? QStringLiteral("dd MMM")
                            : span <= 5LL * 60 * 1000     ? QStringLiteral("hh:mm:ss")
                                                          : QStringLiteral("hh:mm");
    if (m_x->format() != xFormat)
        m_x->setFormat(xFormat);
    m_x->setRange(QDateTime::fromMSecsSinceEpoch(xMin), QDateTime::fromMSecsSinceEpoch(xMax));
    if (m_y->min() != axis.min || m_y->max() != axis.max)
        m_y->setRange(axis.min, axis.max);
    if (m_y->tickCount() != axis.tickCount)
        m_y->setTickCount(axis.tickCount);
    const QString yFormat = QStringLiteral("%.%1f").arg(axis.decimals);
    if (m_y->labelFormat() != yFormat)
        m_y->setLabelFormat(yFormat);
    m_points = points;
    m_upper->replace(edge);
}

int TimeSeriesChart::pointCount() const
{
    return int(m_points.size());
}

QList<QPointF> TimeSeriesChart::points() const
{
    return m_points;
}

int TimeSeriesChart::plotWidth() const
{
    const int w = int(chart()->plotArea().width());
    return w > 0 ? w : std::max(100, width() - 60);
}

void TimeSeriesChart::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    placeTitle();
}

void TimeSeriesChart::placeTitle()
{
    m_title->setPos(8, 3);
}
