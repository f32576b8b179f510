#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// Every page of the main window. The object names (what tests, the --page option and
// the saved layout meet) and the tab captions come from one table in pageid.cpp.
enum class PageId {
    // The five main pages.
    Realtime,
    Sessions,
    DatabaseUsage,
    History,
    InMemory,
    // "Realtime Monitor": eight chart pages and the two wait pages.
    Glance,
    IoAndMemory,
    PageAndLock,
    CacheHit,
    Tempdb,
    Parameterization,
    Mirroring,
    AlwaysOn,
    WaitGraph,
    WaitDetail,
    // "Session".
    ActiveSessions,
    Blocking,
    AllSessions,
    Deadlocks,
    // "Database Usage".
    Databases,
    Tables,
    IndexUsage,
    MissingIndex,
    Fragmentation,
    IndexInternals,
    TopProcedures,
    TopStatements,
    // "Performance History".
    DailyHistory,
    SummaryHistory,
};

namespace PageIds {

// The page's object name, e.g. "tbGlance".
QString objectName(PageId page);
// The page's tab caption, e.g. "At a Glance".
QString caption(PageId page);
// The page that holds it; nullopt for a main page.
std::optional<PageId> parent(PageId page);
// The pages a page holds, in tab order; the main pages for nullopt.
QList<PageId> children(std::optional<PageId> parent);
// The page of such an object name.
std::optional<PageId> fromObjectName(QStringView name);

} // namespace PageIds
