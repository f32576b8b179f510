#pragma once

#include "export/exporttable.h"

#include <QString>

class QIODevice;

// Comma-separated values (RFC 4180) in UTF-8: a line of field names, then one line per
// row, lines ended by CR LF. Text is always quoted with '"' and a '"' inside doubled;
// numbers, dates and times (ISO 8601) are not; null is an empty field.
namespace CsvFile {

void write(QIODevice& out, const ExportTable& table);
// Writes to fileName exactly, through a temporary file; throws TolvaneError naming it.
void write(const QString& fileName, const ExportTable& table);

} // namespace CsvFile
