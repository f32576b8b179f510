#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

// A Compound File Binary container (version 3, 512-byte sectors) holding one stream
// below the root storage: the layout Excel 97-2003 reads a workbook from.
namespace CompoundFile {

// Writes the container with the stream streamName, whose content is the parts one
// after the other. Throws TolvaneError when the device cannot be written.
void write(QIODevice& out, const QString& streamName, const QList<QByteArray>& parts);

} // namespace CompoundFile
