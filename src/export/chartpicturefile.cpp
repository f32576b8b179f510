/*
 * Saves a chart image as a JPEG at quality 90. The image is first painted over an opaque white
 * RGB32 canvas, since JPEG holds no transparency, and then encoded by QImageWriter inside
 * ExportFile::write.
 */
#include "export/chartpicturefile.h"

#include "export/exportfile.h"
#include "settings/tolvaneerror.h"

#include <QDir>
#include <QImageWriter>
#include <QPainter>

namespace ChartPictureFile {

QImage onWhite(const QImage& picture)
{
    QImage result(picture.size(), QImage::Format_RGB32);
    // Copying the dots per metre keeps the picture's resolution in the saved file.
    result.setDotsPerMeterX(picture.dotsPerMeterX());
    result.setDotsPerMeterY(picture.dotsPerMeterY());
    result.fill(Qt::white);
    QPainter painter(&result);
    painter.drawImage(0, 0, picture);
    painter.end();
    return result;
}

void write(const QString& fileName, const QImage& picture)
{
    if (picture.isNull())
        throw TolvaneError(QStringLiteral("Cannot write file \"%1\". The chart has no picture.")
                               .arg(QDir::toNativeSeparators(fileName)));
    const QImage image = onWhite(picture);
    ExportFile::write(fileName, [&image, &fileName](QIODevice& out) {
        QImageWriter writer(&out, "jpeg");
        writer.setQuality(Quality);
        // A failed encode becomes a TolvaneError that carries the writer's own reason and the
        // native form of the file name.
        if (!writer.write(image))
            throw TolvaneError(QStringLiteral("Cannot write file \"%1\". %2")
                                   .arg(QDir::toNativeSeparators(fileName), writer.errorString()));
    });
}

} // namespace ChartPictureFile
