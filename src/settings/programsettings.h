#pragma once

#include <QString>

class IniFile;

// The ribbon's spin edits: a text that is not a whole number leaves the value as it
// was; a number is clamped to the edit's range.
int spinValueFromText(const QString& text, int minimum, int maximum, int current);

// Tolvane.ini, section "SQL Activity Settings".
struct ActivitySettings {
    static constexpr int RefreshMin = 1, RefreshMax = 10000, RefreshDefault = 5;
    static constexpr int DurationMin = 1, DurationMax = 720, DurationDefault = 10;

    int refreshInterval = RefreshDefault; // seconds
    int duration = DurationDefault;       // minutes

    // Absent keys leave the values unchanged.
    void load(const IniFile& ini);
    // Writes refresh interval, then duration.
    void save(IniFile& ini) const;
};

// SQLConnection.ini, section "Connection Setting".
struct ConnectionSetting {
    static inline const QString DefaultStart = QStringLiteral("12:00 AM");
    static inline const QString DefaultEnd = QStringLiteral("11:59 PM");

    QString connectionFile;
    QString startTime;
    QString endTime;

    // Reads the three keys, empty when absent; no defaults, no checks.
    static ConnectionSetting read(const IniFile& ini);
    // Empty start and end times become the defaults, as at start-up.
    void applyDefaults();
    // Writes profile path, end time, start time, in that order.
    void write(IniFile& ini) const;
};

namespace SettingKeys {
inline const QString ActivitySection = QStringLiteral("SQL Activity Settings");
inline const QString RefreshKey = QStringLiteral("nRefreshInterval.Text");
inline const QString DurationKey = QStringLiteral("nDuration.Text");
inline const QString ConnectionSection = QStringLiteral("Connection Setting");
inline const QString ConnectionFileKey = QStringLiteral("ConnectionFile.Text");
inline const QString EndTimeKey = QStringLiteral("tEndTime.Text");
inline const QString StartTimeKey = QStringLiteral("tStartTime.Text");
inline const QString TolvaneIni = QStringLiteral("Tolvane.ini");
// Written by the settings dialog only: a file without it keeps every sample.
inline const QString HistorySection = QStringLiteral("History Settings");
inline const QString KeepRawDaysKey = QStringLiteral("nKeepRawDays.Text");
// The shared history: Backend=PostgreSQL with Host, Port, Database and User (never a
// password); absent, or Backend=SQLite, the history is Tolvane.db.
inline const QString HistoryBackendKey = QStringLiteral("Backend");
inline const QString HistoryHostKey = QStringLiteral("Host");
inline const QString HistoryPortKey = QStringLiteral("Port");
inline const QString HistoryDatabaseKey = QStringLiteral("Database");
inline const QString HistoryUserKey = QStringLiteral("User");
inline const QString ConnectionIni = QStringLiteral("SQLConnection.ini");
} // namespace SettingKeys
