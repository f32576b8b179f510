// Writes the files check_readback.py reads with independent readers.
#include "export/csvfile.h"
#include "export/xlsworkbook.h"
#include "fixturetables.h"
#include "settings/tolvaneerror.h"
#include "views/bandedgrid.h"
#include "views/gridexporttable.h"
#include "views/gridmodel.h"

#include <QApplication>
#include <QDir>
#include <QTableView>

namespace {

// A grid as a user leaves it: sorted by a header click on "Size" (largest first), one
// column hidden; grouped by "Type" when asked.
void writeGrid(const QString& fileName, bool grouped)
{
    GridModel model;
    model.setColumns({{"name", "Name", "", 0},
                      {"type", "Type", "", 0},
                      {"size", "Size (mb)", "###,##0.00", 0},
                      {"rows", "# rows", "###,##0", 0},
                      {"note", "Note", "", 0}});
    // The rows are not in Size order, so the sort below decides the export order.
    model.setRows({{"name", "type", "size", "rows", "note"},
                   {{"b", "HEAP", 2048.0, 1234567LL, "x"},
                    {"a", "CLUSTERED", 12.5, 3LL, "y"},
                    {"c", "HEAP", 0.25, 70LL, "z"}}});
    BandedGrid grid;
    grid.setModel(&model);
    // Each band is a name, a first column and a count: Table covers columns 0 and 1, and Size
    // covers 2 to 4, which includes the hidden Note column.
    grid.setBands({{"Table", 0, 2}, {"Size", 2, 3}});
    grid.setFirstBandFixed(true);
    grid.setSortingEnabled(true);
    if (grouped)
        grid.setGroupColumn(1);
    // Sorting column 2 in descending order gives rows b, a, c (2048, 12.5, 0.25).
    grid.view()->sortByColumn(2, Qt::DescendingOrder);
    grid.setColumnHidden(4, true);
    // When the grid is grouped by Type, Name is hidden as well.
    grid.setColumnHidden(0, grouped);
    // gridExportTable captures the view's current sort, hidden columns, bands and grouping.
    XlsWorkbook::write(fileName, {gridExportTable(grid, QStringLiteral("Grid"))});
}

} // namespace

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Exit code 2 signals wrong usage, and 1 signals an export error.
    if (argc != 2) {
        std::fprintf(stderr, "usage: export_fixtures <folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    try {
        XlsWorkbook::write(dir.filePath("plain.XLS"), {FixtureTables::plain()});
        XlsWorkbook::write(dir.filePath("banded.xls"), {FixtureTables::banded()});
        // 70000 rows is more than the 65536 rows that one .xls sheet holds.
        XlsWorkbook::write(dir.filePath("long.xls"), {FixtureTables::longTable(70000)});
        // Band and caption rows take two rows of every sheet.
        ExportTable longBanded = FixtureTables::longTable(65540);
        longBanded.bands = {{"Key", 0, 2}, {"Rest", 2, 10}};
        // 65540 data rows plus the band and caption rows make 65542, six more than one sheet
        // holds.
        XlsWorkbook::write(dir.filePath("longbanded.xls"), {longBanded});
        XlsWorkbook::write(dir.filePath("strings.xls"), {FixtureTables::strings()});
        XlsWorkbook::write(dir.filePath("two.xls"), {FixtureTables::banded(), FixtureTables::plain()});
        writeGrid(dir.filePath("grid.xls"), false);
        writeGrid(dir.filePath("grouped.xls"), true);
        CsvFile::write(dir.filePath("plain.CSV"), FixtureTables::plain());
        // 5000 rows gives a CSV large enough for the reader to check many lines.
        CsvFile::write(dir.filePath("long.CSV"), FixtureTables::longTable(5000));
    } catch (const TolvaneError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
