#pragma once

#include "export/exporttable.h"

#include <QList>
#include <QString>

class QIODevice;

// Excel 97-2003 workbooks (BIFF8 records in a compound file): one worksheet per table,
// its captions as the first row (band captions as a merged row above them), numbers
// as numbers, dates and times as date cells, text as shared strings, null as an empty
// cell. A table longer than a sheet continues on further sheets with the captions
// repeated.
namespace XlsWorkbook {

constexpr int MaxSheetRows = 65536;
constexpr int MaxSheetColumns = 256;
// The longest text a cell holds; longer text is cut there.
constexpr int MaxCellText = 32767;

// The name with the part after its last dot replaced by "xls".
QString fileName(const QString& name);

// Writes the workbook to fileName(name) through a temporary file and returns that
// path. Throws TolvaneError naming the file when it cannot be written or a table has
// more columns than a sheet.
QString write(const QString& name, const QList<ExportTable>& tables);
void write(QIODevice& out, const QList<ExportTable>& tables);

// The sheet names write() gives the tables, in order (a long table has several).
QStringList sheetNames(const QList<ExportTable>& tables);

} // namespace XlsWorkbook
