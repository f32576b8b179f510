/*
 * Builds ConnectionSettings for a SQL Server login to a SimServer on the loopback address, taking
 * the port from the server, so connection tests need no profile file.
 */
#pragma once

#include "connection/connectionsettings.h"
#include "simserver/simserver.h"

// Settings that reach a simulated server with a SQL Server login.
inline ConnectionSettings simSettings(const SimServer& server,
                                      const QString& user = QStringLiteral("monitor"),
                                      const QString& password = QStringLiteral("secret"))
{
    ConnectionSettings s;
    s.authentication = ConnectionSettings::Server;
    s.server = QStringLiteral("127.0.0.1");
    s.port = QString::number(server.port());
    s.userName = user;
    s.password = password;
    return s;
}
