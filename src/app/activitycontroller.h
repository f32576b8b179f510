#pragma once

#include <QObject>

class ActiveSessionsPage;
class AllSessionsPage;
class BlockingPage;
class DataModule;
class Exporter;
struct ExportState;

// Runs the session pages' queries on the connections' workers and saves their grids:
// "Active Sessions" (with or without plans) and "All Sessions" on the monitoring
// connection, "SQL Blocking" on the analysis connection by button, F5, F6 and the
// sampling tick's step.
class ActivityController final : public QObject {
    Q_OBJECT
public:
    ActivityController(DataModule* dm, Exporter* exporter, ActiveSessionsPage* active, AllSessionsPage* all,
                       BlockingPage* blocking, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ActivityController)

    // A blocking query is on its way.
    bool isBlockingRunning() const { return m_blockingOut; }

public Q_SLOTS:
    void runActiveSessions();
    void runAllSessions();
    // "Execute Query" on the blocking page: saves when "Auto save?" is checked.
    void runBlocking();
    // F5: runs the query, then saves whatever "Auto save?" says.
    void rerunAndSaveBlocking();
    // "Save blocking grid view" and F6: the list as it is.
    void saveBlocking();
    // The sampling tick's step: as "Execute Query" while "Auto collect?" is checked; a
    // step still out when the next comes is skipped.
    void blockingStep();
    // The same tick for "Active Sessions": every so many ticks while its auto refresh is
    // on, skipped while the analysis connection is busy or the last list is still out.
    void activeSessionsStep();

    // After a session was killed: the lists that show sessions are taken again.
    void refreshAfterKill();

    void saveActiveSessions();
    void savePlan();
    void saveAllSessions();

private:
    enum class BlockingSave { WhenAutoSave, Always };
    void queryBlocking(BlockingSave save);
    ExportState stateFor(bool connectionOpen, bool hasRows) const;

    DataModule* m_dm;
    Exporter* m_exporter;
    ActiveSessionsPage* m_active;
    AllSessionsPage* m_all;
    BlockingPage* m_blocking;
    bool m_blockingOut = false;
    bool m_activeOut = false;
    int m_ticksSinceActive = 0;
};
