#pragma once

#include "connection/profile.h"

#include <QDir>
#include <QFile>
#include <QString>

// Points the program's start-up at a simulated server: a SQL Server login profile in
// the folder and SQLConnection.ini naming it. False when a file cannot be written.
inline bool pointStartupAtSimulator(const QString& folder, quint16 port,
                                    const QString& user = QStringLiteral("monitor"),
                                    const QString& password = QStringLiteral("secret"))
{
    ConnectionProfile p;
    p.authentication = ConnectionProfile::Server;
    p.server = QStringLiteral("127.0.0.1");
    p.port = QString::number(port);
    p.userName = user;
    p.password = password;
    const QString profile = QDir(folder).filePath(QStringLiteral("sim.txt"));
    writeProfile(profile, p);
    QFile ini(QDir(folder).filePath(QStringLiteral("SQLConnection.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    return ini.write("[Connection Setting]\r\nConnectionFile.Text=" + profile.toLocal8Bit() + "\r\n") > 0;
}
