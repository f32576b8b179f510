#pragma once

#include <QImage>
#include <QString>

// A chart as drawn, saved as a JPEG picture. Transparent parts show white.
namespace ChartPictureFile {

constexpr int Quality = 90;

// The picture composed on white, without transparency.
QImage onWhite(const QImage& picture);
// Writes to fileName exactly, through a temporary file; throws TolvaneError naming it
// (also for an empty picture).
void write(const QString& fileName, const QImage& picture);

} // namespace ChartPictureFile
