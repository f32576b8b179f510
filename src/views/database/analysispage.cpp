/*
 * Maps each AnalysisPage to the main-window PageId that shows it and to its grid's object name,
 * using one table that is searched in both directions. all() returns the pages in table order.
 */
#include "views/database/analysispage.h"

namespace AnalysisPages {

namespace {

struct Names {
    AnalysisPage page;
    PageId pageId;
    const char* gridName;
};

constexpr Names PageNames[] = {
    {AnalysisPage::Databases, PageId::Databases, "dbGrid"},
    {AnalysisPage::Tables, PageId::Tables, "GridTable"},
    {AnalysisPage::IndexUsage, PageId::IndexUsage, "GridIndexUsage"},
    {AnalysisPage::MissingIndex, PageId::MissingIndex, "GridIndexMissing"},
    {AnalysisPage::Fragmentation, PageId::Fragmentation, "GridIndexFragmentation"},
    {AnalysisPage::IndexInternals, PageId::IndexInternals, "GridIndexAction"},
    {AnalysisPage::TopProcedures, PageId::TopProcedures, "ExpensiveSPGrid"},
    {AnalysisPage::TopStatements, PageId::TopStatements, "QueryPressureGrid"},
};

// Linear search. A page missing from the table falls back to the first entry (Databases), so
// pageId() and gridName() always return a value.
const Names& namesOf(AnalysisPage page)
{
    for (const Names& n : PageNames)
        if (n.page == page)
            return n;
    return PageNames[0];
}

} // namespace

QList<AnalysisPage> all()
{
    QList<AnalysisPage> pages;
    for (const Names& n : PageNames)
        pages.append(n.page);
    return pages;
}

PageId pageId(AnalysisPage page)
{
    return namesOf(page).pageId;
}

// Returns nullopt for a PageId that belongs to no analysis page.
std::optional<AnalysisPage> fromPageId(PageId id)
{
    for (const Names& n : PageNames)
        if (n.pageId == id)
            return n.page;
    return std::nullopt;
}

QString gridName(AnalysisPage page)
{
    return QString::fromLatin1(namesOf(page).gridName);
}

// Only Databases, TopProcedures and TopStatements return true.
bool runsOnMonitoringConnection(AnalysisPage page)
{
    return page == AnalysisPage::Databases || page == AnalysisPage::TopProcedures ||
           page == AnalysisPage::TopStatements;
}

} // namespace AnalysisPages
