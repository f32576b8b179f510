/*
 * Simulates a busy SQL Server instance for the monitoring queries. respond takes each request
 * under one mutex, rejects a marked text whose fingerprint differs from the recorded one, and then
 * dispatches. It first goes by marker, to the perfmon snapshot, server date, version, permission,
 * the activity model and the session tools, then treats a bare KILL batch, and last goes by the
 * procedure name to the estate data and the wait procedures. advance drives the shared state: a
 * load level that drifts toward busy or quiet targets, and per-category wait rates that follow it.
 * Every answer that calls advance moves the model on and uses up random numbers, so the order of
 * requests shapes later values.
 */
#include "simmodel/workloadmodel.h"

#include "sampling/sampleschema.h"
#include "sampling/waitschema.h"
#include "simmodel/estatedata.h"
#include "simmodel/knowntexts.h"
#include "simserver/scriptedresponder.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Index order is the category index used by WaitTypes, by WaitWeight and by m_waits, and it is the
// row order of the wait-stats answer.
const QStringList Categories{"Backup",           "Buffer I/O", "Buffer Latch", "Compilation",
                             "Full Text Search", "Idle",       "Latch",        "Lock",
                             "Logging",          "Memory",     "Network I/O",  "Other",
                             "Parallelism",      "SQLCLR",     "Transaction",  "User Waits"};

// A few wait types per category, for the detail grid.
const QList<QPair<int, QString>> WaitTypes{{0, "BACKUPIO"},
                                           {1, "PAGEIOLATCH_SH"},
                                           {1, "PAGEIOLATCH_EX"},
                                           {2, "PAGELATCH_EX"},
                                           {2, "PAGELATCH_SH"},
                                           {3, "RESOURCE_SEMAPHORE_QUERY_COMPILE"},
                                           {6, "LATCH_EX"},
                                           {7, "LCK_M_S"},
                                           {7, "LCK_M_X"},
                                           {7, "LCK_M_U"},
                                           {8, "WRITELOG"},
                                           {8, "LOGBUFFER"},
                                           {9, "RESOURCE_SEMAPHORE"},
                                           {10, "ASYNC_NETWORK_IO"},
                                           {11, "MISCELLANEOUS"},
                                           {13, "CLR_CRST"},
                                           {14, "DTC"},
                                           {4, "MSSEARCH"}};

// Wait types the category table does not list, reported by the detail only, and their
// ms/sec at full load.
const QList<QPair<QString, double>> UncategorisedWaits{
    {"SOS_SCHEDULER_YIELD", 140}, {"PREEMPTIVE_OS_AUTHENTICATIONOPS", 6}, {"PREEMPTIVE_OS_QUERYREGISTRY", 2}};
// Category name given to the rows of UncategorisedWaits in the detail grid.
const QString UncategorisedCategory = QStringLiteral("Uncategorised");

// Typical share of each category's waits under load (ms/sec at full load).
constexpr std::array<double, 16> WaitWeight{3, 180, 45, 6, 1, 0, 25, 60, 90, 12, 70, 8, 0, 2, 5, 0};

// Maps a schema column's SQL type to a simulated column. A varchar without a positive size becomes
// varchar(50). "numeric(18, 2)" becomes decimal(name, 18, 2). Any type not matched falls back to
// float.
SimColumn columnFor(const SchemaColumn& c)
{
    const QString name = c.columnName();
    const QString type = QString::fromLatin1(c.sqlType);
    if (type.startsWith(QLatin1String("varchar")))
        return SimColumn::varChar(name, c.size > 0 ? c.size : 50);
    if (type == QLatin1String("datetime"))
        return SimColumn::dateTime(name);
    if (type == QLatin1String("int"))
        return SimColumn::integer(name);
    if (type == QLatin1String("bigint"))
        return SimColumn::bigInt(name);
    // Allows optional spaces after the comma, so "numeric(18,2)" and "numeric(18, 2)" both match.
    static const QRegularExpression numeric(QStringLiteral("numeric\\((\\d+), *(\\d+)\\)"));
    const auto m = numeric.match(type);
    if (m.hasMatch())
        return SimColumn::decimal(name, m.captured(1).toInt(), m.captured(2).toInt());
    return SimColumn::floatingPoint(name);
}

// Finds the procedure a request calls. An RPC without text uses its procedure name. Otherwise the
// first line that begins with EXEC or EXECUTE gives the name, which may contain dots and brackets.
// Returns an empty string when no line calls one.
QString procedureOf(const SimRequest& request)
{
    // Needing empty text means an RPC that carries text, such as sp_executesql, is searched for
    // EXEC lines instead.
    if (request.kind == SimRequest::Kind::Rpc && request.text.isEmpty())
        return ScriptedResponder::procedureKey(request.procedure);
    static const QRegularExpression exec(QStringLiteral("^\\s*EXEC(?:UTE)?\\s+([\\w.\\[\\]]+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    for (const QString& line : request.text.split(QLatin1Char('\n'))) {
        const auto m = exec.match(line);
        if (m.hasMatch())
            return ScriptedResponder::procedureKey(m.captured(1));
    }
    return {};
}

} // namespace

// One seed feeds both generators, so a given seed replays the same sequence of answers for the
// same sequence of requests.
WorkloadModel::WorkloadModel(quint32 seed)
    : m_random(seed)
    , m_activity(seed)
{}

// Uniform in [-spread, spread); each call uses up one random number.
double WorkloadModel::noise(double spread)
{
    return (m_random.generateDouble() * 2 - 1) * spread;
}

// Moves load and waits forward to now. A new spell starts when none is set or the old one has run
// out. Load then eases toward the spell's target exponentially, with a time constant of 20
// seconds.
void WorkloadModel::advance(const QDateTime& now)
{
    if (!m_spellEnds.isValid() || now >= m_spellEnds) {
        // Busy and quiet spells of one to four minutes.
        const bool busy = m_random.generateDouble() < 0.45;
        // Busy targets lie in 0.55..0.95 and quiet ones in 0.05..0.30; a spell is busy with
        // probability 0.45.
        m_target = busy ? 0.55 + m_random.generateDouble() * 0.4 : 0.05 + m_random.generateDouble() * 0.25;
        // bounded(180) gives 0..179, so a spell lasts 60..239 seconds.
        m_spellEnds = now.addSecs(60 + m_random.bounded(180));
    }
    // The gap is clamped to 0..60 s, so a clock going back or a long pause cannot overshoot. The
    // first call assumes 5 s, which gives a pull of about 0.22.
    const double seconds = m_last.isValid() ? std::clamp(m_last.msecsTo(now) / 1000.0, 0.0, 60.0) : 5.0;
    const double pull = 1 - std::exp(-seconds / 20.0);
    // Example: with 20 s elapsed, pull = 1 - e^-1 ≈ 0.63. Load 0.2 with target 0.8 then becomes
    // about 0.58, ±0.04 noise, clamped to 0.01..0.99.
    m_load = std::clamp(m_load + (m_target - m_load) * pull + noise(0.04), 0.01, 0.99);
    for (size_t i = 0; i < m_waits.size(); ++i) {
        // Each category moves halfway toward weight × load × 0.7..1.3. For Buffer I/O (weight 180)
        // at load 0.5 with factor 1.0 the target is 90: from 0 it reads 45, then 67.5.
        const double target = WaitWeight[i] * m_load * (0.7 + m_random.generateDouble() * 0.6);
        m_waits[i] = std::max(0.0, m_waits[i] + (target - m_waits[i]) * 0.5);
    }
    // About six waiting tasks at full load, ±1, never negative.
    m_avgWaiting = std::max(0.0, m_load * 6 + noise(1.0));
    m_last = now;
}

// Advances the model as a side effect, so reading the load also changes what later answers return.
double WorkloadModel::loadAt(const QDateTime& when)
{
    QMutexLocker lock(&m_mutex);
    advance(when);
    return m_load;
}

// Returns nothing when no handler claims the request. The branch order matters: the activity model
// sees a marker before the kill-candidate and session-tool checks, and the estate data sees a
// procedure before the wait procedures.
std::optional<SimResponse> WorkloadModel::respond(const SimRequest& request)
{
    QMutexLocker lock(&m_mutex);
    // An injected clock, when set, replaces the wall clock for every answer.
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    const QString marker = request.marker();
    // Only ChangedText is rejected here. An unknown marker falls through to the handlers and ends
    // up unanswered unless one of them claims it.
    if (!marker.isEmpty() && KnownTexts::check(marker, request.text) == KnownTexts::Verdict::ChangedText) {
        // The server would not run text the model has never seen as if it were the old one.
        return SimResponse::failure(
            102,
            QStringLiteral("Incorrect syntax near 'tolvane:%1'. (The simulated server knows another text "
                           "under this marker: teach the model the new one.)")
                .arg(marker),
            15);
    }
    if (marker == QLatin1String("zyn_sqlperfmonQry"))
        return snapshot(now, request.sessionId);
    if (marker == QLatin1String("ServerDateQry"))
        return serverDate(now);
    if (marker == QLatin1String("MSQuery1"))
        return version();
    if (marker == QLatin1String("PermissionQry"))
        return permission();
    // Every step of the setup script succeeds with no result, so the objects it would create are
    // never modelled.
    if (marker.startsWith(QLatin1String("MSScript1")))
        return SimResponse::empty();
    if (auto answer = m_activity.respond(marker, now))
        return answer;
    if (marker == ActivityModel::KillCandidatesMarker)
        return m_activity.killCandidates(now, request.sessionId);
    if (auto answer = sessionTools(request, marker, now))
        return answer;
    // Only a batch without a marker counts; a marked text starting with KILL never reaches kill.
    if (marker.isEmpty() && request.kind == SimRequest::Kind::Batch &&
        request.text.trimmed().startsWith(QLatin1String("KILL"), Qt::CaseInsensitive))
        return kill(request, now);

    // Worked out once and shared by the estate lookup and the wait-procedure checks.
    const QString procedure = procedureOf(request);
    if (auto answer = m_estate.respond(request, procedure))
        return answer;
    if (procedure == QLatin1String("zyn_avg_waiting_task"))
        return avgWaitingTask(now);
    if (procedure == QLatin1String("zyn_get_waitstats"))
        return waitStats(now);
    if (procedure == QLatin1String("zyn_get_waitstats_all"))
        return waitStatsAll();
    // Generating wait stats has no visible effect here; the wait state is moved only by advance.
    if (procedure == QLatin1String("zyn_generate_waitstats"))
        return SimResponse::empty();
    return std::nullopt;
}

// One entry per estate database, keeping its name and online flag.
QList<SimDatabase> WorkloadModel::databases() const
{
    QList<SimDatabase> all;
    for (const estate::Database& db : estate::databases())
        all.append(SimDatabase{db.name, db.online});
    return all;
}

// Clearing the snapshot sessions makes the next snapshot in every session report zero rates again.
// m_load and the spell are kept, so the load goes on from where it was.
void WorkloadModel::serverRestarted()
{
    QMutexLocker lock(&m_mutex);
    // Every session ended with the server, and the waits start from nothing.
    m_sessionsWithSnapshot.clear();
    m_waits.fill(0);
    m_avgWaiting = 0;
    m_activity.setRestartedAt(QDateTime::currentDateTime());
}

void WorkloadModel::setMayKill(bool granted)
{
    QMutexLocker lock(&m_mutex);
    m_mayKill = granted;
}

void WorkloadModel::setClock(std::function<QDateTime()> clock)
{
    QMutexLocker lock(&m_mutex);
    m_clock = std::move(clock);
}

// Checks in a fixed order: syntax (102), then the KILL permission (6102), then the activity
// model's verdict on the target session.
SimResponse WorkloadModel::kill(const SimRequest& request, const QDateTime& now)
{
    // KILL takes a session id as a number; anything else is not this statement.
    static const QRegularExpression statement(QStringLiteral(R"(^\s*KILL\s+(\d{1,5})\s*;?\s*$)"),
                                              QRegularExpression::CaseInsensitiveOption);
    // The pattern takes only KILL, a 1–5 digit id and an optional semicolon. "KILL 53 WITH
    // STATUSONLY" fails as a syntax error.
    const auto match = statement.match(request.text);
    if (!match.hasMatch())
        return SimResponse::failure(102, QStringLiteral("Incorrect syntax near 'KILL'."), 15);
    if (!m_mayKill)
        return SimResponse::failure(
            6102, QStringLiteral("User does not have permission to use the KILL statement."), 14);
    // Passes the target id and the caller's own session id; any error the activity model returns
    // is passed on unchanged.
    if (const auto error = m_activity.kill(match.captured(1).toInt(), request.sessionId, now))
        return SimResponse::failure(error->number, error->text, error->severity);
    return SimResponse::empty();
}

void WorkloadModel::setDeadlockFileTarget(bool present)
{
    QMutexLocker lock(&m_mutex);
    m_deadlockFileTarget = present;
}

// Handles the deadlock-history and session-detail markers and returns nothing for any other, so
// respond goes on to its next handler.
std::optional<SimResponse> WorkloadModel::sessionTools(const SimRequest& request, const QString& marker,
                                                       const QDateTime& now) const
{
    static const QStringList sessionMarkers{QStringLiteral("SessionDetailQry"),
                                            QStringLiteral("SessionInputBufferQry"),
                                            QStringLiteral("SessionInputBufferDbccQry")};
    const bool deadlocks = marker == QLatin1String("DeadlockHistoryQry");
    if (!deadlocks && !sessionMarkers.contains(marker))
        return std::nullopt;
    // Deadlock history needs major version 10 or later, and the input-buffer view needs 13 or
    // later; older versions fail as a missing object.
    const int major = m_activity.majorVersion();
    // The server resolves the objects first, then checks the permission, then runs.
    if (deadlocks && major < 10)
        return SimResponse::failure(208, QStringLiteral("Invalid object name 'sys.dm_xe_session_targets'."));
    if (marker == QLatin1String("SessionInputBufferQry") && major < 13)
        return SimResponse::failure(208, QStringLiteral("Invalid object name 'sys.dm_exec_input_buffer'."));
    if (!m_viewServerState)
        return SimResponse::failure(
            300,
            QStringLiteral("VIEW SERVER STATE permission was denied on object 'server', database 'master'."),
            14);
    if (deadlocks) {
        // system_health writes event files from SQL Server 2012 on.
        const bool fromFile = m_deadlockFileTarget && major >= 11;
        // The event source column says "event_file" only when the file target is set and the
        // version is 11 or later, and "ring_buffer" otherwise.
        SimResultSet set;
        set.columns = {SimColumn::dateTime(QStringLiteral("EventTime")),
                       SimColumn::nVarChar(QStringLiteral("EventSource"), 20),
                       SimColumn::nVarChar(QStringLiteral("DeadlockGraph"), 0)};
        // Event times are sent as UTC.
        for (const ActivityModel::Deadlock& d : m_activity.deadlocks(now, fromFile))
            set.rows << QVariantList{d.time.toUTC(),
                                     fromFile ? QStringLiteral("event_file") : QStringLiteral("ring_buffer"),
                                     d.graph};
        return SimResponse::result(set);
    }
    // Text sent as a batch, or through sp_executesql without its parameter.
    const QVariant session = request.parameter(QStringLiteral("@session_id"));
    // A missing @session_id fails with 137, as the server does for an undeclared variable.
    if (!session.isValid())
        return SimResponse::failure(137, QStringLiteral("Must declare the scalar variable \"@session_id\"."),
                                    15);
    const int id = session.toInt();
    if (marker == QLatin1String("SessionDetailQry"))
        return m_activity.sessionDetail(id, request.sessionId, now);
    return m_activity.inputBuffer(id, request.sessionId, now);
}

void WorkloadModel::setViewServerState(bool granted)
{
    QMutexLocker lock(&m_mutex);
    m_viewServerState = granted;
}

SimResponse WorkloadModel::permission() const
{
    SimResultSet set;
    set.columns = {SimColumn::integer(QStringLiteral("HasViewServerState")),
                   SimColumn::nVarChar(QStringLiteral("LoginName"), 258)};
    // One row: 1 or 0 for VIEW SERVER STATE, and the login name.
    set.rows = {{m_viewServerState ? 1 : 0, LoginName}};
    return SimResponse::result(set);
}

SimResponse WorkloadModel::version() const
{
    SimResultSet set;
    set.columns = {SimColumn::nVarChar(QStringLiteral("Server"), 0)};
    set.rows = {{m_activity.versionBanner()}};
    return SimResponse::result(set);
}

SimResponse WorkloadModel::serverDate(const QDateTime& now) const
{
    SimResultSet set;
    // GETDATE() is never NULL: SQL Server describes the column NOT NULL, as a fixed datetime.
    SimColumn serverDate = SimColumn::dateTime(QStringLiteral("ServerDate"));
    serverDate.nullable = false;
    set.columns = {serverDate, SimColumn::varChar(QStringLiteral("SQLInstance"), 50),
                   SimColumn::nVarChar(QStringLiteral("ProductVersion"), 128)};
    // ProductVersion carries only the major number, for example "16".
    set.rows = {{now, m_instanceName, QString::number(m_activity.majorVersion())}};
    return SimResponse::result(set);
}

// Builds one perfmon row, where values are positional: the order of v must match
// SampleSchema::columns() one for one.
SimResponse WorkloadModel::snapshot(const QDateTime& now, int sessionId)
{
    advance(now);
    const double l = m_load;
    // Without a previous snapshot in this session there is nothing to subtract: every rate is 0.
    const bool first = !m_sessionsWithSnapshot.contains(sessionId);
    m_sessionsWithSnapshot.insert(sessionId);
    // rate gives floor + atFullLoad × load × 0.85..1.15, never below 0, or 0 on a session's first
    // snapshot. It uses a random number only after the first snapshot.
    auto rate = [&](double atFullLoad, double floor = 0) {
        if (first)
            return qint64(0);
        return qint64(std::max(0.0, floor + atFullLoad * l * (0.85 + m_random.generateDouble() * 0.3)));
    };
    // At load 0.5 with factor 1.0: 40 + 2400 × 0.5 = 1240 batches. rate(batches / 9.0) then
    // applies the load again, about 138 × 0.5 ≈ 69. On a first snapshot batches is 0, so these
    // derived rates are 0 too.
    const qint64 batches = rate(2400, 40);
    // The session figures come from the sessions the session and blocking lists show.
    const ActivityModel::SessionCounts sessions = m_activity.sessionCounts(now);

    QVariantList v;
    v << m_instanceName << now;
    // CPU is about 92 × load ±2, rounded to two decimals. Columns that are not rates, such as CPU,
    // sessions and memory, vary even on a first snapshot.
    v << std::round((l * 100 * 0.92 + noise(2)) * 100) / 100 << 4.0 + l * 9 + noise(0.5); // CPU, signal wait
    v << std::round(rate(85, 0.5) * 100) / 100.0 << std::round(rate(22, 0.2) * 100) / 100.0;
    v << int(2 + l * 14 + std::abs(noise(3)));                        // IOResponseTimeMS
    v << rate(1400, 5) << rate(380, 2) << rate(45) << rate(9000, 50); // page reads..index searches
    v << rate(900, 10) << rate(52000, 200) << qint64(l > 0.8 ? m_random.bounded(3) : 0) << rate(30); // locks
    v << rate(650) << rate(180000, 800); // read ahead, lookups
    v << qint64(1 + l * 18 + std::abs(noise(2))) << qint64(2 + l * 25) << qint64(l * 6); // avg wait ms
    v << rate(12) << rate(40, 1) << batches << rate(batches / 9.0) << rate(batches / 80.0);
    v << rate(140) << qint64(sessions.blocked);    // splits, blocked
    // Checkpoints jump from a 300 to a 2500 full-load base once the load is above 0.6.
    v << rate(25) << rate(l > 0.6 ? 2500 : 300);   // lazy writes, checkpoints
    v << std::round(5400 - l * 3000 + noise(100)); // page life expectancy (min)
    v << sessions.system << sessions.user << sessions.running;
    v << std::round((99.9 - l * 1.2) * 100) / 100 << std::round((93 - l * 8 + noise(1)) * 100) / 100;
    v << std::round((97 - l * 5) * 100) / 100 << std::round((88 - l * 12 + noise(1)) * 100) / 100;
    v << qint64(5200 + l * 4000) << qint64(1800 + l * 9000) << qint64(4100 + l * 2500); // memory KB
    // Twelve zero columns, one for each mirroring and availability value in the schema.
    for (int i = 0; i < 12; ++i)
        v << qint64(0);                            // no mirroring or availability replicas on this instance
    v << qint64(14 + l * 90) << qint64(1 + l * 9); // temp tables, log write waits
    v << qint64(25800 - l * 4000 + noise(200)) << int(l * 12 + std::abs(noise(1))); // tempdb free, waiting
    v << std::round(rate(9, 0.1) * 100) / 100.0 << int(1 + l * 6);                  // tempdb I/O
    v << rate(35) << qint64(l > 0.9 ? 1 : 0) << qint64(l > 0.92 ? m_random.bounded(3) : 0);
    v << rate(5200, 40) << rate(5000, 40) << rate(700, 8) << rate(6) << rate(80) << rate(60);
    v << rate(l > 0.7 ? 4 : 0) << rate(1200, 10) << rate(15) << rate(batches / 7.0);

    SimResultSet set;
    // Column types come from the sample schema through columnFor, so a schema change reshapes the
    // answer without any change here.
    for (const SchemaColumn& c : SampleSchema::columns())
        set.columns.append(columnFor(c));
    set.rows = {v};
    return SimResponse::result(set);
}

// Advances first, then reports the rounded average of waiting tasks followed by each category's
// wait, in index order.
SimResponse WorkloadModel::avgWaitingTask(const QDateTime& now)
{
    advance(now);
    SimResultSet set;
    QVariantList row;
    // DateTime schema fields become datetime columns and every other field becomes bigint,
    // matching the rounded qint64 values in the row.
    for (const SchemaColumn& c : WaitSchema::columns()) {
        set.columns.append(c.kind == FieldKind::DateTime ? SimColumn::dateTime(c.columnName())
                                                         : SimColumn::bigInt(c.columnName()));
    }
    row << now << qint64(std::llround(m_avgWaiting));
    for (size_t i = 0; i < m_waits.size(); ++i)
        row << qint64(std::llround(m_waits[i]));
    set.rows = {row};
    return SimResponse::result(set);
}

// One row per category, using waits just advanced to now. With w = 45: recent is llround(40.5) =
// 41, waiters 0.5, cumulative 45 × 86400 × 3 = 11664000, and avg waiting task llround(1.125) = 1.
SimResponse WorkloadModel::waitStats(const QDateTime& now)
{
    advance(now);
    SimResultSet set;
    set.columns = {SimColumn::dateTime(QStringLiteral("collection_time")),
                   SimColumn::varChar(QStringLiteral("Wait Category"), 40),
                   SimColumn::bigInt(QStringLiteral("Wait Time (ms/sec)")),
                   SimColumn::bigInt(QStringLiteral("Recent Wait Time (ms/sec)")),
                   SimColumn::decimal(QStringLiteral("Average Waiter Count"), 18, 1),
                   SimColumn::bigInt(QStringLiteral("Cumulative Wait Time")),
                   SimColumn::bigInt(QStringLiteral("Avg Waiting Task"))};
    for (int i = 0; i < Categories.size(); ++i) {
        const double w = m_waits[size_t(i)];
        set.rows.append({now, Categories[i], qint64(std::llround(w)), qint64(std::llround(w * 0.9)),
                         std::round(w / 100.0 * 10) / 10, qint64(w * 86400.0 * 3),
                         qint64(std::llround(w / 40))});
    }
    return SimResponse::result(set);
}

// Does not advance, so it reports the waits as the last advancing answer left them.
SimResponse WorkloadModel::waitStatsAll()
{
    SimResultSet set;
    set.columns = {SimColumn::varChar(QStringLiteral("Wait Category"), 40),
                   SimColumn::varChar(QStringLiteral("Wait Type"), 45),
                   SimColumn::bigInt(QStringLiteral("Wait Time (ms/sec)")),
                   SimColumn::bigInt(QStringLiteral("Recent Wait Time (ms/sec)")),
                   SimColumn::decimal(QStringLiteral("Average Waiter Count"), 18, 1),
                   SimColumn::bigInt(QStringLiteral("Cumulative Wait Time")),
                   SimColumn::bigInt(QStringLiteral("Avg Waiting Task"))};
    for (const auto& [category, type] : WaitTypes) {
        // Each type draws 30–80% of its category's current wait independently, so the types in a
        // category need not add up to the category row.
        const double w = m_waits[size_t(category)] * (0.3 + m_random.generateDouble() * 0.5);
        set.rows.append({Categories[category], type, qint64(std::llround(w)), qint64(std::llround(w * 0.9)),
                         std::round(w / 100.0 * 10) / 10, qint64(w * 86400.0), qint64(std::llround(w / 40))});
    }
    // These rows scale with the current load alone, not with any category wait; cumulative here
    // omits the ×3 used by waitStats.
    for (const auto& [type, atFullLoad] : UncategorisedWaits) {
        const double w = atFullLoad * m_load * (0.7 + m_random.generateDouble() * 0.6);
        set.rows.append({UncategorisedCategory, type, qint64(std::llround(w)), qint64(std::llround(w * 0.9)),
                         std::round(w / 100.0 * 10) / 10, qint64(w * 86400.0), qint64(std::llround(w / 40))});
    }
    return SimResponse::result(set);
}
