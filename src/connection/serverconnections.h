#pragma once

#include "connectionsettings.h"
#include "serverconnection.h"
#include "serverdataset.h"

// The two server connections, always configured from the same settings and opened
// together, with the data sets the connect operations use: MSConnection1 (monitoring)
// and MSConnection2 (analysis), MSQuery1 (the version banner) and dbQry (the database
// list), both on MSConnection1. The data module owns one for the whole run.
class ServerConnections final {
public:
    ServerConnections();
    Q_DISABLE_COPY_MOVE(ServerConnections)

    ServerConnection MSConnection1;
    ServerConnection MSConnection2;
    ServerDataSet MSQuery1;
    ServerDataSet dbQry;

    // Applies the settings to MSConnection1, then MSConnection2. A connection open with
    // equal settings stays open in the same session. A failure on MSConnection2 leaves
    // MSConnection1 as the first step made it. Throws TolvaneError.
    void applySettings(const ConnectionSettings& settings);

    // Reads the profile at the full path sConnectFile and connects: closes MSQuery1,
    // reads the file, applies its settings to both connections (not when its first
    // entry is neither "auWindows" nor "auServer": no connection is changed then),
    // opens MSQuery1 and lets pending messages run once. Throws TolvaneError for an
    // unreadable file, fewer than 4 or exactly 5 lines (no connection changed), a bad
    // port text, a refused connection or login, or a failing MSQuery1.
    void SQLConnect(const QString& sConnectFile);
    // The same for the profile chosen in the connection dialog.
    void ConnectToDB(const QString& profilePath) { SQLConnect(profilePath); }

    // "Disconnect": closes MSConnection1, then MSConnection2; nothing else changes.
    void Disconnect();

    // The driver name new connections use (a setting; "FreeTDS" by default).
    void setOdbcDriver(const QString& driver) { m_odbcDriver = driver; }
    const QString& odbcDriver() const { return m_odbcDriver; }

private:
    QString m_odbcDriver = ConnectionSettings::DefaultDriver;
};

// The T-SQL texts of the connect operations' data sets, by resource name.
QString connectionQueryText(const QString& name);
