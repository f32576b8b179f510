#pragma once

#include "history/historylocation.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QtGlobal>

// The PostgreSQL that ./dev test starts for the suite, found through TOLVANE_PG_HOST,
// TOLVANE_PG_PORT, TOLVANE_PG_USER and TOLVANE_PG_DATABASE. Suites skip the cases that
// need it only when those are absent (ctest run by hand).
namespace PgTestServer {

inline bool available()
{
    return qEnvironmentVariableIsSet("TOLVANE_PG_HOST") && qEnvironmentVariableIsSet("TOLVANE_PG_USER");
}

inline HistoryLocation location(const QString& database)
{
    return HistoryLocation::postgres(qEnvironmentVariable("TOLVANE_PG_HOST"),
                                     qEnvironmentVariableIntValue("TOLVANE_PG_PORT") > 0
                                         ? qEnvironmentVariableIntValue("TOLVANE_PG_PORT")
                                         : HistoryLocation::DefaultPort,
                                     database, qEnvironmentVariable("TOLVANE_PG_USER"));
}

// A connection of the test's own, for looking at the database from outside the program.
class RawPg final {
public:
    explicit RawPg(const QString& database)
        : m_name(QStringLiteral("rawpg-%1").arg(++counter()))
    {
        const HistoryLocation l = location(database);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(l.host());
        db.setPort(l.port());
        db.setDatabaseName(l.database());
        db.setUserName(l.user());
        if (!db.open())
            qWarning() << "test PostgreSQL:" << db.lastError().text();
    }
    ~RawPg()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    Q_DISABLE_COPY_MOVE(RawPg)

    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    QVariantList column(const QString& sql) const
    {
        QSqlQuery q(db());
        QVariantList values;
        if (!q.exec(sql))
            qWarning() << q.lastError().text() << sql;
        while (q.next())
            values << q.value(0);
        return values;
    }
    QVariant scalar(const QString& sql) const { return column(sql).value(0); }
    bool exec(const QString& sql) const
    {
        QSqlQuery q(db());
        if (!q.exec(sql))
            qWarning() << q.lastError().text() << sql;
        return !q.lastError().isValid();
    }

private:
    static int& counter()
    {
        static int n = 0;
        return n;
    }
    QString m_name;
};

// An empty database of one test's own, dropped (with whatever is still connected) at the end.
class Database final {
public:
    Database()
        : m_name(QStringLiteral("tolvane_t%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter()))
    {
        RawPg admin(qEnvironmentVariable("TOLVANE_PG_DATABASE", QStringLiteral("postgres")));
        admin.exec(QStringLiteral("CREATE DATABASE %1").arg(m_name));
    }
    ~Database()
    {
        RawPg admin(qEnvironmentVariable("TOLVANE_PG_DATABASE", QStringLiteral("postgres")));
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
    }
    Q_DISABLE_COPY_MOVE(Database)

    const QString& name() const { return m_name; }
    HistoryLocation location() const { return PgTestServer::location(m_name); }

private:
    static int& counter()
    {
        static int n = 0;
        return n;
    }
    QString m_name;
};

} // namespace PgTestServer

#define REQUIRE_POSTGRES()                                                                                   \
    do {                                                                                                     \
        if (!PgTestServer::available())                                                                      \
            QSKIP("No test PostgreSQL: TOLVANE_PG_* are not set (./dev test sets them)");                    \
    } while (false)
