#pragma once

#include "views/bandedgrid.h"
#include "views/gridmodel.h"

#include <QList>

// How the session pages' grids show their queries: columns in display order, grouped in
// bands, with captions and formats.
struct GridLayout {
    QList<GridColumn> columns;
    QList<BandedGrid::Band> bands;
};

namespace SessionColumns {

// "Active Sessions": the running requests, with or without their plans.
const GridLayout& activeSessions();
// "All Sessions": every session and task.
const GridLayout& allSessions();
// "SQL Blocking": one row per blocked session.
const GridLayout& blocking();

// Puts the layout on a grid showing the model: columns, bands with the first one fixed,
// widths, sorting by header clicks.
void apply(BandedGrid* grid, GridModel* model, const GridLayout& layout);

// The date-time format of these grids.
inline const QString DateTimeFormat = QStringLiteral("yyyy-mm-dd hh:nn:ss");

} // namespace SessionColumns
