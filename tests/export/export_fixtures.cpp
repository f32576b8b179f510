// Writes the files check_readback.py reads with independent readers.
#include "export/csvfile.h"
#include "export/xlsworkbook.h"
#include "fixturetables.h"
#include "settings/tolvaneerror.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: export_fixtures <folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    try {
        XlsWorkbook::write(dir.filePath("plain.XLS"), {FixtureTables::plain()});
        XlsWorkbook::write(dir.filePath("banded.xls"), {FixtureTables::banded()});
        XlsWorkbook::write(dir.filePath("long.xls"), {FixtureTables::longTable(70000)});
        // Band and caption rows take two rows of every sheet.
        ExportTable longBanded = FixtureTables::longTable(65540);
        longBanded.bands = {{"Key", 0, 2}, {"Rest", 2, 10}};
        XlsWorkbook::write(dir.filePath("longbanded.xls"), {longBanded});
        XlsWorkbook::write(dir.filePath("strings.xls"), {FixtureTables::strings()});
        XlsWorkbook::write(dir.filePath("two.xls"), {FixtureTables::banded(), FixtureTables::plain()});
        CsvFile::write(dir.filePath("plain.CSV"), FixtureTables::plain());
        CsvFile::write(dir.filePath("long.CSV"), FixtureTables::longTable(5000));
    } catch (const TolvaneError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
