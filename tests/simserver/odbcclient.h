#pragma once

#include "simserver/simserver.h"

#include <QSqlDatabase>
#include <QString>

// Opens a QODBC connection through FreeTDS to a simulated server. The values used
// by the tests need no quoting; the trailing ";" keeps the client library's string
// terminator out of the last value.
inline QSqlDatabase openClient(const SimServer& server, const QString& name,
                               const QString& user = QStringLiteral("sa"),
                               const QString& password = QStringLiteral("secret"))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
    db.setDatabaseName(QStringLiteral("DRIVER={FreeTDS};Server=127.0.0.1;Port=%1;TDS_Version=7.4;"
                                      "Database=master;APP=Tolvane;UID=%2;PWD=%3;")
                           .arg(server.port())
                           .arg(user, password));
    db.open();
    return db;
}
