#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class ActivityController;
class SessionKiller;
class SessionDetailController;
class DeadlockController;
class DeadlockPage;
class DatabaseController;
class DatabasePages;
class ActiveSessionsPage;
class AllSessionsPage;
class BlockingPage;
class ChartPage;
class ChartRefresher;
class ConnectSequence;
class CurrentValuesGrid;
class InMemoryDataPage;
class WaitDetailPage;
class DemoServer;
class Exporter;
class ServerInfoGrid;
class HistoryPages;
class Reconnector;
class SamplingCycle;
class Settings;
class StartupSequence;
class DataModule;
class ConnectionDialog;
class MainWindow;
class SettingsDialog;

// The program's objects and how they talk: the main window, the data module, the
// settings dialog, then the pieces that drive them. Created by the program entry in
// this order; tests create one to run the program against the simulated server.
class AppWiring final : public QObject {
    Q_OBJECT
public:
    AppWiring();
    ~AppWiring() override;
    Q_DISABLE_COPY_MOVE(AppWiring)

    Settings* settings() const { return m_settings.get(); }
    MainWindow* mainWindow() const { return m_main.get(); }
    DataModule* dm() const { return m_dm.get(); }
    SettingsDialog* settingsDialog() const { return m_setting; }
    StartupSequence* startup() const { return m_startup; }
    SamplingCycle* cycle() const { return m_cycle; }
    ConnectSequence* connectSequence() const { return m_connect; }
    Reconnector* reconnector() const { return m_reconnector; }
    HistoryPages* historyPages() const { return m_history; }

    // "SQL Server to Monitor": the connection dialog, created on first use, modal.
    void openConnectionDialog();
    // The dialog built and shown without running its own event loop (for tests).
    ConnectionDialog* showConnectionDialog();

    // `--demo`: starts the simulated instance and connects to it at start-up, as if
    // a profile named it, without writing any settings.
    void useDemoServer();

    // "Default vertical position": the splitters of the window and of every chart page.
    void resetSplitters();

    ChartRefresher* refresher() const { return m_refresher; }
    CurrentValuesGrid* currentGrid() const { return m_currentGrid; }
    WaitDetailPage* waitDetail() const { return m_waitDetail; }
    InMemoryDataPage* inMemoryPage() const { return m_inMemory; }
    ActiveSessionsPage* activeSessionsPage() const { return m_activeSessions; }
    AllSessionsPage* allSessionsPage() const { return m_allSessions; }
    BlockingPage* blockingPage() const { return m_blocking; }
    ServerInfoGrid* serverInfo() const { return m_serverInfo; }
    ActivityController* activity() const { return m_activity; }
    SessionKiller* sessionKiller() const { return m_killer; }
    SessionDetailController* sessionDetail() const { return m_sessionDetail; }
    DeadlockPage* deadlockPage() const { return m_deadlockPage; }
    DeadlockController* deadlocks() const { return m_deadlocks; }
    Exporter* exporter() const { return m_exporter; }
    DatabasePages* databasePages() const { return m_databasePages; }
    DatabaseController* database() const { return m_database; }

private:
    ConnectionDialog* createConnectionDialog();
    void buildLivePages();
    void buildActivityPages();
    void buildDatabasePages();
    // The sampling step's part for "Wait Detail", when that page is in front.
    void refreshWaitDetail();

    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<DataModule> m_dm;
    SettingsDialog* m_setting;
    StartupSequence* m_startup;
    SamplingCycle* m_cycle;
    ConnectSequence* m_connect;
    Reconnector* m_reconnector;
    HistoryPages* m_history;
    ChartRefresher* m_refresher = nullptr;
    QList<ChartPage*> m_chartPages;
    CurrentValuesGrid* m_currentGrid = nullptr;
    WaitDetailPage* m_waitDetail = nullptr;
    InMemoryDataPage* m_inMemory = nullptr;
    Exporter* m_exporter = nullptr;
    ActiveSessionsPage* m_activeSessions = nullptr;
    AllSessionsPage* m_allSessions = nullptr;
    BlockingPage* m_blocking = nullptr;
    ServerInfoGrid* m_serverInfo = nullptr;
    ActivityController* m_activity = nullptr;
    SessionKiller* m_killer = nullptr;
    SessionDetailController* m_sessionDetail = nullptr;
    DeadlockPage* m_deadlockPage = nullptr;
    DeadlockController* m_deadlocks = nullptr;
    DatabasePages* m_databasePages = nullptr;
    DatabaseController* m_database = nullptr;
    QPointer<ConnectionDialog> m_connectionDialog;
    std::unique_ptr<DemoServer> m_demo;
};
