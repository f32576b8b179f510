#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

// Every export file is written through a temporary file in the target's folder that
// replaces the target only once everything is written, so a failure never leaves a
// partial file and an existing file of the same name is replaced whole.
namespace ExportFile {

// Runs content on the temporary file and puts it in place. Throws TolvaneError with a
// message that names the file when the file cannot be created, written or renamed;
// an exception from content discards the temporary file and passes on unchanged.
void write(const QString& fileName, const std::function<void(QIODevice&)>& content);

// Writes all bytes or throws TolvaneError (the message names the device's file).
void put(QIODevice& device, const char* data, qint64 size);
inline void put(QIODevice& device, const QByteArray& bytes)
{
    put(device, bytes.constData(), bytes.size());
}

} // namespace ExportFile
