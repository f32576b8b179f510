/*
 * Builds the database view's analysis pages and fills them with rows. For each page the
 * constructor makes a GridModel, a GridPresentation over it and a BandedGrid showing that proxy,
 * set up from the page's column layout. It then wraps the grid in the page widget that adds that
 * page's tools, or uses the grid alone. showRows adds the computed fields to a run's rows, hands
 * them to the model and focuses the first data row. A change of the fragmentation page's minimum
 * page count reworks the rows already shown.
 */
#include "views/database/databasepages.h"

#include "views/bandedgrid.h"
#include "views/database/databasecolumns.h"
#include "views/database/databasetoolbar.h"
#include "views/database/gridpresentation.h"
#include "views/database/indexscriptfields.h"
#include "views/database/indexscriptpage.h"
#include "views/database/indexusagepage.h"
#include "views/database/statisticsdate.h"
#include "views/database/topprocedurespage.h"
#include "views/database/topstatementspage.h"

#include <QTableView>

namespace {

// Only these two pages get the statistics date fields in showRows.
bool hasStatisticsDate(AnalysisPage page)
{
    return page == AnalysisPage::IndexUsage || page == AnalysisPage::Fragmentation;
}

// The order matters. Columns go into the model before the proxy takes it as source, and the proxy
// goes in before the grid takes it, so bold column numbers and widths follow the layout's column
// order. The first band is frozen only when the layout has bands.
void applyLayout(BandedGrid* grid, GridModel* model, GridPresentation* presentation,
                 const AnalysisGridLayout& layout)
{
    model->setColumns(layout.grid.columns);
    presentation->setSourceModel(model);
    QSet<int> bold;
    for (const QString& field : layout.boldFields)
        bold.insert(DatabaseColumns::columnOf(layout, field));
    presentation->setBoldColumns(bold);
    grid->setModel(presentation);
    grid->setBands(layout.grid.bands);
    grid->setFirstBandFixed(!layout.grid.bands.isEmpty());
    grid->setFooters(layout.footers);
    grid->setSortingEnabled(true);
    QList<int> widths;
    for (const GridColumn& c : layout.grid.columns)
        widths.append(c.width);
    grid->setColumnWidths(widths);
}

} // namespace

DatabasePages::DatabasePages(QObject* parent)
    : QObject(parent)
    , m_toolbar(new DatabaseToolbar)
{
    for (AnalysisPage page : AnalysisPages::all()) {
        // Pages are indexed by their enum value. Models and proxies get this object as parent;
        // grids and page widgets get none.
        Page& p = m_pages[size_t(page)];
        p.model = new GridModel(this);
        p.presentation = new GridPresentation(this);
        p.grid = new BandedGrid;
        p.grid->setObjectName(AnalysisPages::gridName(page));
        applyLayout(p.grid, p.model, p.presentation, DatabaseColumns::layout(page));
        // Tables and indexes come in groups of their type, each heading with its count.
        if (page == AnalysisPage::Tables || page == AnalysisPage::IndexUsage)
            p.grid->setGroupColumn(
                DatabaseColumns::columnOf(DatabaseColumns::layout(page), QStringLiteral("type_desc")));
        switch (page) {
        case AnalysisPage::IndexUsage:
            m_indexUsage = new IndexUsagePage(p.grid, p.model);
            p.content = m_indexUsage;
            break;
        case AnalysisPage::MissingIndex:
            m_missingIndex = new IndexScriptPage(p.grid, p.model, IndexScriptFields::CreateIndexField, false);
            m_missingIndex->setObjectName(QStringLiteral("MissingIndexPage"));
            connect(m_missingIndex, &IndexScriptPage::statusMessage, this, &DatabasePages::statusMessage);
            p.content = m_missingIndex;
            break;
        case AnalysisPage::Fragmentation:
            m_fragmentation = new IndexScriptPage(p.grid, p.model, IndexScriptFields::AlterIndexField, true);
            m_fragmentation->setObjectName(QStringLiteral("FragmentationPage"));
            connect(m_fragmentation, &IndexScriptPage::statusMessage, this, &DatabasePages::statusMessage);
            // Works on a copy, since rows() returns the model's own rows by const reference. A
            // page with no rows shown is left alone.
            connect(m_fragmentation, &IndexScriptPage::minimumPagesChanged, this, [this](int pages) {
                // The rows on screen take the new minimum without a new run.
                GridRows rows = this->rows(AnalysisPage::Fragmentation);
                if (rows.rows.isEmpty())
                    return;
                IndexScriptFields::applyMinimumPages(rows, pages);
                pageOf(AnalysisPage::Fragmentation).model->setRows(std::move(rows));
            });
            p.content = m_fragmentation;
            break;
        case AnalysisPage::TopProcedures:
            m_topProcedures = new TopProceduresPage(p.grid);
            p.content = m_topProcedures;
            break;
        case AnalysisPage::TopStatements:
            m_topStatements = new TopStatementsPage(p.grid, p.model);
            p.content = m_topStatements;
            break;
        // Pages with no tools of their own use the grid itself as their tab content.
        default:
            p.content = p.grid;
        }
    }
}

DatabasePages::~DatabasePages()
{
    // content is a QPointer, so pages already deleted read as null. Only pages still without a
    // parent are deleted here; those placed in a window belong to it. Models and proxies go with
    // this object as their parent.
    for (Page& p : m_pages)
        if (p.content && !p.content->parent())
            delete p.content;
    if (m_toolbar && !m_toolbar->parent())
        delete m_toolbar;
}

DatabaseToolbar* DatabasePages::toolbar() const
{
    return m_toolbar;
}

QWidget* DatabasePages::content(AnalysisPage page) const
{
    return pageOf(page).content;
}

BandedGrid* DatabasePages::grid(AnalysisPage page) const
{
    return pageOf(page).grid;
}

GridModel* DatabasePages::model(AnalysisPage page) const
{
    return pageOf(page).model;
}

void DatabasePages::showRows(AnalysisPage page, GridRows rows)
{
    // Fields are added before the rows reach the model, so the model gets its full column set in
    // one setRows. The fragmentation page takes the spin box's current minimum, so a new run keeps
    // what the user set.
    if (hasStatisticsDate(page))
        StatisticsDate::addFields(rows);
    if (page == AnalysisPage::MissingIndex)
        IndexScriptFields::addCreateIndexScripts(rows);
    else if (page == AnalysisPage::Fragmentation)
        IndexScriptFields::applyMinimumPages(rows, m_fragmentation->minimumPages());
    else if (page == AnalysisPage::IndexUsage)
        IndexScriptFields::addUsageFlags(rows);
    const Page& p = pageOf(page);
    // Taken before rows is moved into the model.
    const bool any = !rows.rows.isEmpty();
    p.model->setRows(std::move(rows));
    if (any) {
        // The first row of data, below its group's heading when grouped.
        QTableView* view = p.grid->view();
        // Skips view rows that map to no source row, such as group headings, but never goes past
        // the last row. With a heading at view row 0 and data at row 1, first ends as 1.
        int first = 0;
        while (first + 1 < view->model()->rowCount() && p.grid->sourceRow(view->model()->index(first, 0)) < 0)
            ++first;
        view->setCurrentIndex(view->model()->index(first, 0));
    }
}

void DatabasePages::clearRows(AnalysisPage page)
{
    pageOf(page).model->clear();
}

// A reference to the model's rows, so it changes with the next showRows or clearRows.
const GridRows& DatabasePages::rows(AnalysisPage page) const
{
    return pageOf(page).model->rows();
}
