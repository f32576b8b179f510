/*
 * Writes export files through QSaveFile: write() opens the temporary file, lets the caller's
 * content function fill it, usually through put(), and commits it into place. Each failure becomes
 * a TolvaneError naming the file.
 */
#include "export/exportfile.h"

#include "settings/tolvaneerror.h"

#include <QDir>
#include <QFileDevice>
#include <QSaveFile>

namespace ExportFile {

namespace {

QString shown(const QString& fileName)
{
    return QDir::toNativeSeparators(fileName);
}

} // namespace

void write(const QString& fileName, const std::function<void(QIODevice&)>& content)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw TolvaneError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(shown(fileName), file.errorString()));
    content(file);
    // A throw from content skips the commit, and QSaveFile then discards the temporary file when
    // it is destroyed.
    if (!file.commit())
        throw TolvaneError(
            QStringLiteral("Cannot write file \"%1\". %2").arg(shown(fileName), file.errorString()));
}

void put(QIODevice& device, const char* data, qint64 size)
{
    qint64 done = 0;
    // A device may take only part of the bytes, so the loop continues; a result of zero or less
    // counts as a failure.
    while (done < size) {
        const qint64 n = device.write(data + done, size - done);
        if (n <= 0) {
            const auto* file = qobject_cast<const QFileDevice*>(&device);
            const QString name = file ? shown(file->fileName()) : QString();
            throw TolvaneError(
                QStringLiteral("Cannot write file \"%1\". %2").arg(name, device.errorString()));
        }
        done += n;
    }
}

} // namespace ExportFile
