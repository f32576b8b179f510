#include "views/chartpage.h"

#include "views/timeserieschart.h"

#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QSplitter* columnsSplitter(const QString& name, QWidget* parent)
{
    auto* s = new QSplitter(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setChildrenCollapsible(false);
    s->setHandleWidth(5);
    return s;
}

// A position counts from the splitter's left edge: the first pane keeps its width when
// the window grows, the rest takes the difference.
void placeSplitter(QSplitter* splitter, int position)
{
    const int available = std::max(0, splitter->width() - splitter->handleWidth());
    splitter->setSizes({position, std::max(1, available - position)});
}

} // namespace

ChartPage::ChartPage(const ChartCatalog::Page& definition, QWidget* parent)
    : QWidget(parent)
    , m_definition(definition)
{
    setObjectName(definition.name + QStringLiteral("Charts"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    for (const QList<ChartCatalog::Chart>& column : definition.columns)
        m_stacks.append(buildColumn(column));
    const QList<QSplitter*>& columns = m_stacks;

    if (columns.size() == 1) {
        layout->addWidget(columns.first());
    } else {
        m_columnSplitter = columnsSplitter(definition.splitter, this);
        m_columnSplitter->addWidget(columns.first());
        if (columns.size() > 2) {
            m_innerSplitter = columnsSplitter(definition.innerSplitter, m_columnSplitter);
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
    for (const ChartCatalog::Chart& c : charts) {
        auto* chart = new TimeSeriesChart(stack);
        chart->setObjectName(c.name);
        chart->setChartTitle(c.title);
        chart->setLook(look);
        stack->addWidget(chart);
        m_charts.append(chart);
    }
    return stack;
}

TimeSeriesChart* ChartPage::chart(const QString& name) const
{
    return findChild<TimeSeriesChart*>(name);
}

void ChartPage::defaultVerticalPosition()
{
    if (m_columnSplitter)
        placeSplitter(m_columnSplitter, m_definition.splitterPosition);
    if (m_innerSplitter)
        placeSplitter(m_innerSplitter, m_definition.innerSplitterPosition);
}
