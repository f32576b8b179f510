#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// The program's log, Tolvane.log in its data folder, as tests read it.
namespace TolvaneLog {

inline QString path(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("Tolvane.log"));
}

// The whole log; empty while there is none.
inline QByteArray read(const QString& folder)
{
    QFile f(path(folder));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool exists(const QString& folder)
{
    return QFile::exists(path(folder));
}

} // namespace TolvaneLog
