#pragma once

#include "settings/pageid.h"

#include <QList>
#include <QString>

#include <optional>

// The eight analysis pages of "Database Usage", in their tab order.
enum class AnalysisPage {
    Databases,      // every database: files, sizes, backups, options
    Tables,         // the tables of the chosen database
    IndexUsage,     // how each index is read and written
    MissingIndex,   // indexes the optimiser asked for
    Fragmentation,  // fragmentation per index partition, with an action
    IndexInternals, // buffer use, locks, latches and splits per index partition
    TopProcedures,  // the costliest procedures of the plan cache
    TopStatements,  // the costliest statements since the previous run
};

namespace AnalysisPages {

QList<AnalysisPage> all();
// The main window's page that shows it, and the analysis page a main window page shows.
PageId pageId(AnalysisPage page);
std::optional<AnalysisPage> fromPageId(PageId id);
// The object name of the page's grid ("GridTable").
QString gridName(AnalysisPage page);
// Pages that read the server as a whole run on the monitoring connection; the others
// read the chosen database on the analysis connection.
bool runsOnMonitoringConnection(AnalysisPage page);

} // namespace AnalysisPages
