#pragma once

#include "history/historylocation.h"
#include "rawsql.h"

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
class RawPg final : public RawSql {
public:
    explicit RawPg(const QString& database)
        : RawSql(QStringLiteral("QPSQL"))
    {
        const HistoryLocation l = location(database);
        QSqlDatabase d = db();
        d.setHostName(l.host());
        d.setPort(l.port());
        d.setDatabaseName(l.database());
        d.setUserName(l.user());
        if (!d.open())
            qWarning() << "test PostgreSQL:" << d.lastError().text();
    }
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
