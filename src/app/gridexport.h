#pragma once

#include "export/exporttable.h"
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
