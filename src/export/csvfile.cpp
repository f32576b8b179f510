/*
 * Writes a table as CSV by building whole lines in a byte buffer, which goes to the device
 * whenever it passes 1 MiB, so memory stays bounded for large tables. Field names are always
 * quoted. Each value is formatted according to the kind that valueKind reports.
 */
#include "export/csvfile.h"

#include "export/exportfile.h"
#include "export/exportvalue.h"

namespace CsvFile {

namespace {

constexpr qsizetype FlushSize = 1 << 20;

void quoted(QByteArray& line, const QString& text)
{
    QString q = text;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    line += '"';
    line += q.toUtf8();
    line += '"';
}

} // namespace

void write(QIODevice& out, const ExportTable& table)
{
    QByteArray buffer;
    buffer.reserve(FlushSize + 4096);
    const QStringList fields = table.fieldNames();
    for (qsizetype c = 0; c < fields.size(); ++c) {
        if (c > 0)
            buffer += ',';
        quoted(buffer, fields[c]);
    }
    buffer += "\r\n";

    for (int r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < table.columnCount(); ++c) {
            if (c > 0)
                buffer += ',';
            const QVariant value = table.value(r, c);
            const ValueKind kind = valueKind(value);
            if (kind == ValueKind::Text || kind == ValueKind::Bytes)
                quoted(buffer, valueText(value, kind));
            else if (kind == ValueKind::Real)
                appendNumber(buffer, value.toDouble());
            else if (kind == ValueKind::Integer && value.typeId() != QMetaType::ULongLong)
                appendInteger(buffer, value.toLongLong());
            else
                buffer += valueText(value, kind).toLatin1();
        }
        buffer += "\r\n";
        // The check runs only after a whole row, so each flush ends on a line boundary.
        if (buffer.size() >= FlushSize) {
            ExportFile::put(out, buffer);
            buffer.clear();
        }
    }
    // The last put writes whatever remains; for a table without rows, that is the header line
    // alone.
    ExportFile::put(out, buffer);
}

void write(const QString& fileName, const ExportTable& table)
{
    ExportFile::write(fileName, [&table](QIODevice& out) { write(out, table); });
}

} // namespace CsvFile
