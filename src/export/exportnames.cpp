/*
 * Builds the path of an export file. exportPrefix() shapes the instance part, and fileName()
 * appends the locale's date and a 12-hour time to a sanitised base name. exportFileName() creates
 * Export and the day folder before joining them with that name.
 */
#include "export/exportnames.h"

#include "settings/datafolder.h"
#include "settings/tolvaneerror.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace ExportNames {

QString exportPrefix(const QString& instanceName)
{
    QString prefix = instanceName;
    // Only the first backslash is replaced: "A\B\C" gives "A - B\C_", and an empty name gives "_".
    const qsizetype slash = prefix.indexOf(QLatin1Char('\\'));
    if (slash >= 0)
        prefix.replace(slash, 1, QStringLiteral(" - "));
    return prefix + QLatin1Char('_');
}

QString dayFolderName(const QDate& date)
{
    // Two spaces stand between the day and the year.
    return QLocale().toString(date, QStringLiteral("MMMM dd  yyyy"));
}

QString fileName(const QString& baseName, const QString& extension, const QDateTime& now)
{
    QString base = baseName;
    base.replace(QLatin1Char('/'), QLatin1Char('_'));
    base.replace(QChar(u'\0'), QLatin1Char('_'));
    if (base.startsWith(QLatin1String("..")))
        base.replace(0, 2, QStringLiteral("__"));

    const QLocale locale;
    // Midnight keeps hour 0 ("0.15.00 AM"), noon stays 12 ("12.15.00 PM"), and hour 21 becomes 9.
    int hour = now.time().hour();
    if (hour >= 13)
        hour -= 12;
    return base + QLatin1Char('.') + locale.toString(now.date(), QStringLiteral("dd MMMM yyyy")) +
           QLatin1String(" at ") + QString::number(hour) + QLatin1Char('.') +
           locale.toString(now.time(), QStringLiteral("mm")) + QLatin1Char('.') +
           locale.toString(now.time(), QStringLiteral("ss")) + QLatin1Char(' ') +
           (now.time().hour() < 12 ? locale.amText() : locale.pmText()) + QLatin1Char('.') + extension;
}

QString exportFileName(const QString& baseName, const QString& extension, const QDateTime& now,
                       const QString& dataFolder)
{
    // mkdir makes only the last level, so a missing data folder also ends in the error below.
    const QString root = (dataFolder.isEmpty() ? DataFolder::path() : dataFolder) + QStringLiteral("/Export");
    QDir dir;
    // A file of that name is no folder to write into, and cannot become one.
    if (!QFileInfo(root).isDir() && !dir.mkdir(root))
        throw TolvaneError(
            QStringLiteral("Can not create Report Folder. Create the 'Export' folder manually."));
    const QString day = root + QLatin1Char('/') + dayFolderName(now.date());
    // A day folder that cannot be made shows up as the failing write that follows.
    dir.mkdir(day);
    return day + QLatin1Char('/') + fileName(baseName, extension, now);
}

} // namespace ExportNames
