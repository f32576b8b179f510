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

constexpr int ChartHeight = 217;
constexpr int CellPadding = 14;

// The room a header caption needs beside its text: its margins and the sort arrow, which
// the style sizes by half the header's height (two lines of text).
int headerMargin(const QHeaderView* header)
{
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    return 5 * margin + header->fontMetrics().lineSpacing() + 6;
}

// The column's width, or wider when its caption would be cut in this font.
int fittedWidth(const QHeaderView* header, const GridColumn& column)
{
    return std::max(column.width,
                    header->fontMetrics().horizontalAdvance(column.caption) + headerMargin(header));
}

// The narrowest a caption gets on two lines, broken at one of its blanks.
int twoLineWidth(const QFontMetrics& metrics, const QString& caption)
{
    int best = metrics.horizontalAdvance(caption);
    for (qsizetype i = caption.indexOf(u' '); i > 0; i = caption.indexOf(u' ', i + 1))
        best = std::min(best, std::max(metrics.horizontalAdvance(caption.left(i)),
                                       metrics.horizontalAdvance(caption.mid(i + 1))));
    return best;
}

// A header whose captions wrap onto a second line when their column is narrower than
// they are, and which is as high as its tallest caption needs.
class WrappingHeader final : public QHeaderView {
public:
    explicit WrappingHeader(QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent)
    {
        setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
        setSectionsClickable(true);
        setHighlightSections(false);
    }

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
        const int width = sectionSize(logicalIndex) - headerMargin(this);
        if (!model() || width < 20)
            return size;
        const QString text = model()->headerData(logicalIndex, orientation()).toString();
        const QRect box = fontMetrics().boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text);
        const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
        size.setHeight(std::max(size.height(), box.height() + 2 * margin));
        return size;
    }
};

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
    m_split->setSizes({ChartHeight, 400});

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

    // The wait types as a list, the highest recent wait time first; the user may group
    // them (by category, for one) and sort by any header.
    m_detailModel->setColumns(detailColumns());
    m_groupBy->setObjectName(QStringLiteral("cbWaitDetailGroupBy"));
    m_groupBy->addItem(QStringLiteral("(none)"), -1);
    for (int i = 0; i < detailColumns().size(); ++i)
        m_groupBy->addItem(detailColumns()[i].caption, i);
    m_groupBy->setCurrentIndex(0);
    connect(m_groupBy, &QComboBox::currentIndexChanged, this, [this] {
        m_detailModel->setGroupColumn(m_groupBy->currentData().toInt());
        fitDetailColumns();
    });

    m_detailGrid->setObjectName(QStringLiteral("cxGridWaitDetail"));
    m_detailGrid->setHeader(new WrappingHeader(m_detailGrid));
    m_detailGrid->setModel(m_detailModel);
    m_detailGrid->setSortingEnabled(true);
    m_detailGrid->sortByColumn(3, Qt::DescendingOrder);
    m_detailGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_detailGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_detailGrid->setAlternatingRowColors(true);
    m_detailGrid->setUniformRowHeights(true);
    m_detailGrid->setAllColumnsShowFocus(true);
    m_detailGrid->header()->setStretchLastSection(false);
    connect(m_detailModel, &QAbstractItemModel::modelReset, this, &WaitDetailPage::expandDetail);
    // A column the user sized keeps its width; the others follow their contents.
    connect(m_detailGrid->header(), &QHeaderView::sectionResized, this, [this](int column) {
        if (!m_fittingColumns)
            m_userSizedColumns.insert(column);
    });
    fitDetailColumns();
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
    fitDetailColumns();
}

// Names as wide as the longest one shown; figures as wide as their values or their
// caption on two lines, whichever is wider, so that all seven columns fit the page.
void WaitDetailPage::fitDetailColumns()
{
    QHeaderView* header = m_detailGrid->header();
    const QFontMetrics cells(m_detailGrid->font());
    const QList<GridColumn> columns = detailColumns();
    QList<int> widest(columns.size(), 0);
    for (int r = 0; r < m_detailModel->rowCount(); ++r) {
        const QModelIndex top = m_detailModel->index(r, 0);
        const int children = m_detailModel->rowCount(top);
        for (int k = 0; k < std::max(1, children); ++k) {
            for (int c = 0; c < columns.size(); ++c) {
                const QModelIndex cell =
                    children > 0 ? m_detailModel->index(k, c, top) : m_detailModel->index(r, c);
                widest[c] = std::max(widest[c], cells.horizontalAdvance(cell.data().toString()));
            }
        }
    }
    m_fittingColumns = true;
    for (int c = 0; c < columns.size(); ++c) {
        if (m_userSizedColumns.contains(c))
            continue;
        const bool text = columns[c].format.isEmpty();
        int width = std::max(twoLineWidth(header->fontMetrics(), columns[c].caption) + headerMargin(header),
                             widest[c] + CellPadding);
        // Names have room for a typical one before any arrives.
        if (text)
            width = std::max(width, columns[c].width);
        // The first column also holds the tree's indentation.
        if (c == 0)
            width += m_detailGrid->indentation();
        m_detailGrid->setColumnWidth(c, width);
    }
    m_fittingColumns = false;
    header->headerDataChanged(Qt::Horizontal, 0, int(columns.size()) - 1);
    m_detailGrid->doItemsLayout();
}

bool WaitDetailPage::summarySelected() const
{
    return m_pages->currentIndex() == 0;
}

bool WaitDetailPage::detailSelected() const
{
    return m_pages->currentIndex() == 1;
}

void WaitDetailPage::expandDetail()
{
    // Group rows span the whole width, so their caption is never cut at the first column.
    for (int r = 0; r < m_detailModel->rowCount(); ++r)
        m_detailGrid->setFirstColumnSpanned(r, {}, m_detailModel->isGroup(m_detailModel->index(r, 0)));
    m_detailGrid->expandAll();
}
