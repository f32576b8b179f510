#pragma once

#include "simserver/simtypes.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <atomic>
#include <optional>

namespace ActivityWorkload {
struct Client;
struct Work;
struct Scenario;
} // namespace ActivityWorkload

// What the simulated server's sessions are doing, for the session, blocking and
// server-information queries: a handful of client programs whose requests come and go,
// a blocking episode every few minutes that lasts a few sampling ticks, cached plans as
// showplan XML, and the description of the server. Every answer is a function of the
// seed and of the time asked about, so tests can walk the clock.
class ActivityModel final {
public:
    // Queries answered, by their batch marker.
    static inline const QStringList Markers{
        QStringLiteral("ActiveQuery"), QStringLiteral("ActiveQueryPlan"), QStringLiteral("SessionAllQry"),
        QStringLiteral("BlockingQry"), QStringLiteral("ServerQry"),       QStringLiteral("ServerQry2005")};
    // Every session with what must be known before ending one; answered by killCandidates().
    static inline const QString KillCandidatesMarker = QStringLiteral("KillCandidateQry");
    // One blocking episode starts somewhere in each window of this length.
    static constexpr int EpisodeWindowSeconds = 180;

    explicit ActivityModel(quint32 seed = 20141107);
    Q_DISABLE_COPY_MOVE(ActivityModel)

    // The answer to one of Markers at the time `now`; nothing for any other marker. A
    // server-information form the version does not support fails as the server would.
    std::optional<SimResponse> respond(const QString& marker, const QDateTime& now) const;

    // The server's major version: 16 (SQL Server 2022) unless set; 9 is SQL Server 2005.
    void setMajorVersion(int major);
    int majorVersion() const;
    QString productVersion() const; // "16.0.4115.5"
    QString versionBanner() const;  // @@VERSION

    // The server restarted at this moment: it is the start time from now on.
    void setRestartedAt(const QDateTime& when)
    {
        m_restartedAt = when.toMSecsSinceEpoch();
        m_killedAt.clear();
    }

    // The blocking chain at `now`, from the most blocked session to the head of the
    // chain; empty between episodes.
    QList<int> blockingChain(const QDateTime& now) const;

    // The sessions as the performance sample counts them at `now`, from the same state
    // the session lists show: system and user sessions, the requests running (the rows
    // of the active-request list) and the sessions blocked (the rows of the blocking list).
    struct SessionCounts {
        int system = 0;
        int user = 0;
        int running = 0;
        int blocked = 0;
    };
    SessionCounts sessionCounts(const QDateTime& now) const;

    // KILL from the session `asking` at `now`: the server's error for a session that
    // cannot be ended, else nothing, and the session is gone from every answer; the
    // sessions it blocked move on. Its program connects again when the next episode
    // window begins. A restart forgets every kill.
    std::optional<SimMessage> kill(int sessionId, int asking, const QDateTime& now);
    bool isGone(int sessionId, const QDateTime& now) const
    {
        return gone(sessionId, now.toMSecsSinceEpoch());
    }
    // The answer to KillCandidatesMarker for the session asking.
    SimResponse killCandidates(const QDateTime& now, int asking) const;

    // One session in detail (the session detail query's four result sets), as the session
    // `asking` sees it at `now`; every set empty for a session that is not there.
    SimResponse sessionDetail(int sessionId, int asking, const QDateTime& now) const;
    // The session's input buffer: one row of event type, parameter count and text.
    SimResponse inputBuffer(int sessionId, int asking, const QDateTime& now) const;

    // The deadlocks the system_health session kept up to `now`: a deadlock ends some of
    // the blocking windows, the victim chosen as the server would (the cheaper rollback).
    // The event file holds a day of them, the ring buffer only the newest few.
    struct Deadlock {
        QDateTime time;
        QString graph; // the <deadlock> element
    };
    static constexpr int RingBufferDeadlocks = 6;
    QList<Deadlock> deadlocks(const QDateTime& now, bool fromEventFile) const;

private:
    struct Episode {
        bool on = false;
        qint64 startMs = 0;
        qint64 endMs = 0;
        const ActivityWorkload::Scenario* scenario = nullptr;
    };

    struct Request {
        bool active = false;
        const ActivityWorkload::Work* work = nullptr;
        qint64 startMs = 0; // of the request, or of the last one when idle
        QString status;     // running, runnable, suspended
        QString waitType;   // empty when not waiting
        qint64 waitMs = 0;
        QString waitResource;    // as the request reports it
        QString waitDescription; // as the waiting task reports it
        int blockedBy = 0;
        qint64 cpuMs = 0;
        qint64 reads = 0;
        qint64 writes = 0;
        qint64 logicalReads = 0;
        qint64 rows = 0;
        double percentComplete = 0;
    };

    double unit(int tag, qint64 a, qint64 b = 0) const;
    Episode episodeAt(qint64 t) const;
    Request requestOf(const ActivityWorkload::Client& client, qint64 t, const Episode& episode) const;
    Request scheduledRequest(const ActivityWorkload::Client& client, qint64 t) const;
    void describeProgress(Request& request, qint64 t) const;
    qint64 serverStart(qint64 t) const;
    qint64 loginTime(int sessionId, qint64 t) const;
    bool gone(int sessionId, qint64 t) const;

    SimResponse activeRequests(qint64 t, bool withPlans) const;
    SimResponse allSessions(qint64 t) const;
    SimResponse blocking(qint64 t) const;
    SimResponse serverDescription(qint64 t, bool for2005) const;
    struct SessionState;
    std::optional<SessionState> sessionState(int sessionId, int asking, qint64 t) const;
    QString deadlockGraph(qint64 window, qint64 t) const;

    quint32 m_seed;
    std::atomic<int> m_major{16};
    std::atomic<qint64> m_restartedAt{0};
    QHash<int, qint64> m_killedAt; // by session; the owner serialises access
};
