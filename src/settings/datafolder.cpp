#include "settings/datafolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace DataFolder {

QString path()
{
    const QByteArray home = qgetenv("TOLVANE_HOME");
    QString folder;
    if (!home.isEmpty()) {
        folder = QString::fromLocal8Bit(home);
    } else {
        const QString exeDir = QCoreApplication::applicationDirPath();
        const QFileInfo info(exeDir);
        if (!exeDir.isEmpty() && info.isDir() && info.isWritable())
            folder = exeDir;
        else
            folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
    QDir().mkpath(folder);
    return QDir::cleanPath(folder);
}

QString file(const QString& name)
{
    return path() + QLatin1Char('/') + name;
}

} // namespace DataFolder
