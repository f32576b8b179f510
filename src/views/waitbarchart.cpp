#include "views/waitbarchart.h"

#include "views/displayformat.h"
#include "views/niceaxis.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QGraphicsTextItem>
#include <QPainter>
#include <QRegularExpression>
#include <QStackedBarSeries>
#include <QTextDocument>
#include <QTextOption>
#include <QValueAxis>

#include <algorithm>
#include <array>

namespace {

constexpr std::array<QRgb, 16> Palette{{
    0x2f74d0,
    0xdd7a26,
    0x2e9e5b,
    0xd24d43,
    0x6a55c9,
    0x0b939b,
    0xc4457c,
    0x9a6b2f,
    0x5b8c2a,
    0x1f8fc4,
    0xb8860b,
    0x7d5ba6,
    0x3f6f8f,
    0xe06c9f,
    0x4c9f8f,
    0x8c8c8c,
}};

// A bar's mark on a patch of the chart's background, so that the grid lines behind it
// do not run through its text.
class MarkItem final : public QGraphicsTextItem {
public:
    using QGraphicsTextItem::QGraphicsTextItem;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override
    {
        const QRectF box = boundingRect();
        const qreal text = std::min(box.width(), document()->idealWidth());
        painter->fillRect(
            QRectF(box.left() + (box.width() - text) / 2 - 2, box.top(), text + 4, box.height()), Qt::white);
        QGraphicsTextItem::paint(painter, option, widget);
    }
};

} // namespace

WaitBarChart::WaitBarChart(QWidget* parent)
    : QChartView(parent)
    , m_series(new QStackedBarSeries)
    , m_x(new QBarCategoryAxis)
    , m_y(new QValueAxis)
{
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 6, 8, 4));
    chart->setBackgroundRoundness(0);
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->addSeries(m_series);
    m_series->setBarWidth(0.7);
    chart->addAxis(m_x, Qt::AlignBottom);
    chart->addAxis(m_y, Qt::AlignLeft);
    m_series->attachAxis(m_x);
    m_series->attachAxis(m_y);
    // The marks name the bars; category labels under them would only overlap.
    m_x->setLabelsVisible(false);
    m_x->setGridLineVisible(false);
    m_x->setLinePenColor(QColor(0xc8, 0xc8, 0xc8));
    m_y->setLabelFormat(QStringLiteral("%.0f"));
    m_y->setTickCount(4);
    m_y->setTruncateLabels(false);
    m_y->setGridLineColor(QColor(0xe6, 0xe6, 0xe6));
    m_y->setLinePenColor(QColor(0xc8, 0xc8, 0xc8));
    m_y->setLabelsBrush(QColor(0x40, 0x40, 0x40));
    QFont lf = m_y->labelsFont();
    lf.setPointSizeF(font().pointSizeF() * 0.9);
    m_y->setLabelsFont(lf);
    chart->setLocale(QLocale());
    chart->setLocalizeNumbers(true);
    setChart(chart);
    setRenderHint(QPainter::Antialiasing, true);
    connect(chart, &QChart::plotAreaChanged, this, &WaitBarChart::placeMarks);
    setBars({});
}

QColor WaitBarChart::barColour(int bar)
{
    return QColor(Palette[size_t(bar) % Palette.size()]);
}

QString WaitBarChart::markText(int bar) const
{
    if (bar < 0 || bar >= m_bars.size())
        return {};
    const Bar& b = m_bars[bar];
    return b.label + QLatin1Char('\n') + DisplayFormat::format(b.value, QStringLiteral("###,##0"));
}

void WaitBarChart::setBars(const QList<Bar>& bars)
{
    m_bars = bars;
    m_series->clear();
    qDeleteAll(m_marks);
    m_marks.clear();

    QStringList labels;
    double top = 0;
    for (int i = 0; i < bars.size(); ++i) {
        // Categories must be unique for the axis; the mark carries the real label.
        labels.append(QString::number(i));
        // One set per bar, holding a value only in its own category: each bar its own colour.
        auto* set = new QBarSet(bars[i].label);
        for (int j = 0; j < bars.size(); ++j)
            set->append(j == i ? std::max(0.0, bars[i].value) : 0.0);
        set->setColor(barColour(i));
        set->setBorderColor(barColour(i).darker(115));
        m_series->append(set);
        top = std::max(top, bars[i].value);
    }
    m_x->setCategories(labels.isEmpty() ? QStringList{QString()} : labels);

    // Room above the highest bar for its mark.
    const NiceAxis axis = NiceAxis::fit(0, top <= 0 ? 10 : top * 1.5, 5);
    m_y->setRange(axis.min, axis.max);
    m_y->setTickCount(axis.tickCount);
    m_y->setLabelFormat(QStringLiteral("%.%1f").arg(axis.decimals));

    QFont markFont = font();
    markFont.setPointSizeF(font().pointSizeF() * 0.8);
    for (int i = 0; i < bars.size(); ++i) {
        auto* mark = new MarkItem(chart());
        mark->setZValue(100);
        mark->setFont(markFont);
        mark->setDefaultTextColor(QColor(0x30, 0x30, 0x30));
        QTextOption centred(Qt::AlignHCenter);
        centred.setWrapMode(QTextOption::WordWrap);
        mark->document()->setDefaultTextOption(centred);
        mark->document()->setDocumentMargin(0);
        // The label wraps within the bar's slot; the value stays on a line of its own.
        // "I/O" stays whole: a word joiner after the slash removes that break opportunity.
        mark->setPlainText(markText(i).replace(QLatin1Char('/'), QStringLiteral("/\u2060")));
        m_marks.append(mark);
    }
    placeMarks();
}

QList<QRectF> WaitBarChart::markRects() const
{
    QList<QRectF> out;
    for (const QGraphicsTextItem* mark : m_marks)
        out.append(mark->sceneBoundingRect());
    return out;
}

void WaitBarChart::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    placeMarks();
}

// Each mark over its bar, within the bar's slot: across, wrapping between words, when
// every word fits a slot; otherwise turned upright, one line for the label and one for the
// value, so that no word is cut however narrow the slots are.
void WaitBarChart::placeMarks()
{
    const QRectF plot = chart()->plotArea();
    if (m_marks.isEmpty() || plot.width() <= 0)
        return;
    const double slot = plot.width() / double(m_marks.size());
    const QFontMetricsF metrics(m_marks.first()->font());
    double widestWord = 0;
    for (int i = 0; i < m_marks.size(); ++i)
        for (const QString& word : markText(i).split(QRegularExpression(QStringLiteral("\\s+"))))
            widestWord = std::max(widestWord, metrics.horizontalAdvance(word));
    m_upright = widestWord > slot - 2;
    for (int i = 0; i < m_marks.size(); ++i) {
        QGraphicsTextItem* mark = m_marks[i];
        const QPointF top = chart()->mapToPosition(QPointF(i, std::max(0.0, m_bars[i].value)), m_series);
        const double centre = plot.left() + slot * (i + 0.5);
        if (!m_upright) {
            mark->setRotation(0);
            mark->setTextWidth(std::max(20.0, slot - 2));
            const QRectF box = mark->boundingRect();
            mark->setPos(centre - box.width() / 2, std::max(plot.top(), top.y() - box.height() - 1));
            continue;
        }
        // Turned a quarter anticlockwise about its top left corner, the text runs upwards
        // from its position: its height lies across the slot, its width up the chart.
        mark->setTextWidth(-1);
        mark->setRotation(-90);
        const QRectF box = mark->boundingRect();
        mark->setPos(centre - box.height() / 2, std::max(plot.top() + box.width(), top.y() - 2));
    }
}
