#pragma once

#include "views/gridmodel.h"

#include <QList>

// The columns of the two history grids: field, caption and display format, in the order
// the grids show them.
namespace HistoryColumns {

// 71 columns over the daily result.
QList<GridColumn> daily();
// 19 averages over the summary result, then a blank column bound to no field.
QList<GridColumn> summary();

// How both grids show the time of a sample.
QString timeFormat();

} // namespace HistoryColumns
