#include "timeserieschart.h"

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
    setRenderHint(QPainter::Antialiasing, false);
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
    QColor fill = look.area;
    fill.setAlpha(170);
    m_area->setBrush(fill);
    m_area->setPen(QPen(look.area, 1));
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

QString TimeSeriesChart::chartTitle() const { return m_title->text(); }

void TimeSeriesChart::setPoints(const QList<QPointF>& points, qint64 xMin, qint64 xMax)
{
    m_upper->replace(points);
    if (xMin == xMax && !points.isEmpty()) {
        xMin = qint64(points.first().x());
        xMax = qint64(points.last().x());
    }
    if (xMin == xMax) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        xMin = now - 600000;
        xMax = now;
    }
    m_x->setRange(QDateTime::fromMSecsSinceEpoch(xMin), QDateTime::fromMSecsSinceEpoch(xMax));
    m_x->setFormat(xMax - xMin > 2LL * 24 * 3600 * 1000 ? QStringLiteral("dd MMM") : QStringLiteral("hh:mm"));

    double top = 0;
    double bottom = 0;
    for (const QPointF& p : points) {
        top = std::max(top, p.y());
        bottom = std::min(bottom, p.y());
    }
    // A little headroom, rounded to a readable step.
    if (top <= 0 && bottom >= 0)
        top = 1;
    const double span = top - bottom;
    const double step = std::pow(10.0, std::floor(std::log10(span)));
    top = std::ceil(top * 1.05 / step) * step;
    m_y->setRange(bottom, top);
    m_y->setLabelFormat(top < 10 ? QStringLiteral("%.1f") : QStringLiteral("%.0f"));
}

int TimeSeriesChart::pointCount() const { return int(m_upper->count()); }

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

void TimeSeriesChart::placeTitle() { m_title->setPos(8, 3); }
