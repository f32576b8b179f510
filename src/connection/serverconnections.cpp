#include "serverconnections.h"

#include "sqlresource.h"

#include <QCoreApplication>

QString connectionQueryText(const QString& name)
{
    return SqlResource::text(name);
}

ServerConnections::ServerConnections()
    : MSConnection1(QStringLiteral("MSConnection1"))
    , MSConnection2(QStringLiteral("MSConnection2"))
    , MSQuery1(QStringLiteral("MSQuery1"), MSConnection1)
    , dbQry(QStringLiteral("dbQry"), MSConnection1)
{
    MSQuery1.setSql(connectionQueryText(QStringLiteral("MSQuery1")));
    dbQry.setSql(connectionQueryText(QStringLiteral("dbQry")));
}

void ServerConnections::applySettings(const ConnectionSettings& settings)
{
    ConnectionSettings s = settings;
    s.odbcDriver = m_odbcDriver;
    MSConnection1.apply(s);
    MSConnection2.apply(s);
}

void ServerConnections::SQLConnect(const QString& sConnectFile)
{
    MSQuery1.close();
    const ConnectionProfile profile = readProfile(sConnectFile);
    if (profile.authentication == ConnectionProfile::Windows ||
        profile.authentication == ConnectionProfile::Server)
        applySettings(ConnectionSettings::fromProfile(profile));
    MSQuery1.open();
    QCoreApplication::processEvents();
}

void ServerConnections::Disconnect()
{
    MSConnection1.close();
    MSConnection2.close();
}
