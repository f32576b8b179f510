#pragma once

#include "connection/connectionsettings.h"
#include "connection/connectionworker.h"
#include "connection/serverdataset.h"
#include "core/steps.h"

#include <QObject>

#include <functional>

// The two server connections, always configured from the same settings and opened
// together, each on its worker thread: the monitoring connection (the sampling and the
// session objects in tempdb) and the analysis connection (blocking and database
// queries); with the data sets the connect operations use on the monitoring connection:
// the version banner and the database list. The data module owns one for the whole run.
class ServerConnections final : public QObject {
    Q_OBJECT
public:
    explicit ServerConnections(QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ServerConnections)

    ConnectionWorker& monitorConnection() { return m_monitorConnection; }   // "MSConnection1"
    ConnectionWorker& analysisConnection() { return m_analysisConnection; } // "MSConnection2"
    ServerDataSet& versionQuery() { return m_versionQuery; }                // the server's banner
    ServerDataSet& databaseListQuery() { return m_databaseListQuery; }      // the database names

    // Applies the settings to the monitoring connection, then the analysis one. A
    // connection open with equal settings stays open in the same session. A failure on
    // the analysis connection leaves the monitoring one as the first step made it.
    void applySettings(const ConnectionSettings& settings, QObject* context, Done done);

    // Reads the profile at the full path and connects: closes the version query, reads
    // the file, applies its settings to both connections (not when its first entry is
    // neither "auWindows" nor "auServer": no connection is changed then) and runs the
    // version query. Fails for an unreadable file, fewer than 4 or exactly 5 lines (no
    // connection changed), a bad port text, a refused connection or login, or a failing
    // version query.
    void connectWithProfile(const QString& profilePath, QObject* context, Done done);

    // "Disconnect": cancels what runs and closes the monitoring connection, then the
    // analysis one; replies still due are dropped. Nothing else changes.
    void disconnectAll();

    // The driver name new connections use (a setting; "FreeTDS" by default).
    void setOdbcDriver(const QString& driver) { m_odbcDriver = driver; }
    const QString& odbcDriver() const { return m_odbcDriver; }

private:
    ConnectionWorker m_monitorConnection;
    ConnectionWorker m_analysisConnection;
    ServerDataSet m_versionQuery;
    ServerDataSet m_databaseListQuery;
    QString m_odbcDriver = ConnectionSettings::DefaultDriver;
};

// The T-SQL texts of the connect operations' data sets, by resource name.
QString connectionQueryText(const QString& name);
