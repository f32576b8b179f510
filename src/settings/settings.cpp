/*
 * Holds the program's run-time settings as a QObject. Each setter limits its value to a range,
 * stores it and emits a change signal only when the value differs. loadActivity reads Tolvane.ini
 * through the setters, so listeners hear of loaded values. saveActivity writes them back and adds
 * optional history keys only when they hold something or are already present. loadConnection feeds
 * SQLConnection.ini's section through setConnection.
 */
#include "settings/settings.h"

#include "settings/inifile.h"
#include "settings/programsettings.h"

#include <algorithm>

namespace {
// Optional keys of Tolvane.ini; the program never writes them, so the file stays as it was.
// AutoReconnect=No switches the reconnect after a lost connection off.
const QString SampleTimeoutKey = QStringLiteral("SampleTimeoutSeconds");
const QString AnalysisTimeoutKey = QStringLiteral("AnalysisTimeoutSeconds");
const QString AutoReconnectKey = QStringLiteral("AutoReconnect");
} // namespace

// The starting values match the defaults of ActivitySettings and ConnectionSetting.
Settings::Settings(QObject* parent)
    : QObject(parent)
    , m_refreshInterval(ActivitySettings::RefreshDefault)
    , m_displayDuration(ActivitySettings::DurationDefault)
    , m_collectionStart(ConnectionSetting::DefaultStart)
    , m_collectionEnd(ConnectionSetting::DefaultEnd)
{}

void Settings::setRefreshInterval(int seconds)
{
    // An out-of-range value is clamped before the comparison, so 0 becomes 1 and 20000 becomes
    // 10000. A value that clamps to the current one emits nothing.
    seconds = std::clamp(seconds, ActivitySettings::RefreshMin, ActivitySettings::RefreshMax);
    if (seconds == m_refreshInterval)
        return;
    m_refreshInterval = seconds;
    Q_EMIT refreshIntervalChanged(seconds);
}

void Settings::setDisplayDuration(int minutes)
{
    minutes = std::clamp(minutes, ActivitySettings::DurationMin, ActivitySettings::DurationMax);
    if (minutes == m_displayDuration)
        return;
    m_displayDuration = minutes;
    Q_EMIT displayDurationChanged(minutes);
}

void Settings::setWaitChartEnabled(bool enabled)
{
    if (enabled == m_waitChart)
        return;
    m_waitChart = enabled;
    Q_EMIT waitChartEnabledChanged(enabled);
}

// Unlike the other setters, this one emits on every call, even when nothing changed.
void Settings::setConnection(const ConnectionSetting& setting, bool withDefaults)
{
    ConnectionSetting s = setting;
    if (withDefaults)
        s.applyDefaults();
    m_connectionFile = s.connectionFile;
    m_collectionStart = s.startTime;
    m_collectionEnd = s.endTime;
    Q_EMIT connectionChanged();
}

int Settings::sampleTimeout() const
{
    // With no configured timeout, it is three refresh intervals, but never below
    // MinimumSampleTimeout. A refresh of 5 seconds gives 15 unless the minimum is larger.
    if (m_sampleTimeout > 0)
        return m_sampleTimeout;
    return std::max(MinimumSampleTimeout, 3 * m_refreshInterval);
}

void Settings::setHistoryKeepDays(int days)
{
    days = std::clamp(days, 0, HistoryKeepDaysMax);
    if (days == m_historyKeepDays)
        return;
    m_historyKeepDays = days;
    Q_EMIT historyKeepDaysChanged(days);
}

void Settings::setHistoryServer(const HistoryServer& server)
{
    if (server == m_historyServer)
        return;
    m_historyServer = server;
    Q_EMIT historyServerChanged();
}

void Settings::loadActivity(const IniFile& ini)
{
    {
        using namespace SettingKeys;
        // When Backend is present but not PostgreSQL (case-insensitive), a default HistoryServer
        // is applied, which means the local history.
        if (ini.hasKey(HistorySection, HistoryBackendKey)) {
            HistoryServer server;
            if (ini.readString(HistorySection, HistoryBackendKey)
                    .trimmed()
                    .compare(u"PostgreSQL", Qt::CaseInsensitive) == 0) {
                server.host = ini.readString(HistorySection, HistoryHostKey).trimmed();
                // A missing or non-numeric port falls back to 5432, and a number outside 1..65535
                // is clamped.
                server.port =
                    spinValueFromText(ini.readString(HistorySection, HistoryPortKey), 1, 65535, 5432);
                server.database = ini.readString(HistorySection, HistoryDatabaseKey).trimmed();
                server.user = ini.readString(HistorySection, HistoryUserKey).trimmed();
            }
            setHistoryServer(server);
        }
    }
    if (ini.hasKey(SettingKeys::HistorySection, SettingKeys::KeepRawDaysKey))
        setHistoryKeepDays(
            spinValueFromText(ini.readString(SettingKeys::HistorySection, SettingKeys::KeepRawDaysKey), 0,
                              HistoryKeepDaysMax, m_historyKeepDays));
    // Starting from the current values lets absent keys keep them. The setters then clamp the
    // values and emit the signals.
    ActivitySettings s;
    s.refreshInterval = m_refreshInterval;
    s.duration = m_displayDuration;
    s.load(ini);
    setRefreshInterval(s.refreshInterval);
    setDisplayDuration(s.duration);
    const QString& section = SettingKeys::ActivitySection;
    if (ini.hasKey(section, SampleTimeoutKey))
        m_sampleTimeout = spinValueFromText(ini.readString(section, SampleTimeoutKey), 1, 86400, 0);
    if (ini.hasKey(section, AutoReconnectKey)) {
        const QString value = ini.readString(section, AutoReconnectKey).trimmed().toLower();
        // Only 0, no, false or off (any case) turn reconnecting off. "Yes", an empty value and any
        // other text turn it on.
        m_autoReconnect = !(value == u"0" || value == u"no" || value == u"false" || value == u"off");
    }
    if (ini.hasKey(section, AnalysisTimeoutKey))
        m_analysisTimeout =
            spinValueFromText(ini.readString(section, AnalysisTimeoutKey), 1, 86400, m_analysisTimeout);
}

void Settings::saveActivity(IniFile& ini) const
{
    ActivitySettings s;
    s.refreshInterval = m_refreshInterval;
    s.duration = m_displayDuration;
    s.save(ini);
    // A zero is written only when the key already exists, so a file that never had it stays
    // without it.
    if (m_historyKeepDays != 0 || ini.hasKey(SettingKeys::HistorySection, SettingKeys::KeepRawDaysKey))
        ini.writeString(SettingKeys::HistorySection, SettingKeys::KeepRawDaysKey,
                        QString::number(m_historyKeepDays));
    using namespace SettingKeys;
    if (m_historyServer.isSet() || ini.hasKey(HistorySection, HistoryBackendKey)) {
        const bool server = m_historyServer.isSet();
        // When no server is set but the key existed, Backend becomes SQLite, and the host, port,
        // database and user of the default HistoryServer are written too.
        ini.writeString(HistorySection, HistoryBackendKey,
                        server ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"));
        ini.writeString(HistorySection, HistoryHostKey, m_historyServer.host);
        ini.writeString(HistorySection, HistoryPortKey, QString::number(m_historyServer.port));
        ini.writeString(HistorySection, HistoryDatabaseKey, m_historyServer.database);
        ini.writeString(HistorySection, HistoryUserKey, m_historyServer.user);
    }
}

void Settings::loadConnection(const IniFile& ini, bool withDefaults)
{
    setConnection(ConnectionSetting::read(ini), withDefaults);
}
