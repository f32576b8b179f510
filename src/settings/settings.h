#pragma once

#include <QObject>
#include <QString>

class IniFile;
struct ConnectionSetting;

// A shared history on a PostgreSQL server instead of the Tolvane.db file. No password:
// libpq reads it from ~/.pgpass.
struct HistoryServer {
    QString host; // empty: the history is the Tolvane.db file
    int port = 5432;
    QString database;
    QString user;

    bool isSet() const { return !host.isEmpty(); }
    friend bool operator==(const HistoryServer&, const HistoryServer&) = default;
};

// The program's settings while it runs, shared by the ribbon, the settings dialog, the
// sampling cycle and the INI files. Widgets bind to it; components read it and follow
// its change signals.
class Settings final : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultAnalysisTimeout = 600;
    static constexpr int MinimumSampleTimeout = 15;

    explicit Settings(QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(Settings)

    // Seconds between samples; clamped to the ribbon's range.
    int refreshInterval() const { return m_refreshInterval; }
    void setRefreshInterval(int seconds);
    // Minutes of samples the charts show; clamped to the ribbon's range.
    int displayDuration() const { return m_displayDuration; }
    void setDisplayDuration(int minutes);
    // "Display waittype (ms/sec)?": the wait chart is fed at every sample.
    bool waitChartEnabled() const { return m_waitChart; }
    void setWaitChartEnabled(bool enabled);

    // SQLConnection.ini: the start-up profile and the daily collection window.
    const QString& connectionFile() const { return m_connectionFile; }
    const QString& collectionStart() const { return m_collectionStart; }
    const QString& collectionEnd() const { return m_collectionEnd; }
    // At start-up empty times become the default window; a setting saved while the
    // program runs is taken as it stands.
    void setConnection(const ConnectionSetting& setting, bool withDefaults = true);

    // The timeout of the sampling tick's statements: a few refresh intervals, so a slow
    // server costs a few skipped ticks, never a frozen window.
    int sampleTimeout() const;
    // A fixed timeout instead (seconds; 0 derives it again).
    void setSampleTimeout(int seconds) { m_sampleTimeout = seconds; }
    // The timeout of on-demand analysis queries, which may scan a large database.
    int analysisTimeout() const { return m_analysisTimeout; }

    // After a lost connection the program connects again by itself.
    bool autoReconnect() const { return m_autoReconnect; }
    void setAutoReconnect(bool on) { m_autoReconnect = on; }

    // Days of raw samples the history keeps; 0 keeps them all (the default). The per-minute
    // and per-hour summaries are kept for ever.
    int historyKeepDays() const { return m_historyKeepDays; }
    void setHistoryKeepDays(int days);
    static constexpr int HistoryKeepDaysMax = 36500;

    // Where the history is kept: the file unless a server is set.
    const HistoryServer& historyServer() const { return m_historyServer; }
    void setHistoryServer(const HistoryServer& server);

    // Tolvane.ini, section "SQL Activity Settings" (and "History Settings" for the
    // retention): absent keys leave values unchanged.
    void loadActivity(const IniFile& ini);
    void saveActivity(IniFile& ini) const;
    // SQLConnection.ini.
    void loadConnection(const IniFile& ini, bool withDefaults = true);

Q_SIGNALS:
    void refreshIntervalChanged(int seconds);
    void displayDurationChanged(int minutes);
    void waitChartEnabledChanged(bool enabled);
    void connectionChanged();
    void historyKeepDaysChanged(int days);
    void historyServerChanged();

private:
    int m_refreshInterval;
    int m_displayDuration;
    bool m_waitChart = false;
    QString m_connectionFile;
    QString m_collectionStart;
    QString m_collectionEnd;
    int m_analysisTimeout = DefaultAnalysisTimeout;
    int m_sampleTimeout = 0; // 0: derived from the refresh interval
    bool m_autoReconnect = true;
    int m_historyKeepDays = 0;
    HistoryServer m_historyServer;
};
