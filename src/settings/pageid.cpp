/*
 * Maps each page enum value to its object name, tab caption and parent page through one constant
 * table. Every lookup scans the table in order. row serves the lookups by page, fromObjectName
 * matches by name, and children filters by parent. The table's order within each parent is the
 * order children returns, so reordering rows reorders the tabs.
 */
#include "settings/pageid.h"

namespace PageIds {

namespace {

// One row per page. Object names are matched as Latin-1 and captions are decoded as UTF-8.
struct PageRow {
    PageId page;
    const char* objectName;
    const char* caption;
    // An empty parent marks a main page.
    std::optional<PageId> parent;
};

// In tab order within each parent.
// clang-format off
constexpr PageRow Pages[] = {
    {PageId::Realtime, "tbRealtime", "Realtime Monitor", std::nullopt},
    {PageId::Sessions, "tbSession", "Session", std::nullopt},
    {PageId::DatabaseUsage, "tbMDatabase", "Database Usage", std::nullopt},
    {PageId::History, "tbHistory", "Performance History", std::nullopt},
    {PageId::InMemory, "tbInMemory", "In-Memory Data", std::nullopt},

    {PageId::Glance, "tbGlance", "At a Glance", PageId::Realtime},
    {PageId::IoAndMemory, "tbIO", "I/O and Memory", PageId::Realtime},
    {PageId::PageAndLock, "tbDB", "Page and Lock", PageId::Realtime},
    {PageId::CacheHit, "tbCache", "Cache Hit and others", PageId::Realtime},
    {PageId::Tempdb, "tbtempdb", "tempdb and others", PageId::Realtime},
    {PageId::Parameterization, "tbParam", "Parameterization", PageId::Realtime},
    {PageId::Mirroring, "tbMirror", "Database Mirroring", PageId::Realtime},
    {PageId::AlwaysOn, "tbAlways", "AlwaysOn", PageId::Realtime},
    {PageId::WaitGraph, "tbWaitGraph", "Wait (ms/sec)", PageId::Realtime},
    {PageId::WaitDetail, "tbWaitStats", "Wait Detail", PageId::Realtime},

    {PageId::ActiveSessions, "tbActiveSession", "Active Sessions", PageId::Sessions},
    {PageId::Blocking, "tbBlocking", "SQL Blocking", PageId::Sessions},
    {PageId::AllSessions, "tbAllSession", "All Sessions", PageId::Sessions},
    {PageId::Deadlocks, "tbDeadlocks", "Deadlocks", PageId::Sessions},

    {PageId::Databases, "tbDBDetail", "Databases (2K5+)", PageId::DatabaseUsage},
    {PageId::Tables, "tbTables", "Tables (2K5+)", PageId::DatabaseUsage},
    {PageId::IndexUsage, "tbIndexUsage", "Index usage (2K8+)", PageId::DatabaseUsage},
    {PageId::MissingIndex, "tbMissingIndex", "Missing index (2K5+)", PageId::DatabaseUsage},
    {PageId::Fragmentation, "tbFragmentation", "Fragmentation (2K5+)", PageId::DatabaseUsage},
    {PageId::IndexInternals, "tbIndexDetail", "Index internal (2K8+)", PageId::DatabaseUsage},
    {PageId::TopProcedures, "tbExpensive", "Top SPROC (2K5+)", PageId::DatabaseUsage},
    {PageId::TopStatements, "tbStmt", "Top SQL statement (2K8+)", PageId::DatabaseUsage},

    {PageId::DailyHistory, "cxTabSheet11", "Daily", PageId::History},
    {PageId::SummaryHistory, "cxTabSheet12", "Summary", PageId::History},
};
// clang-format on

const PageRow& row(PageId page)
{
    // A linear scan, which is enough for a table of this size.
    for (const PageRow& r : Pages)
        if (r.page == page)
            return r;
    // Every enum value is expected to have a row. The return after Q_UNREACHABLE exists only so
    // the function compiles.
    Q_UNREACHABLE();
    return Pages[0];
}

} // namespace

QString objectName(PageId page)
{
    return QString::fromLatin1(row(page).objectName);
}

QString caption(PageId page)
{
    return QString::fromUtf8(row(page).caption);
}

std::optional<PageId> parent(PageId page)
{
    return row(page).parent;
}

QList<PageId> children(std::optional<PageId> parent)
{
    QList<PageId> out;
    // Two empty optionals compare equal, so children(std::nullopt) returns the five main pages.
    // children(PageId::Sessions) gives ActiveSessions, Blocking, AllSessions and Deadlocks, in
    // that order.
    for (const PageRow& r : Pages)
        if (r.parent == parent)
            out.append(r.page);
    return out;
}

std::optional<PageId> fromObjectName(QStringView name)
{
    // The match is exact and case-sensitive: "tbGlance" gives Glance, while "tbglance" gives
    // nullopt.
    for (const PageRow& r : Pages)
        if (name == QLatin1String(r.objectName))
            return r.page;
    return std::nullopt;
}

} // namespace PageIds
