#pragma once

#include <QByteArray>
#include <QString>

// The text of a showplan XML document as a file SQL Server Management Studio opens:
// UTF-8 without a byte-order mark, lines ended by CR LF.
namespace PlanTextFile {

// The bytes written: every line break (CR LF, CR or LF) becomes CR LF, and an XML
// declaration that names UTF-16 (the server's own form of the text) names UTF-8.
QByteArray content(const QString& text);
// Writes to fileName exactly, through a temporary file; throws TolvaneError naming it.
void write(const QString& fileName, const QString& text);

} // namespace PlanTextFile
