/*
 * Drives the two connection workers from the owner's side. applySettings validates the settings
 * here, opens the monitoring connection and, only when that succeeds, the analysis one.
 * connectWithProfile reads a profile file, applies it, then runs the version query on the
 * monitoring connection. Every outcome reaches the caller through done, with an empty string for
 * success.
 */
#include "connection/serverconnections.h"

#include "connection/profile.h"
#include "settings/tolvaneerror.h"
#include "sql/sqlresource.h"

QString connectionQueryText(const QString& name)
{
    return SqlResource::text(name);
}

ServerConnections::ServerConnections(QObject* parent)
    : QObject(parent)
    , m_monitorConnection(QStringLiteral("MSConnection1"))
    , m_analysisConnection(QStringLiteral("MSConnection2"))
    , m_versionQuery(QStringLiteral("MSQuery1"))
    , m_databaseListQuery(QStringLiteral("dbQry"))
{
    m_versionQuery.setSql(connectionQueryText(QStringLiteral("server_version")));
    m_databaseListQuery.setSql(connectionQueryText(QStringLiteral("database_list")));
}

void ServerConnections::applySettings(const ConnectionSettings& settings, QObject* context, Done done)
{
    ConnectionSettings s = settings;
    // The driver comes from this object's setting, not the caller's, so both connections use the
    // same one.
    s.odbcDriver = m_odbcDriver;
    try {
        // A bad port fails here, before any connection changes.
        buildConnectionString(s);
    } catch (const TolvaneError& e) {
        done(e.message());
        return;
    }
    m_monitorConnection.post(
        ServerRequest::open(s), context, [this, s, context, done](const ServerReply& reply) {
            if (!reply.ok()) {
                done(reply.error);
                return;
            }
            // Chained inside the first reply so the two opens never overlap; done receives the
            // second's error, empty on success.
            m_analysisConnection.post(ServerRequest::open(s), context,
                                      [done](const ServerReply& second) { done(second.error); });
        });
}

void ServerConnections::connectWithProfile(const QString& profilePath, QObject* context, Done done)
{
    // Dropped first, so a failed connect leaves no earlier banner behind.
    m_versionQuery.close();
    ConnectionProfile profile;
    try {
        profile = readProfile(profilePath);
    } catch (const TolvaneError& e) {
        done(e.message());
        return;
    }
    auto runVersionQuery = [this, context, done] {
        m_versionQuery.runOn(m_monitorConnection, context,
                             [done](const ServerReply& reply) { done(reply.error); });
    };
    if (profile.authentication != ConnectionProfile::Windows &&
        profile.authentication != ConnectionProfile::Server) {
        // A profile without a login kind keeps the open connection; with none open there
        // is nothing to run on, and the profile is what is wrong.
        if (!m_monitorConnection.isOpen()) {
            done(QStringLiteral("The profile %1 names no kind of login: its first line is neither %2 nor %3.")
                     .arg(profilePath, ConnectionProfile::Windows, ConnectionProfile::Server));
            return;
        }
        runVersionQuery();
        return;
    }
    applySettings(ConnectionSettings::fromProfile(profile), context,
                  [done, runVersionQuery](const QString& error) {
                      if (!error.isEmpty())
                          done(error);
                      else
                          runVersionQuery();
                  });
}

void ServerConnections::disconnectAll()
{
    m_monitorConnection.closeNow();
    m_analysisConnection.closeNow();
}
