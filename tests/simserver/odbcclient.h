#pragma once

#include "simserver/simserver.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlResult>
#include <QString>
#include <QThread>

#include <sql.h>
#include <sqlext.h>

#include <thread>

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

// Runs a prepared query and cancels it (SQLCancel from another thread, as the program's
// Cancel does) once the server has received text holding marker. False when it ran to
// its end instead of being cancelled.
inline bool execCancelledOnArrival(QSqlQuery& query, const SimServer& server, const QString& marker)
{
    const auto hstmt = static_cast<SQLHSTMT>(query.result()->handle().value<void*>());
    if (!hstmt)
        return false;
    std::thread canceller([&server, hstmt, marker] {
        auto arrived = [&] {
            const QList<SimRequest> requests = server.requests();
            return !requests.isEmpty() && requests.last().text.contains(marker);
        };
        for (int i = 0; i < 1000 && !arrived(); ++i)
            QThread::msleep(10);
        SQLCancel(hstmt);
    });
    const bool ran = query.exec();
    canceller.join();
    return !ran;
}
