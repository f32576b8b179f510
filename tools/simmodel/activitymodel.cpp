/*
 * Simulates a server's activity views from a seed and the clock alone. Each figure comes from
 * unit, a hash of the seed, a purpose tag and one or two integers, so every query made at the same
 * instant sees the same sessions, waits and counters. Time is cut into episode windows, each of
 * which runs one blocking scenario for a short stretch. requestOf decides for each client whether
 * it is blocked, is a scenario's head, or runs its own slot schedule, and describeProgress fills
 * in the request's counters. The list queries walk clients() through requestOf against a single
 * episodeAt per call, respond picks one by marker, and kill is the only method here that changes
 * state.
 */
#include "simmodel/activitymodel.h"

#include "simmodel/activityworkload.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

using namespace ActivityWorkload;

namespace {

// One tick is the span over which a request's running, runnable or suspended state and a parallel
// worker's wait stay fixed; draws keyed on floorDiv(t, TickMs) change only when t crosses a 5 s
// boundary.
constexpr qint64 TickMs = 5000;
constexpr qint64 HourMs = 3600 * 1000;
constexpr qint64 DayMs = 24 * HourMs;

// What a random draw is for, so that draws for different purposes never coincide.
enum Tag {
    // Starting at 1 and counting up keeps every tag distinct; unit shifts the tag into the top
    // byte before hashing, so a draw for one purpose never equals a draw for another with the same
    // integers.
    EpisodeStart = 1,
    EpisodeLength,
    EpisodeScenario,
    Phase,
    Busy,
    Pick,
    StartAt,
    Length,
    State,
    WaitPick,
    WaitShare,
    Login,
    Memory,
    Worker
};

// Rounds toward negative infinity, where C++ division rounds toward zero, so slots and windows
// stay evenly spaced before the epoch and after a negative phase shift: floorDiv(-1, 5000) is -1,
// not 0. b must be positive.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The SplitMix64 mixing step: each call spreads every input bit over the whole 64-bit result, so
// neighbouring integers give unrelated outputs.
quint64 splitMix(quint64 x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

QDateTime at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// Milliseconds as the session function formats them: HH:MM:SS:mmm, "<days>d " in front.
QString hms(qint64 ms)
{
    // Example: 90061001 ms is 1 day with 3661001 ms left, written "1d 01:01:01:001". Without days
    // the text is 12 characters; left(19) keeps very long spans within the 19-character columns
    // this text goes into.
    const qint64 days = ms / DayMs;
    const QString text = QStringLiteral("%1:%2:%3:%4")
                             .arg((ms % DayMs) / HourMs, 2, 10, QLatin1Char('0'))
                             .arg((ms % HourMs) / 60000, 2, 10, QLatin1Char('0'))
                             .arg((ms % 60000) / 1000, 2, 10, QLatin1Char('0'))
                             .arg(ms % 1000, 3, 10, QLatin1Char('0'));
    return (days > 0 ? QString::number(days) + QStringLiteral("d ") + text : text).left(19);
}

// A date as the server's style 109 writes it: "Mar  3 2024  3:12:44:380AM".
QString style109(const QDateTime& when)
{
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = when.date();
    const QTime t = when.time();
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QStringLiteral("%1 %2 %3 %4:%5:%6:%7%8")
        .arg(QLatin1String(months[d.month() - 1]))
        .arg(d.day(), 2)
        .arg(d.year())
        .arg(hour12, 2)
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(t.msec(), 3, 10, QLatin1Char('0'))
        .arg(t.hour() < 12 ? QLatin1String("AM") : QLatin1String("PM"));
}

// An empty string becomes a null QVariant, so the column reads as NULL rather than as an empty
// text.
QVariant textOrNull(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Background sessions of the engine: command, wait type, and the period of the wait.
struct SystemTask {
    int sessionId;
    const char* command;
    const char* waitType;
    qint64 periodMs;
};
// Ids 1 to 10, the same range the session detail code treats as background sessions; kill refuses
// each of them with message 6107.
constexpr SystemTask SystemTasks[] = {
    {1, "XE TIMER", "XE_TIMER_EVENT", 30000},
    {2, "LOG WRITER", "LOGMGR_QUEUE", 40},
    {3, "LAZY WRITER", "LAZYWRITER_SLEEP", 1000},
    {4, "LOCK MONITOR", "REQUEST_FOR_DEADLOCK_SEARCH", 5000},
    {5, "SIGNAL HANDLER", "KSOURCE_WAKEUP", 0},
    {6, "RESOURCE MONITOR", "", 0},
    {7, "XE DISPATCHER", "XE_DISPATCHER_WAIT", 60000},
    {8, "CHECKPOINT", "CHECKPOINT_QUEUE", 60000},
    {9, "TASK MANAGER", "ONDEMAND_TASK_QUEUE", 0},
    {10, "BRKR EVENT HNDLR", "BROKER_EVENTHANDLER", 0},
};

// The program's own two connections, monitoring and analysis.
constexpr int OwnSessions[] = {51, 52};
// The same login text that sessionState gives the program's own sessions, so the list and the
// detail agree.
const QString OwnLogin = QStringLiteral("TOLVANE\\monitor");

} // namespace

// The seed is the only input besides the clock: two models built with the same seed give the same
// answers at the same instant, apart from kills.
ActivityModel::ActivityModel(quint32 seed)
    : m_seed(seed)
{}

double ActivityModel::unit(int tag, qint64 a, qint64 b) const
{
    // Hashes the tagged seed, then folds in a and hashes again, then b and once more, so changing
    // any one argument changes the whole result. The top 53 bits times 2^-53 give a double in [0,
    // 1); it never reaches 1, which lets callers multiply by a size and use the result as an
    // index.
    const quint64 h = splitMix(splitMix(splitMix(m_seed ^ (quint64(tag) << 56)) ^ quint64(a)) ^ quint64(b));
    return double(h >> 11) * 0x1.0p-53;
}

ActivityModel::Episode ActivityModel::episodeAt(qint64 t) const
{
    // Any t inside the same window gives the same index and so the same start, length and
    // scenario, whichever query asks.
    const qint64 window = EpisodeWindowSeconds * 1000LL;
    const qint64 index = floorDiv(t, window);
    Episode e;
    // Between 20 s and 2 minutes into its window, for 15 to 35 s: three to seven ticks.
    e.startMs = index * window + qint64((20 + unit(EpisodeStart, index) * 100) * 1000);
    e.endMs = e.startMs + qint64((15 + unit(EpisodeLength, index) * 20) * 1000);
    const std::vector<Scenario>& all = scenarios();
    // The draw is below 1, so the index is always below all.size().
    e.scenario = &all[size_t(unit(EpisodeScenario, index) * double(all.size()))];
    // Outside [startMs, endMs) the struct still names the window's scenario; callers must check on
    // before using it.
    e.on = t >= e.startMs && t < e.endMs;
    return e;
}

qint64 ActivityModel::serverStart(qint64 t) const
{
    // Restarted in the Sunday maintenance window, at least a day ago. Day 0 was a Thursday.
    const qint64 week = 7 * DayMs;
    // Three days after day 0 lands on a Sunday; the rest of the sum is the time of day of the
    // restart, 03:12:44.380.
    const qint64 sunday = 3 * DayMs + 3 * HourMs + 12 * 60000 + 44380;
    // Subtracting a day before rounding down to whole weeks picks the latest scheduled restart at
    // least one day before t: an instant half a day after a scheduled restart yields the restart a
    // week earlier.
    const qint64 scheduled = floorDiv(t - DayMs - sunday, week) * week + sunday;
    const qint64 restarted = m_restartedAt;
    // A restart recorded after the scheduled one replaces it, but only once t has reached it, so
    // an earlier clock still sees the scheduled time.
    return restarted > scheduled && restarted <= t ? restarted : scheduled;
}

qint64 ActivityModel::loginTime(int sessionId, qint64 t) const
{
    // Each client logs in 0.5 to 20.5 hours after the server started, a fixed offset per session
    // id, never later than t itself.
    return std::min(t, serverStart(t) + qint64((0.5 + unit(Login, sessionId) * 20) * HourMs));
}

bool ActivityModel::gone(int sessionId, qint64 t) const
{
    // Not yet killed at t, or never killed: the session is present.
    const auto it = m_killedAt.constFind(sessionId);
    if (it == m_killedAt.cend() || t < *it)
        return false;
    const qint64 window = EpisodeWindowSeconds * 1000LL;
    // A killed session stays away only until its episode window ends; from the next window on, the
    // same session id shows up again with its usual schedule.
    return floorDiv(t, window) == floorDiv(*it, window);
}

std::optional<SimMessage> ActivityModel::kill(int sessionId, int asking, const QDateTime& now)
{
    const qint64 t = now.toMSecsSinceEpoch();
    // The checks run in this order, so killing one's own session gives 6104 even for a system id,
    // and a system id gives 6107 before the existence check.
    if (sessionId == asking)
        return SimMessage{6104, QStringLiteral("Cannot use KILL to kill your own process."), 16};
    for (const SystemTask& task : SystemTasks)
        if (task.sessionId == sessionId)
            return SimMessage{6107, QStringLiteral("Only user processes can be killed."), 14};
    // A second kill of a session already gone in this window gets 6106, as does an id with no
    // client.
    if (!client(sessionId) || gone(sessionId, t))
        return SimMessage{6106, QStringLiteral("Process ID %1 is not an active process ID.").arg(sessionId),
                          16};
    // A kill that succeeds only records its time and returns no message; gone and every query read
    // this time from then on.
    m_killedAt.insert(sessionId, t);
    return std::nullopt;
}

SimResponse ActivityModel::killCandidates(const QDateTime& now, int asking) const
{
    const qint64 t = now.toMSecsSinceEpoch();
    SimResultSet set;
    set.columns = {SimColumn::smallInt("SessionID"),         SimColumn::bit("IsUserProcess"),
                   SimColumn::bit("IsOwnProcess"),           SimColumn::nVarChar("LoginName", 128),
                   SimColumn::nVarChar("HostName", 128),     SimColumn::nVarChar("ProgramName", 128),
                   SimColumn::nVarChar("DatabaseName", 128), SimColumn::nVarChar("Status", 30),
                   SimColumn::integer("OpenTransactions"),   SimColumn::nVarChar("StatementText", 4000)};
    // Background tasks first, then the program's own two sessions, then one row for each client
    // not killed in the current window, in clients() order.
    for (const SystemTask& task : SystemTasks)
        set.rows << QVariantList{task.sessionId,
                                 false,
                                 false,
                                 QStringLiteral("sa"),
                                 QString(),
                                 QString(),
                                 QStringLiteral("master"),
                                 QStringLiteral("background"),
                                 0,
                                 QString()};
    for (int id : OwnSessions)
        set.rows << QVariantList{id,
                                 true,
                                 true,
                                 OwnLogin,
                                 QStringLiteral("DEMO-CLIENT"),
                                 QStringLiteral("Tolvane"),
                                 QStringLiteral("tempdb"),
                                 id == asking ? QStringLiteral("running") : QStringLiteral("sleeping"),
                                 0,
                                 QString()};
    const Episode episode = episodeAt(t);
    for (const Client& c : clients()) {
        if (gone(c.sessionId, t))
            continue;
        const Request r = requestOf(c, t, episode);
        const bool head = episode.on && episode.scenario->head == c.sessionId;
        QString statement;
        if (r.active)
            statement = r.work->batchText;
        else if (head)
            statement = episode.scenario->headLastBatch;
        // Counts only user and distributed transactions, plus an idle scenario head; sessionState
        // also counts ReadWrite work as an open transaction.
        const bool userTransaction = r.active && (r.work->transaction == Transaction::User ||
                                                  r.work->transaction == Transaction::Distributed);
        // The classic head of a chain: asleep, its transaction still open.
        const int transactions = userTransaction || (head && !r.active) ? 1 : 0;
        set.rows << QVariantList{c.sessionId,
                                 true,
                                 c.sessionId == asking,
                                 c.login,
                                 c.host,
                                 c.program,
                                 r.active ? databaseName(r.work->databaseId) : QStringLiteral("master"),
                                 r.active ? r.status : QStringLiteral("sleeping"),
                                 transactions,
                                 statement.left(4000)};
    }
    return SimResponse::result(set);
}

ActivityModel::Request ActivityModel::scheduledRequest(const Client& client, qint64 t) const
{
    // Each client runs at most one request per slot; the slots of different clients are
    // out of step.
    const qint64 slot = client.slotSeconds * 1000LL;
    // A per-client offset in [0, slot) that spreads the slot boundaries of different clients
    // across time.
    const qint64 phase = qint64(unit(Phase, client.sessionId) * double(slot));
    const qint64 k = floorDiv(t + phase, slot);
    auto startOf = [&](qint64 index) {
        // A request starts somewhere in the first quarter of its slot, at a point fixed by client
        // and slot index.
        return index * slot - phase + qint64(unit(StartAt, client.sessionId, index) * 0.25 * double(slot));
    };
    Request r;
    const qint64 start = startOf(k);
    const bool busy = unit(Busy, client.sessionId, k) < client.busyShare;
    // A request lasts 21% to 70% of a slot. Starting at most 25% in, it ends by 95% of its slot,
    // before the next slot can start, so one client never has two requests at once.
    const qint64 end = start + qint64((0.3 + 0.7 * unit(Length, client.sessionId, k)) * 0.7 * double(slot));
    // Until this slot's request has started, the last request time is the previous slot's start,
    // whether or not that slot was busy.
    r.startMs = busy && start <= t ? start : startOf(k - 1);
    if (busy && t >= start && t < end) {
        const QStringList& works = client.works;
        r.active = true;
        // The draw picks one of the client's works evenly; works must not be empty.
        r.work = &work(works[int(unit(Pick, client.sessionId, k) * works.size())]);
        r.startMs = start;
    }
    return r;
}

ActivityModel::Request ActivityModel::requestOf(const Client& client, qint64 t, const Episode& episode) const
{
    // Links are tried in their stored order, and the first link that names this client and has
    // already started decides the request.
    if (episode.on) {
        const Scenario& s = *episode.scenario;
        for (const BlockLink& link : s.links) {
            const qint64 blockedAt = episode.startMs + link.startsAfterMs;
            if (link.blocked != client.sessionId || t < blockedAt)
                continue;
            // Once the blocker is gone, the statement counts as running since 180 ms before the
            // block, with counters advancing to t.
            if (gone(link.blocker, t)) {
                // Its blocker was killed: the lock is granted and the statement goes on.
                Request r;
                r.active = true;
                r.work = &work(link.work);
                r.startMs = blockedAt - 180;
                describeProgress(r, t);
                return r;
            }
            Request r;
            r.active = true;
            r.work = &work(link.work);
            r.startMs = blockedAt - 180;
            // The counters stop at the moment of blocking, so a blocked request shows no progress;
            // the state draw is then replaced by a suspended wait on the blocker, whose length
            // grows with t.
            describeProgress(r, blockedAt);
            r.status = QStringLiteral("suspended");
            r.waitType = link.waitType;
            r.waitMs = t - blockedAt;
            r.waitResource = link.waitResource;
            r.waitDescription = link.resourceDescription;
            r.blockedBy = link.blocker;
            return r;
        }
        // The head's request dates from 8 s before the episode. With no headWork it is idle, the
        // case in which the detail and list queries show it asleep inside an open transaction.
        if (s.head == client.sessionId) {
            Request r;
            r.startMs = episode.startMs - 8000;
            if (!s.headWork.isEmpty()) {
                r.active = true;
                r.work = &work(s.headWork);
                describeProgress(r, t);
            }
            return r;
        }
    }
    // Neither blocked nor a head, or no episode running: the client's own slot schedule decides,
    // and progress is filled in only for an active request.
    Request r = scheduledRequest(client, t);
    if (r.active)
        describeProgress(r, t);
    return r;
}

void ActivityModel::describeProgress(Request& r, qint64 t) const
{
    const Work& w = *r.work;
    // Elapsed time counts from the request's start and is never negative; every counter below
    // grows in proportion to it, so 4 s at 500 rows per second gives 2000 rows.
    const double seconds = double(std::max<qint64>(0, t - r.startMs)) / 1000.0;
    r.cpuMs = qint64(seconds * 1000 * w.cpuShare * w.degreeOfParallelism);
    r.reads = qint64(seconds * w.readsPerSecond * 0.3);
    r.logicalReads = qint64(seconds * w.readsPerSecond * 12) + 2;
    r.writes = qint64(seconds * w.writesPerSecond);
    r.rows = qint64(seconds * w.rowsPerSecond);
    // At 6.5 points a second the figure reaches its 99.9 cap after about 15.4 s and then stays
    // there.
    if (w.reportsProgress)
        r.percentComplete = std::min(99.9, seconds * 6.5);
    // What the request is doing at this tick.
    const qint64 tick = floorDiv(t, TickMs);
    // Keyed on the request's start and the tick, so every query within one tick sees the same
    // state for the same request. Roughly 40% of ticks give running and 15% runnable, and the rest
    // give a wait.
    const double u = unit(State, qint64(r.startMs), tick);
    if (u < 0.4) {
        r.status = QStringLiteral("running");
    } else if (u < 0.55 || w.waits.isEmpty()) {
        r.status = QStringLiteral("runnable");
    } else {
        r.status = QStringLiteral("suspended");
        r.waitType = w.waits[int(unit(WaitPick, qint64(r.startMs), tick) * w.waits.size())];
        r.waitMs =
            std::min<qint64>(qint64(seconds * 1000), 1 + qint64(unit(WaitShare, r.startMs, tick) * 900));
        if (r.waitType.startsWith(QLatin1String("PAGEIOLATCH")))
            r.waitResource =
                QStringLiteral("%1:1:%2").arg(w.databaseId).arg(100000 + (r.startMs + tick) % 800000);
        r.waitDescription = r.waitResource;
    }
}

// Returns a list in which each session is blocked by the next, or an empty list outside an
// episode. Links must be stored so that each link's blocked session is the previous link's
// blocker: with links 73→72 and then 74→73, the second does not continue from 72 and is skipped,
// giving [73, 72].
QList<int> ActivityModel::blockingChain(const QDateTime& now) const
{
    const qint64 t = now.toMSecsSinceEpoch();
    const Episode e = episodeAt(t);
    QList<int> chain;
    if (!e.on)
        return chain;
    for (const BlockLink& link : e.scenario->links) {
        // A link counts only once its delay has passed and while neither of its two sessions has
        // been killed.
        if (t < e.startMs + link.startsAfterMs || gone(link.blocked, t) || gone(link.blocker, t))
            continue;
        if (chain.isEmpty())
            chain << link.blocked;
        if (chain.last() == link.blocked)
            chain << link.blocker;
    }
    return chain;
}

// Each marker picks one query at the clock's instant; any other marker gets no response, leaving
// the caller to handle it another way.
std::optional<SimResponse> ActivityModel::respond(const QString& marker, const QDateTime& now) const
{
    const qint64 t = now.toMSecsSinceEpoch();
    if (marker == QLatin1String("ActiveQuery"))
        return activeRequests(t, false);
    if (marker == QLatin1String("ActiveQueryPlan"))
        return activeRequests(t, true);
    if (marker == QLatin1String("SessionAllQry"))
        return allSessions(t);
    if (marker == QLatin1String("BlockingQry"))
        return blocking(t);
    // Each form reads what the other version lacks.
    if (marker == QLatin1String("ServerQry")) {
        // Major version 10 passes both checks, so either form of the server query works on it.
        if (m_major < 10)
            return SimResponse::failure(208, QStringLiteral("Invalid object name 'sys.dm_os_sys_memory'."));
        return serverDescription(t, false);
    }
    if (marker == QLatin1String("ServerQry2005")) {
        if (m_major > 10)
            return SimResponse::failure(207,
                                        QStringLiteral("Invalid column name 'physical_memory_in_bytes'."));
        return serverDescription(t, true);
    }
    return std::nullopt;
}

ActivityModel::SessionCounts ActivityModel::sessionCounts(const QDateTime& now) const
{
    const qint64 t = now.toMSecsSinceEpoch();
    // Counts distinct session ids in one column of the first result set, keeping only rows whose
    // kindColumn equals kind when a kind column is given. A parallel request lists the same
    // session several times in allSessions, and this is why it is counted once.
    auto distinctSessions = [](const SimResponse& answer, int column, const QString& kind = {},
                               int kindColumn = -1) {
        QSet<int> sessions;
        for (const QVariantList& row : answer.resultSets.value(0).rows)
            if (kindColumn < 0 || row.value(kindColumn).toString() == kind)
                sessions.insert(row.value(column).toInt());
        return int(sessions.size());
    };
    const SimResponse all = allSessions(t);
    SessionCounts counts;
    counts.system = distinctSessions(all, 0, QStringLiteral("System"), 1);
    counts.user = distinctSessions(all, 0, QStringLiteral("User"), 1);
    // Running counts the clients with an active request; the program's own sessions are not in
    // that list. Blocked counts the rows of the blocking query.
    counts.running = distinctSessions(activeRequests(t, false), 1);
    counts.blocked = distinctSessions(blocking(t), 1);
    return counts;
}

SimResponse ActivityModel::activeRequests(qint64 t, bool withPlans) const
{
    SimResultSet set;
    set.columns = {SimColumn::bigInt("Score"),
                   SimColumn::smallInt("SessionID"),
                   SimColumn::smallInt("BlockedBySessionID"),
                   SimColumn::real("percent_complete"),
                   SimColumn::nVarChar("wait_resource", 256),
                   SimColumn::smallInt("DatabaseID"),
                   SimColumn::nVarChar("DatabaseName", 128),
                   SimColumn::nVarChar("WaitType", 60),
                   SimColumn::bigInt("TotalPhysicalIOMB"),
                   SimColumn::integer("MemoryUseKB"),
                   SimColumn::integer("GrantedQueryMemoryKB"),
                   SimColumn::integer("OpenTransactions"),
                   SimColumn::integer("OpenResultsets"),
                   SimColumn::nVarChar("LoginName", 128),
                   SimColumn::dateTime("LoginTime"),
                   SimColumn::dateTime("LastRequestStartTime"),
                   SimColumn::nVarChar("HostName", 128),
                   SimColumn::nVarChar("NetAddress", 48),
                   SimColumn::nVarChar("ProgramName", 128),
                   SimColumn::nVarChar("ClientInterfaceName", 32),
                   SimColumn::nVarChar("Command", 32),
                   SimColumn::varChar("WaitTime", 19),
                   SimColumn::varChar("CPUTime", 19),
                   SimColumn::varChar("ElapsedTime", 19),
                   SimColumn::bigInt("Reads"),
                   SimColumn::bigInt("Writes"),
                   SimColumn::bigInt("LogicalReads"),
                   SimColumn::integer("PendingIOCount"),
                   SimColumn::bigInt("RowCount"),
                   SimColumn::nVarChar("BatchText", 0),
                   SimColumn::nVarChar("StatementText", 0)};
    // The plan column goes between the statement text and the transaction columns, and each row
    // appends its plan at the same point, so both orders must change together.
    if (withPlans)
        set.columns << SimColumn::nVarChar("QueryPlan", 0);
    set.columns << SimColumn::dateTime("TransactionBeginTime") << SimColumn::varChar("TransactionStatus", 14)
                << SimColumn::varChar("TransactionIsolationLevel", 15)
                << SimColumn::varChar("IsUserTransaction", 18) << SimColumn::varChar("TransactionType", 23)
                << SimColumn::varChar("TransactionState", 68) << SimColumn::integer("EnlistCount");

    // isolationLevel indexes this list directly, so it must lie between 0 and 5.
    static const QStringList isolation{"Unspecified", "ReadUncommitted", "ReadCommitted",
                                       "Repeatable",  "Serializable",    "Snapshot"};
    const Episode episode = episodeAt(t);
    for (const Client& c : clients()) {
        if (gone(c.sessionId, t))
            continue;
        const Request r = requestOf(c, t, episode);
        // The plan form leaves out requests whose work has no plan, so it can list fewer rows than
        // the plain form.
        if (!r.active || (withPlans && !r.work->plan))
            continue;
        const Work& w = *r.work;
        const qint64 login = loginTime(c.sessionId, t);
        const qint64 sessionSeconds = (t - login) / 1000;
        // Example: no CPU time and no reads or writes, but 2 logical reads, scores (0 + 1) × (0 +
        // 0 + 2 + 1) = 3; the +1 terms keep the score from falling to zero.
        const qint64 score = (r.cpuMs + 1) * (r.reads * 10 + r.writes * 10 + r.logicalReads + 1);
        const bool inTransaction = w.transaction != Transaction::None;
        const bool userTransaction =
            w.transaction == Transaction::User || w.transaction == Transaction::Distributed;
        // Read-only gives 2 and distributed 4; every other kind of transaction reads as
        // read/write, 1.
        const int type = w.transaction == Transaction::ReadOnly      ? 2
                         : w.transaction == Transaction::Distributed ? 4
                                                                     : 1;
        static const QStringList types{"", "Read/write transaction", "Read-only transaction",
                                       "System transaction", "Distributed transaction"};

        QVariantList row;
        // Values must follow the column order above exactly. Physical IO grows with session age:
        // 36000 s for session 73 gives 36000 × 5 × 8 / 1024 / 10 = 140 MB. Pending IO is 1 only
        // while suspended without a blocker.
        row << score << c.sessionId << r.blockedBy << r.percentComplete << r.waitResource << w.databaseId
            << databaseName(w.databaseId) << textOrNull(r.waitType)
            << qint64(sessionSeconds * (c.sessionId % 7 + 2) * 8 / 1024 / 10)
            << int(8 * (3 + c.sessionId % 11)) << w.grantedPages * 8 << (userTransaction ? 1 : 0)
            << (w.command == QLatin1String("SELECT") ? 1 : 0) << c.login << at(login) << at(r.startMs)
            << c.host << c.netAddress << c.program << c.clientInterface << w.command << hms(r.waitMs)
            << hms(r.cpuMs) << hms(t - r.startMs) << r.reads << r.writes << r.logicalReads
            << int(r.status == QLatin1String("suspended") && r.blockedBy == 0 ? 1 : 0) << r.rows
            << w.batchText << w.statementText;
        if (withPlans)
            row << showPlanXml(w, productVersion());
        if (inTransaction) {
            // A user transaction is shown as beginning 2.3 s before its request; any other
            // transaction begins with the request.
            row << at(userTransaction ? r.startMs - 2300 : r.startMs) << QStringLiteral("Active")
                << isolation[w.isolationLevel]
                << (userTransaction ? QStringLiteral("User Transaction")
                                    : QStringLiteral("System Transaction"))
                << types[type] << QStringLiteral("The transaction is active") << 1;
        } else {
            // Without a transaction only the status and the isolation level carry values; the
            // other five transaction columns are NULL.
            row << QVariant() << QStringLiteral("Not Active") << isolation[w.isolationLevel] << QVariant()
                << QVariant() << QVariant() << QVariant();
        }
        set.rows << row;
    }
    return SimResponse::result(set);
}

SimResponse ActivityModel::allSessions(qint64 t) const
{
    SimResultSet set;
    set.columns = {SimColumn::smallInt("SessionID"),       SimColumn::varChar("UserProcess", 6),
                   SimColumn::nVarChar("Login", 128),      SimColumn::nVarChar("Database", 128),
                   SimColumn::nVarChar("TaskState", 60),   SimColumn::nVarChar("Command", 32),
                   SimColumn::nVarChar("Program", 128),    SimColumn::varChar("WaitTimeMS", 19),
                   SimColumn::nVarChar("WaitType", 60),    SimColumn::nVarChar("WaitResource", 3072),
                   SimColumn::varChar("BlockedBy", 30),    SimColumn::varChar("TotalCPUMS", 19),
                   SimColumn::bigInt("TotalPhysicalIOMB"), SimColumn::integer("MemoryUseKB"),
                   SimColumn::integer("OpenTransactions"), SimColumn::integer("OpenResultSets"),
                   SimColumn::dateTime("LoginTime"),       SimColumn::dateTime("LastRequestStartTime"),
                   SimColumn::nVarChar("HostName", 128),   SimColumn::nVarChar("NetAddress", 48)};
    // Uptime in whole seconds drives the CPU time of the background tasks.
    const qint64 started = serverStart(t);
    const qint64 upSeconds = (t - started) / 1000;

    for (const SystemTask& task : SystemTasks) {
        const QString wait = QString::fromLatin1(task.waitType);
        // Example: the lazy writer, with a 1000 ms period, at t = 12345 has waited (12345 + 1011)
        // % 1000 = 356 ms; a task with no period has waited since the server started.
        const qint64 waited = wait.isEmpty()       ? 0
                              : task.periodMs == 0 ? t - started
                                                   : (t + task.sessionId * 337) % task.periodMs;
        // Each background task shows SUSPENDED when it has a wait type and RUNNING otherwise. Its
        // CPU text is upSeconds × (id + 1) / 4, read as milliseconds by hms, and session 3 alone
        // shows 16 KB of memory.
        set.rows << QVariantList{task.sessionId,
                                 QStringLiteral("System"),
                                 QStringLiteral("sa"),
                                 QStringLiteral("master"),
                                 wait.isEmpty() ? QStringLiteral("RUNNING") : QStringLiteral("SUSPENDED"),
                                 QString::fromLatin1(task.command),
                                 QString(),
                                 hms(waited),
                                 wait,
                                 QString(),
                                 QString(),
                                 hms(upSeconds * (task.sessionId + 1) / 4),
                                 qint64(0),
                                 task.sessionId == 3 ? 16 : 0,
                                 0,
                                 0,
                                 at(started),
                                 at(started),
                                 QString(),
                                 QString()};
    }

    // The program's own sessions: this query runs on the first.
    const qint64 connected = floorDiv(t, HourMs) * HourMs;
    // Both sessions connected at the top of the current hour. The first own session always runs
    // this query, whichever session asked, unlike the kill list, which marks the asking session as
    // running.
    for (int id : OwnSessions) {
        const bool running = id == OwnSessions[0];
        set.rows << QVariantList{id,
                                 QStringLiteral("User"),
                                 OwnLogin,
                                 running ? QStringLiteral("tempdb") : QString(),
                                 running ? QStringLiteral("RUNNING") : QString(),
                                 running ? QStringLiteral("SELECT") : QString(),
                                 QStringLiteral("Tolvane"),
                                 hms(0),
                                 QString(),
                                 QString(),
                                 QString(),
                                 hms((t - connected) / 200),
                                 qint64(0),
                                 24,
                                 0,
                                 running ? 1 : 0,
                                 at(connected),
                                 at(running ? t - 3 : t - 2100),
                                 QStringLiteral("DEMO-CLIENT"),
                                 QStringLiteral("127.0.0.1")};
    }

    const Episode episode = episodeAt(t);
    for (const Client& c : clients()) {
        if (gone(c.sessionId, t))
            continue;
        const Request r = requestOf(c, t, episode);
        const qint64 login = loginTime(c.sessionId, t);
        const qint64 sessionSeconds = (t - login) / 1000;
        // CPU time combines a share that grows with the session's age with the current request's
        // CPU, so it keeps rising between requests.
        const QString cpu = hms(sessionSeconds * 40 * (c.sessionId % 5 + 1) / 10 + r.cpuMs);
        const qint64 ioMb = sessionSeconds * (c.sessionId % 7 + 2) * 8 / 1024 / 10;
        const int memoryKb = 8 * (3 + c.sessionId % 11);
        QVariantList common{c.sessionId, QStringLiteral("User"), c.login};
        // An idle client gets blank database, state, command and wait columns, but still its CPU,
        // IO and memory totals and its login and last request times.
        if (!r.active) {
            set.rows << common + QVariantList{QString(), QString(),   QString(), c.program, hms(0),
                                              QString(), QString(),   QString(), cpu,       ioMb,
                                              memoryKb,  0,           0,         at(login), at(r.startMs),
                                              c.host,    c.netAddress};
            continue;
        }
        const Work& w = *r.work;
        const bool userTransaction =
            w.transaction == Transaction::User || w.transaction == Transaction::Distributed;
        // A parallel request shows its coordinator, waiting on its workers, and each worker.
        const int tasks = w.degreeOfParallelism > 1 && r.blockedBy == 0 ? w.degreeOfParallelism + 1 : 1;
        // A request with a degree of parallelism of 4 that is not blocked yields five rows: the
        // coordinator at index 0 and four workers.
        for (int i = 0; i < tasks; ++i) {
            QString state = r.status.toUpper();
            QString waitType = r.waitType;
            qint64 waitMs = r.waitMs;
            QString resource = r.waitDescription;
            QString blockedBy = r.blockedBy ? QString::number(r.blockedBy) : QString();
            // The coordinator waits on its own workers, so its blocked-by column shows its own
            // session id.
            if (tasks > 1 && i == 0) {
                state = QStringLiteral("SUSPENDED");
                waitType = QStringLiteral("CXPACKET");
                waitMs = std::min<qint64>(t - r.startMs, 40 + (t / 7) % 900);
                resource = QStringLiteral("exchangeEvent id=Pipe2a1f%1 WaitType=e_waitPipeGetRow nodeId=0")
                               .arg(c.sessionId * 977 % 65536, 4, 16, QLatin1Char('0'));
                blockedBy = QString::number(c.sessionId);
            } else if (tasks > 1) {
                // Each worker waits on a page latch or runs, with even odds, redrawn every tick.
                const bool waiting = unit(Worker, c.sessionId, floorDiv(t, TickMs) * 8 + i) < 0.5;
                state = waiting ? QStringLiteral("SUSPENDED") : QStringLiteral("RUNNING");
                waitType = waiting ? QStringLiteral("PAGEIOLATCH_SH") : QString();
                waitMs = waiting ? 2 + (t / 3 + i * 131) % 40 : 0;
                resource = waiting ? QStringLiteral("%1:1:%2")
                                         .arg(w.databaseId)
                                         .arg(200000 + (t / 11 + i * 7919) % 600000)
                                   : QString();
            }
            // The database, command, CPU, IO and memory values repeat on every task row of one
            // request; only state, wait and blocker differ between them.
            set.rows << common + QVariantList{databaseName(w.databaseId),
                                              state,
                                              w.command,
                                              c.program,
                                              hms(waitMs),
                                              waitType,
                                              resource,
                                              blockedBy,
                                              cpu,
                                              ioMb,
                                              memoryKb,
                                              userTransaction ? 1 : 0,
                                              w.command == QLatin1String("SELECT") ? 1 : 0,
                                              at(login),
                                              at(r.startMs),
                                              c.host,
                                              c.netAddress};
        }
    }
    return SimResponse::result(set);
}

SimResponse ActivityModel::blocking(qint64 t) const
{
    SimResultSet set;
    set.columns = {
        SimColumn::dateTime("collection_time"),        SimColumn::smallInt("blocked_spid"),
        SimColumn::smallInt("blocking_spid"),          SimColumn::dateTime("blocking_start_time"),
        SimColumn::bigInt("blocking_duration_ms"),     SimColumn::varChar("blocking_duration_hms", 19),
        SimColumn::nVarChar("BlockedReqCommand", 32),  SimColumn::nVarChar("wait_type", 60),
        SimColumn::nVarChar("blocked_resource", 3072), SimColumn::nVarChar("blocked_db", 128),
        SimColumn::nVarChar("blocked_app", 128),       SimColumn::nVarChar("blocked_host", 128),
        SimColumn::nVarChar("blocked_os_user", 128),   SimColumn::nVarChar("blocked_db_user", 128),
        SimColumn::nVarChar("blocked_sql_text", 0),    SimColumn::nVarChar("blocking_sql_text", 0),
        SimColumn::nVarChar("blocking_db", 128),       SimColumn::nVarChar("blocking_app", 128),
        SimColumn::nVarChar("blocking_host", 128),     SimColumn::nVarChar("blocking_os_user", 128),
        SimColumn::nVarChar("blocking_db_user", 128),  SimColumn::nVarChar("blocking_status", 30),
        SimColumn::integer("blocking_open_tran")};
    // No episode running, no rows: blocking exists only inside an episode.
    const Episode episode = episodeAt(t);
    if (!episode.on)
        return SimResponse::result(set);

    // The text of a session's most recent batch, and the database of its request.
    auto lastBatch = [&](const Client& c, const Request& r) {
        // An idle session that is not the scenario head, or a head with no last batch text, reads
        // as "N/A".
        if (r.active)
            return r.work->batchText;
        if (episode.scenario->head == c.sessionId && !episode.scenario->headLastBatch.isEmpty())
            return episode.scenario->headLastBatch;
        return QStringLiteral("N/A");
    };
    QList<std::pair<qint64, QVariantList>> rows;
    for (const BlockLink& link : episode.scenario->links) {
        if (gone(link.blocked, t))
            continue;
        const Client* blocked = client(link.blocked);
        const Client* blocker = client(link.blocker);
        const Request br = requestOf(*blocked, t, episode);
        // Skips a link whose delay has not passed yet, whose blocker has been killed so that the
        // lock was granted, or whose blocked session an earlier link already claims.
        if (br.blockedBy != link.blocker)
            continue; // not waiting yet
        const Request hr = requestOf(*blocker, t, episode);
        // The values follow the column order above; both texts are cut to 4096 characters, and the
        // blocker's database stays empty when it has no running request.
        QVariantList row{at(t), link.blocked, link.blocker, at(br.startMs), br.waitMs, hms(br.waitMs),
                         br.work->command, br.waitType, br.waitDescription, databaseName(br.work->databaseId),
                         blocked->program, blocked->host, textOrNull(blocked->ntUser), blocked->login,
                         lastBatch(*blocked, br).left(4096), lastBatch(*blocker, hr).left(4096),
                         hr.active ? databaseName(hr.work->databaseId) : QString(), blocker->program,
                         blocker->host, textOrNull(blocker->ntUser), blocker->login,
                         hr.active ? hr.status : QStringLiteral("sleeping"),
                         // Holding locks another session waits on, it is inside a transaction.
                         1};
        rows << std::pair{br.waitMs, row};
    }
    // Longest wait first; stable_sort keeps links with equal waits in the scenario's order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [duration, row] : rows)
        set.rows << row;
    return SimResponse::result(set);
}

SimResponse ActivityModel::serverDescription(qint64 t, bool for2005) const
{
    SimResultSet set;
    auto decimal = [](const char* name) { return SimColumn::decimal(name, 20, 2); };
    auto text = [](const char* name, int length) { return SimColumn::nVarChar(name, length); };
    set.columns = {text("Version", 300),
                   SimColumn::integer("LogicalCPUs"),
                   SimColumn::integer("PhysicalCPUs"),
                   decimal("TotalPhysMemMb"),
                   decimal("AvailPhysMemMb"),
                   decimal("TargetMemoryMB"),
                   decimal("CurrentMemoryMB"),
                   decimal("FreeMemoryMB"),
                   SimColumn::integer("max_workers_count"),
                   SimColumn::integer("os_error_mode"),
                   SimColumn::integer("os_priority_class"),
                   SimColumn::integer("scheduler_count"),
                   SimColumn::integer("scheduler_total_count"),
                   SimColumn::varChar("sqlserver_start_time", 30),
                   SimColumn::varChar("NUMA_info", 11),
                   SimColumn::integer("NUMA_node_count"),
                   text("MasterDBLogPath", 512),
                   text("MasterDBPath", 512),
                   text("ErrorLogPath", 512),
                   SimColumn::tinyInt("MaxPrecision"),
                   text("RootDirectory", 512),
                   text("VersionString", 128),
                   text("Edition", 128),
                   text("ProductLevel", 128),
                   SimColumn::bit("IsSingleUser"),
                   SimColumn::integer("EngineEdition"),
                   text("ResourceVersionString", 128),
                   SimColumn::varChar("ResourceLastUpdateDateTime", 30),
                   text("BuildClrVersionString", 128),
                   text("ComputerNamePhysicalNetBIOS", 128),
                   SimColumn::bit("IsCaseSensitive"),
                   SimColumn::bit("IsFullTextInstalled"),
                   SimColumn::integer("CollationID"),
                   SimColumn::integer("ComparisonStyle"),
                   SimColumn::integer("SqlCharSet"),
                   text("SqlCharSetName", 128),
                   SimColumn::integer("SqlSortOrder"),
                   text("SqlSortOrderName", 128),
                   SimColumn::bit("IsClustered"),
                   text("ServerName", 128),
                   text("InstanceName", 128),
                   text("Collation", 128),
                   text("NodeName", 0),
                   text("DriveName", 30),
                   SimColumn::integer("tmpDataFileCount"),
                   text("TmpDrives", 0),
                   SimColumn::integer("MAXDOP")};

    // A quiet drift of the memory figures, the same for everyone asking at the same time.
    const double drift = unit(Memory, floorDiv(t, 60000));
    // Where the databases' files are: the instance folder carries the release's major version.
    const QString folder = for2005 ? QStringLiteral("C:\\Program Files\\Microsoft SQL Server\\MSSQL.1\\MSSQL")
                                   : QStringLiteral("D:\\MSSQL%1.SIMULATED\\MSSQL").arg(int(m_major));
    // The older form reports a smaller machine: 8 CPUs and less memory, and zero available memory.
    const double totalMb = for2005 ? 16383 : 65379;
    const double targetMb = for2005 ? 14336 : 57344;
    // Example with a drift of 0.5: current memory is 57344 − 400 − 1300 = 55644 MB and free memory
    // 57344 − 55644 = 1700 MB, both rounded to two decimals.
    const double currentMb = std::round((targetMb - 400 - drift * 2600) * 100) / 100;
    const int cpus = for2005 ? 8 : 16;
    QVariantList row;
    // Values must line up with the column list above one for one; the start time uses the
    // style-109 text of the same serverStart the session lists use.
    row << versionBanner() << cpus << 2 << totalMb
        << (for2005 ? 0.0 : std::round((7400 + drift * 1900) * 100) / 100) << targetMb << currentMb
        << std::round((targetMb - currentMb) * 100) / 100 << (for2005 ? 576 : 704) << 5 << 32 << cpus
        << (for2005 ? 11 : 27) << style109(at(serverStart(t))) << QStringLiteral("Disabled/NA") << 1
        << folder + QStringLiteral("\\DATA") << folder + QStringLiteral("\\DATA")
        << folder + QStringLiteral("\\Log") << 38 << folder << productVersion()
        << (for2005 ? QStringLiteral("Standard Edition (64-bit)")
                    : QStringLiteral("Developer Edition (64-bit)"))
        << (for2005 ? QStringLiteral("SP4") : QStringLiteral("RTM")) << false << (for2005 ? 2 : 3)
        << (for2005 ? QStringLiteral("9.00.5000") : QStringLiteral("16.00.4115"))
        << (for2005 ? QStringLiteral("Dec 10 2010 10:56:29:000AM")
                    : QStringLiteral("Mar  1 2024 10:42:01:797PM"))
        << (for2005 ? QStringLiteral("v2.0.50727") : QStringLiteral("v4.0.30319"))
        << QStringLiteral("SIMULATED") << false << true << 872468488 << 196609 << 1 << QStringLiteral("iso_1")
        << 52 << QStringLiteral("nocase_iso") << false << QStringLiteral("SIMULATED\\TOLVANE")
        << QStringLiteral("TOLVANE") << QStringLiteral("SQL_Latin1_General_CP1_CI_AS") << QVariant()
        << QVariant() << (for2005 ? 1 : 2) << QStringLiteral("T:\\") << (for2005 ? 0 : 4);
    // Always exactly one row.
    set.rows = {row};
    return SimResponse::result(set);
}
