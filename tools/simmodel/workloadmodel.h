#pragma once

#include "simmodel/activitymodel.h"
#include "simmodel/estatemodel.h"
#include "simserver/responder.h"

#include <QDateTime>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <array>
#include <functional>

// A small model of a working SQL Server behind the program's own queries, for the
// demo and for trying the program without a server. Counters grow at rates that
// follow a CPU load wandering between busy and quiet spells; waits spread over the
// categories, and the detail also reports a few wait types the category table does not
// list (CPU pressure as SOS_SCHEDULER_YIELD among them); a few sessions come and go.
// Every answer is marked as simulated. A marked text is answered only when it is the text
// the model was written for (KnownTexts); the snapshot batch reports no rates on a
// session's first run, which has no previous snapshot, as on the server.
class WorkloadModel final : public Responder {
public:
    static inline const QString InstanceName = QStringLiteral("SIMULATED\\TOLVANE");

    explicit WorkloadModel(quint32 seed = 20141107);
    Q_DISABLE_COPY_MOVE(WorkloadModel)

    std::optional<SimResponse> respond(const SimRequest& request) override;
    QList<SimDatabase> databases() const override;
    void serverRestarted() override;

    // Whether the login holds VIEW SERVER STATE, as the permission query reports it
    // (granted unless told otherwise).
    void setViewServerState(bool granted);
    // Whether the login may KILL (ALTER ANY CONNECTION; granted unless told otherwise).
    void setMayKill(bool granted);
    static inline const QString LoginName = QStringLiteral("[TOLVANE\\monitor]");

    // The instance name (@@SERVERNAME) in every answer; InstanceName unless set, before
    // the server starts. Several simulated instances side by side each take one.
    void setInstanceName(const QString& name) { m_instanceName = name; }
    const QString& instanceName() const { return m_instanceName; }
    // Whether system_health has its event file target (SQL Server 2012 on); without it the
    // deadlock history comes from the ring buffer.
    void setDeadlockFileTarget(bool present);

    // The server's major version in every answer (16 unless set; 9 is SQL Server 2005).
    void setMajorVersion(int major) { m_activity.setMajorVersion(major); }

    // The time every answer is computed for; the wall clock unless set.
    void setClock(std::function<QDateTime()> clock);
    // The sessions and blocking episodes.
    const ActivityModel& activity() const { return m_activity; }

    // The databases behind the analysis pages.
    EstateModel& estate() { return m_estate; }

    // The load now, 0 to 1; exposed for tests of the model's shape.
    double loadAt(const QDateTime& when);

private:
    SimResponse snapshot(const QDateTime& now, int sessionId);
    SimResponse serverDate(const QDateTime& now) const;
    SimResponse version() const;
    SimResponse permission() const;
    SimResponse avgWaitingTask(const QDateTime& now);
    SimResponse waitStats(const QDateTime& now);
    SimResponse waitStatsAll();
    void advance(const QDateTime& now);
    double noise(double spread);
    SimResponse kill(const SimRequest& request, const QDateTime& now);
    // The session detail pane's queries and the deadlock history.
    std::optional<SimResponse> sessionTools(const SimRequest& request, const QString& marker,
                                            const QDateTime& now) const;

    QMutex m_mutex;
    QRandomGenerator m_random;
    QDateTime m_last;
    double m_load = 0.3;
    double m_target = 0.3;
    QDateTime m_spellEnds;
    std::array<double, 16> m_waits{}; // ms/sec per category, smoothed
    double m_avgWaiting = 0;
    QString m_instanceName = InstanceName;
    bool m_viewServerState = true;
    bool m_mayKill = true;
    bool m_deadlockFileTarget = true;
    std::function<QDateTime()> m_clock;
    // Sessions whose snapshot batch has stored a previous snapshot to subtract from.
    QSet<int> m_sessionsWithSnapshot;
    EstateModel m_estate;
    ActivityModel m_activity; // sessions, blocking and the server's description
};
