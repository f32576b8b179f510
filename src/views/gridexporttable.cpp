/*
 * Builds an export table from what the grid shows right now: its captions and rows, one column per
 * caption that carries the caption twice, its position and the spreadsheet form of its number
 * format, then the grid's bands and the given title.
 */
#include "views/gridexporttable.h"

#include "views/bandedgrid.h"
#include "views/displayformat.h"

ExportTable gridExportTable(const BandedGrid& grid, const QString& title)
{
    BandedGrid::Shown shown = grid.shown();
    ExportTable table = ExportTable::fromRows(shown.captions, std::move(shown.rows));
    QList<ExportColumn> columns;
    columns.reserve(shown.captions.size());
    for (qsizetype i = 0; i < shown.captions.size(); ++i)
        columns.append({shown.captions[i], shown.captions[i], int(i),
                        DisplayFormat::toSpreadsheetNumberFormat(shown.formats.value(i))});
    table.setColumns(columns);
    for (const BandedGrid::Band& band : shown.bands)
        table.bands.append({band.caption, band.firstColumn, band.columnCount});
    table.title = title;
    return table;
}
