/*
 * Formats and appends log lines, rotating the file by size first. append checks the current file's
 * size, shifts the numbered copies up by one when it has reached rotateBytes, and then opens the
 * file in append mode and writes one line built by formatLine. The only state is the files
 * themselves.
 */
#include "settings/errorlog.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace ErrorLog {

// The date and time use the default QLocale, so month names and the AM/PM marker follow the user's
// language.
QString formatLine(const QDateTime& when, const QString& message, Level level)
{
    const QLocale locale;
    const QString date = locale.toString(when.date(), QStringLiteral("yyyy/MMMM/dd"));
    const QString time = locale.toString(when.time(), QStringLiteral("hh:mm AP"));
    const QLatin1String tag =
        level == Level::Error ? QLatin1String(" [ERROR]: ") : QLatin1String(" [INFO]: ");
    return date + QLatin1String("  ") + time + tag + message;
}

namespace {

// path.3 goes, path.2 becomes path.3, ..., path becomes path.1.
void rotate(const QString& path)
{
    auto numbered = [&path](int n) { return path + QLatin1Char('.') + QString::number(n); };
    // The oldest copy is removed first because QFile::rename does not overwrite an existing
    // target.
    QFile::remove(numbered(KeptFiles));
    // The loop counts down from KeptFiles - 1 so each target name is already free: with 3 kept
    // files, .2 goes to .3 before .1 goes to .2.
    for (int n = KeptFiles - 1; n >= 1; --n)
        if (QFile::exists(numbered(n)))
            QFile::rename(numbered(n), numbered(n + 1));
    QFile::rename(path, numbered(1));
}

} // namespace

bool append(const QString& path, const QString& message, const QDateTime& when, Level level,
            qint64 rotateBytes) noexcept
{
    try {
        const QFileInfo info(path);
        // A rotateBytes of zero or less turns rotation off.
        if (rotateBytes > 0 && info.exists() && info.size() >= rotateBytes)
            rotate(path);
        QFile file(path);
        // Appending keeps every earlier line without reading the file on every error.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        const QByteArray line = (formatLine(when, message, level) + QLatin1String("\r\n")).toLocal8Bit();
        // True only when the whole line was written and flushed.
        return file.write(line) == line.size() && file.flush();
    } catch (...) {
        // The catch covers failures while building strings, so the noexcept promise holds.
        return false;
    }
}

} // namespace ErrorLog
