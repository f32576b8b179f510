/*
 * Starts simulated servers that each answer from a workload model of their own under a given
 * instance name and accept only a fixed login, and writes one connection profile per server into a
 * folder, so that a collector process can be pointed at them. Two free functions then read a
 * history file from outside: each opens a separate read-only SQLite connection under its own name,
 * to count sample rows per instance or to list the registered instance names, and removes that
 * connection again before returning.
 */
#pragma once

#include "connection/profile.h"
#include "simmodel/workloadmodel.h"
#include "simserver/simserver.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// Simulated instances, each answering from the workload model under a name of its own,
// and a profile file for each, as the window saves them.
class SimInstances final {
public:
    static inline const QString User = QStringLiteral("monitor");
    static inline const QString Password = QStringLiteral("s3cret-pw");

    explicit SimInstances(const QString& folder)
        : m_folder(folder)
    {}

    // Starts an instance named name; returns its profile path, or empty on failure.
    QString add(const QString& name)
    {
        // The server is kept only if it starts; on failure it is destroyed at return and no
        // profile is written, so callers test the returned path for emptiness.
        auto server = std::make_unique<SimServer>();
        auto model = std::make_shared<WorkloadModel>();
        model->setInstanceName(name);
        server->setResponder(model);
        server->setInstanceName(name);
        server->requireLogin(User, Password);
        server->setRecording(false);
        if (!server->start())
            return {};
        ConnectionProfile p;
        p.authentication = ConnectionProfile::Server;
        p.server = QStringLiteral("127.0.0.1");
        p.port = QString::number(server->port());
        p.userName = User;
        p.password = Password;
        // Profiles are numbered by position, taken before push_back: the first instance added
        // writes sim1.txt, the third sim3.txt.
        const QString path = QDir(m_folder).filePath(QStringLiteral("sim%1.txt").arg(m_servers.size() + 1));
        writeProfile(path, p);
        m_servers.push_back(std::move(server));
        return path;
    }

    // Indices follow the order of add calls; at() throws for an index beyond the servers added.
    SimServer& server(size_t i) { return *m_servers.at(i); }
    size_t size() const { return m_servers.size(); }

private:
    QString m_folder;
    std::vector<std::unique_ptr<SimServer>> m_servers;
};

// Rows per instance in a history file, read on a connection of the test's own.
inline QHash<QString, int> rowsPerInstance(const QString& path)
{
    QHash<QString, int> rows;
    {
        // The busy timeout lets the read wait up to two seconds while the collector holds a write
        // lock, instead of failing at once.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        // If the file cannot be opened or the table does not exist yet, the result is simply
        // empty.
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT SQLInstance, COUNT(*) FROM SQLPerfTbl GROUP BY SQLInstance")))
                while (q.next())
                    rows.insert(q.value(0).toString(), q.value(1).toInt());
        }
    }
    // The inner block destroys the handle first, so the named connection has no live users when it
    // is removed; the same name can then be added again on the next call.
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    return rows;
}

inline QStringList registeredInstances(const QString& path)
{
    QStringList names;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("names"));
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT SQLInstance FROM SQLInstanceTbl ORDER BY SQLInstance")))
                while (q.next())
                    names << q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("names"));
    return names;
}
