#include "views/database/analysispage.h"

namespace AnalysisPages {

namespace {

struct Names {
    AnalysisPage page;
    const char* pageName;
    const char* gridName;
};

constexpr Names PageNames[] = {
    {AnalysisPage::Databases, "tbDBDetail", "dbGrid"},
    {AnalysisPage::Tables, "tbTables", "GridTable"},
    {AnalysisPage::IndexUsage, "tbIndexUsage", "GridIndexUsage"},
    {AnalysisPage::MissingIndex, "tbMissingIndex", "GridIndexMissing"},
    {AnalysisPage::Fragmentation, "tbFragmentation", "GridIndexFragmentation"},
    {AnalysisPage::IndexInternals, "tbIndexDetail", "GridIndexAction"},
    {AnalysisPage::TopProcedures, "tbExpensive", "ExpensiveSPGrid"},
    {AnalysisPage::TopStatements, "tbStmt", "QueryPressureGrid"},
};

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

QString pageName(AnalysisPage page)
{
    return QString::fromLatin1(namesOf(page).pageName);
}

bool fromPageName(const QString& name, AnalysisPage* page)
{
    for (const Names& n : PageNames) {
        if (name == QLatin1String(n.pageName)) {
            *page = n.page;
            return true;
        }
    }
    return false;
}

QString gridName(AnalysisPage page)
{
    return QString::fromLatin1(namesOf(page).gridName);
}

bool runsOnMonitoringConnection(AnalysisPage page)
{
    return page == AnalysisPage::Databases || page == AnalysisPage::TopProcedures ||
           page == AnalysisPage::TopStatements;
}

} // namespace AnalysisPages
