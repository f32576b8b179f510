#include "views/waitdetailpage.h"

#include "views/bandedgrid.h"
#include "views/groupedgridmodel.h"
#include "views/waitbarchart.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kChartHeight = 217;

// The column's width, or wider when its caption would be cut in this font.
int fittedWidth(const QHeaderView* header, const GridColumn& column)
{
    const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 8;
    return std::max(column.width, header->fontMetrics().horizontalAdvance(column.caption) + margin);
}

} // namespace

QList<GridColumn> WaitDetailPage::summaryColumns()
{
    return {{"Wait Category", "Wait Category", "", 210},
            {"Wait Time (ms/sec)", "Wait Time (ms/sec)", "###,##0", 127},
            {"Recent Wait Time (ms/sec)", "Recent Wait Time (ms/sec)", "###,##0", 139},
            {"Average Waiter Count", "Average Waiter Count", "###,##0.0", 135},
            {"Cumulative Wait Time", "Cumulative Wait (sec)", "###,##0", 123},
            {"Avg Waiting Task", "Avg Waiting Task", "###,##0", 115}};
}

QList<GridColumn> WaitDetailPage::detailColumns()
{
    return {{"Wait Category", "Wait Category", "", 109},
            {"Wait Type", "Wait Type", "", 191},
            {"Wait Time (ms/sec)", "Wait Time (ms/sec)", "###,##0", 124},
            {"Recent Wait Time (ms/sec)", "Recent Wait Time (ms/sec)", "###,##0", 135},
            {"Average Waiter Count", "Average Waiter Count", "###,##0.0", 117},
            {"Cumulative Wait Time", "Cumulative Wait (sec)", "###,##0", 115},
            {"Avg Waiting Task", "Avg Waiting Task", "###,##0", 110}};
}

WaitDetailPage::WaitDetailPage(QWidget* parent)
    : QWidget(parent)
    , m_split(new QSplitter(Qt::Vertical, this))
    , m_chart(new WaitBarChart)
    , m_pages(new QTabWidget)
    , m_summaryModel(new GridModel(this))
    , m_summaryGrid(new BandedGrid)
    , m_detailModel(new GroupedGridModel(this))
    , m_detailGrid(new QTreeView)
    , m_groupBy(new QComboBox)
{
    setObjectName(QStringLiteral("tbWaitStatsContent"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_split);

    m_chart->setObjectName(QStringLiteral("DBChart1"));
    m_chart->setMinimumHeight(120);
    m_split->addWidget(m_chart);
    m_split->addWidget(m_pages);
    m_split->setChildrenCollapsible(false);
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({kChartHeight, 400});

    m_pages->setObjectName(QStringLiteral("cxPageControlWait"));
    m_pages->setDocumentMode(true);

    auto* summaryPage = new QWidget;
    summaryPage->setObjectName(QStringLiteral("tbWaitStatsSummary"));
    auto* summaryLayout = new QVBoxLayout(summaryPage);
    summaryLayout->setContentsMargins(0, 0, 0, 0);
    summaryLayout->addWidget(m_summaryGrid);
    m_summaryGrid->setObjectName(QStringLiteral("cxGridWaitCat"));
    m_summaryModel->setColumns(summaryColumns());
    m_summaryGrid->setModel(m_summaryModel);
    QList<int> widths;
    for (const GridColumn& c : summaryColumns())
        widths.append(fittedWidth(m_summaryGrid->view()->horizontalHeader(), c));
    m_summaryGrid->setColumnWidths(widths);
    m_pages->addTab(summaryPage, QStringLiteral("Wait Stats Summary"));

    auto* detailPage = new QWidget;
    detailPage->setObjectName(QStringLiteral("tbWaitStatsDetail"));
    auto* detailLayout = new QVBoxLayout(detailPage);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    // The group-by box: the user picks the column the rows are grouped by.
    auto* groupBar = new QWidget;
    groupBar->setObjectName(QStringLiteral("pnlWaitDetailGroupBy"));
    auto* groupLayout = new QHBoxLayout(groupBar);
    groupLayout->setContentsMargins(6, 4, 6, 4);
    auto* groupLabel = new QLabel(QStringLiteral("Group by:"));
    groupLabel->setBuddy(m_groupBy);
    groupLayout->addWidget(groupLabel);
    groupLayout->addWidget(m_groupBy);
    groupLayout->addStretch(1);
    detailLayout->addWidget(groupBar);
    detailLayout->addWidget(m_detailGrid, 1);

    m_detailModel->setColumns(detailColumns());
    m_detailModel->setGroupColumn(0);
    m_groupBy->setObjectName(QStringLiteral("cbWaitDetailGroupBy"));
    m_groupBy->addItem(QStringLiteral("(none)"), -1);
    for (int i = 0; i < detailColumns().size(); ++i)
        m_groupBy->addItem(detailColumns()[i].caption, i);
    m_groupBy->setCurrentIndex(1);
    connect(m_groupBy, &QComboBox::currentIndexChanged, this,
            [this] { m_detailModel->setGroupColumn(m_groupBy->currentData().toInt()); });

    m_detailGrid->setObjectName(QStringLiteral("cxGridWaitDetail"));
    m_detailGrid->setModel(m_detailModel);
    m_detailGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_detailGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_detailGrid->setAlternatingRowColors(true);
    m_detailGrid->setUniformRowHeights(true);
    m_detailGrid->setAllColumnsShowFocus(true);
    m_detailGrid->header()->setStretchLastSection(false);
    // The first column also holds the tree's indentation; its text keeps the full width.
    for (int i = 0; i < detailColumns().size(); ++i)
        m_detailGrid->setColumnWidth(i, fittedWidth(m_detailGrid->header(), detailColumns()[i]) +
                                            (i == 0 ? m_detailGrid->indentation() : 0));
    connect(m_detailModel, &QAbstractItemModel::modelReset, this, &WaitDetailPage::expandDetail);
    m_pages->addTab(detailPage, QStringLiteral("Wait Stats Detail"));
    m_pages->setCurrentIndex(0);
}

void WaitDetailPage::showSummary(const GridRows& rows)
{
    m_summaryModel->setRows(rows);
    QList<WaitBarChart::Bar> bars;
    for (int r = 0; r < m_summaryModel->rowCount(); ++r)
        bars.append({m_summaryModel->value(r, 0).toString(), m_summaryModel->value(r, 1).toDouble()});
    m_chart->setBars(bars);
}

void WaitDetailPage::showDetail(const GridRows& rows)
{
    m_detailModel->setRows(rows);
}

bool WaitDetailPage::summarySelected() const
{
    return m_pages->currentWidget() && m_pages->currentWidget()->objectName() == u"tbWaitStatsSummary";
}

bool WaitDetailPage::detailSelected() const
{
    return m_pages->currentWidget() && m_pages->currentWidget()->objectName() == u"tbWaitStatsDetail";
}

void WaitDetailPage::expandDetail()
{
    // Group rows span the whole width, so their caption is never cut at the first column.
    for (int r = 0; r < m_detailModel->rowCount(); ++r)
        m_detailGrid->setFirstColumnSpanned(r, {}, m_detailModel->isGroup(m_detailModel->index(r, 0)));
    m_detailGrid->expandAll();
}
