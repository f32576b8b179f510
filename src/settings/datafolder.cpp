#include "settings/datafolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// An installed program (cmake --install, the Debian package) has its desktop entry
// beside its bin/ folder; that folder is no place for the user's files, even where it
// is writable (root, or an install prefix in the user's home).
bool isInstalledBinDir(const QString& dir)
{
    // TOLVANE_APP_ID comes from packaging/CMakeLists.txt.
    return QFileInfo::exists(dir + QStringLiteral("/../share/applications/" TOLVANE_APP_ID ".desktop"));
}

} // namespace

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
        if (!exeDir.isEmpty() && info.isDir() && info.isWritable() && !isInstalledBinDir(exeDir))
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
