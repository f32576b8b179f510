#pragma once

#include "export/exporttable.h"

#include <QString>

class BandedGrid;

// A grid as the workbook shows it: the columns and bands on screen, hidden ones left
// out, the rows in their order on screen (sorted, grouped), every row and not only the
// selected ones, values in their own types with the grid's number formats.
ExportTable gridExportTable(const BandedGrid& grid, const QString& title = {});
