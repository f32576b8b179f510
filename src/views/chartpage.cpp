#include "views/chartpage.h"

#include "views/timeserieschart.h"

#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// A column splitter that says when it has been given a new width, after it has laid
// out its panes for it.
class ColumnSplitter final : public QSplitter {
public:
    ColumnSplitter(QWidget* parent, std::function<void()> resized)
        : QSplitter(Qt::Horizontal, parent)
        , m_resized(std::move(resized))
    {}

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QSplitter::resizeEvent(event);
        m_resized();
    }

private:
    std::function<void()> m_resized;
};

QSplitter* columnsSplitter(const QString& name, QWidget* parent, std::function<void()> resized)
{
    auto* s = new ColumnSplitter(parent, std::move(resized));
    s->setObjectName(name);
    s->setChildrenCollapsible(false);
    s->setHandleWidth(5);
    return s;
}

// A position counts from the splitter's left edge: the first pane keeps its width when
// the window grows, the rest takes the difference. In a page too narrow for the position
// the panes to its right keep the width their charts need.
void placeSplitter(QSplitter* splitter, int position)
{
    const int available = std::max(0, splitter->width() - splitter->handleWidth());
    int rest = 0;
    for (int i = 1; i < splitter->count(); ++i)
        rest += splitter->widget(i)->minimumSizeHint().width() + (i > 1 ? splitter->handleWidth() : 0);
    position = std::max(splitter->widget(0)->minimumSizeHint().width(), std::min(position, available - rest));
    splitter->setSizes({position, std::max(1, available - position)});
}

} // namespace

ChartPage::ChartPage(const ChartCatalog::Page& definition, QWidget* parent)
    : QWidget(parent)
    , m_definition(definition)
{
    setObjectName(PageIds::objectName(definition.id) + QStringLiteral("Charts"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    for (const QList<ChartCatalog::Chart>& column : definition.columns)
        m_stacks.append(buildColumn(column));
    const QList<QSplitter*>& columns = m_stacks;

    if (columns.size() == 1) {
        layout->addWidget(columns.first());
    } else {
        m_columnSplitter = columnsSplitter(definition.splitter, this, [this] { placeColumn(); });
        m_columnSplitter->addWidget(columns.first());
        if (columns.size() > 2) {
            m_innerSplitter =
                columnsSplitter(definition.innerSplitter, m_columnSplitter, [this] { placeInner(); });
            for (qsizetype i = 1; i < columns.size(); ++i)
                m_innerSplitter->addWidget(columns[i]);
            m_innerSplitter->setStretchFactor(0, 0);
            m_innerSplitter->setStretchFactor(1, 1);
            m_columnSplitter->addWidget(m_innerSplitter);
        } else {
            m_columnSplitter->addWidget(columns[1]);
        }
        m_columnSplitter->setStretchFactor(0, 0);
        m_columnSplitter->setStretchFactor(1, 1);
        layout->addWidget(m_columnSplitter);
        connect(m_columnSplitter, &QSplitter::splitterMoved, this, [this] { m_columnPending = false; });
        if (m_innerSplitter)
            connect(m_innerSplitter, &QSplitter::splitterMoved, this, [this] { m_innerPending = false; });
    }

    // Charts were created column by column; keep them in refresh order.
    m_charts.clear();
    m_fields.clear();
    for (const ChartCatalog::Chart& c : ChartCatalog::chartsInRefreshOrder(definition)) {
        m_charts.append(chart(c.name));
        m_fields.append(c.field);
    }
    defaultVerticalPosition();
}

QSplitter* ChartPage::buildColumn(const QList<ChartCatalog::Chart>& charts)
{
    auto* stack = new QSplitter(Qt::Vertical);
    stack->setChildrenCollapsible(false);
    stack->setHandleWidth(3);
    TimeSeriesChart::Look look;
    look.area = m_definition.colour;
    look.title = m_definition.colour.darker(170);
    QList<TimeSeriesChart*> column;
    for (const ChartCatalog::Chart& c : charts) {
        auto* chart = new TimeSeriesChart(stack);
        chart->setObjectName(c.name);
        chart->setChartTitle(c.title);
        chart->setLook(look);
        stack->addWidget(chart);
        m_charts.append(chart);
        column.append(chart);
    }
    // One left edge for the plots of a column, so that one moment lines up down the page:
    // the widest value labels of the column decide it.
    auto alignColumn = [column] {
        int left = 0;
        for (TimeSeriesChart* chart : column)
            left = std::max(left, chart->neededPlotLeft());
        for (TimeSeriesChart* chart : column)
            chart->setPlotLeft(left);
    };
    for (TimeSeriesChart* chart : column)
        connect(chart, &TimeSeriesChart::neededPlotLeftChanged, stack, alignColumn);
    alignColumn();
    return stack;
}

TimeSeriesChart* ChartPage::chart(const QString& name) const
{
    return findChild<TimeSeriesChart*>(name);
}

void ChartPage::defaultVerticalPosition()
{
    // A splitter follows its default position, also as the page is laid out and resized,
    // until the user drags it.
    m_columnPending = m_columnSplitter != nullptr;
    m_innerPending = m_innerSplitter != nullptr;
    placePending();
}

void ChartPage::placePending()
{
    placeColumn();
    placeInner();
}

void ChartPage::placeColumn()
{
    if (m_columnPending && m_columnSplitter->width() > 0)
        placeSplitter(m_columnSplitter, m_definition.splitterPosition);
}

void ChartPage::placeInner()
{
    if (m_innerPending && m_innerSplitter->width() > 0)
        placeSplitter(m_innerSplitter, m_definition.innerSplitterPosition);
}
