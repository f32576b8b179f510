#pragma once

#include "export/exportactions.h"
#include "export/exporttable.h"
#include "sampling/memtable.h"
#include "sampling/sampleschema.h"
#include "views/bandedgrid.h"

#include <QAbstractItemModel>

// A grid as the workbook shows it: its columns under their captions, its bands above,
// every row (the model's, not only the selected ones), values as the model holds them.
inline ExportTable tableOfGrid(const BandedGrid& grid, const QString& title = {})
{
    ExportTable table = grid.model() ? ExportTable::fromModel(*grid.model()) : ExportTable();
    table.title = title;
    for (const BandedGrid::Band& band : grid.bands())
        table.bands.append({band.caption, band.firstColumn, band.columnCount});
    return table;
}

// What the live pages' export actions know: the monitored instance (of the newest
// sample), whether their connection is open and whether their data set has rows.
inline ExportState liveExportState(const MemTable& samples, bool connectionOpen, bool hasRows)
{
    ExportState state;
    if (samples.rowCount() > 0)
        state.instanceName = samples.value(samples.rowCount() - 1, SampleSchema::SQLInstance).toString();
    state.connectionOpen = connectionOpen;
    state.hasRows = hasRows;
    return state;
}
