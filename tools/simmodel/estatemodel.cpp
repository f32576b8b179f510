/*
 * Answers the simulated server's requests for the database-analysis queries and the three zyn_
 * procedures, building each result set from the static estate data. respond() checks the query
 * marker first, then treats an unmarked statement as a possible USE, and finally checks the
 * procedure name. It returns nothing when none of these match. The session-to-database map is
 * shared by respond(), useDatabase() and currentDatabase(), and all access to it goes through
 * m_mutex. statementStats() also takes that lock because it draws from the shared random
 * generator.
 */
#include "simmodel/estatemodel.h"

#include "simmodel/estatedata.h"
#include "simmodel/estateindexes.h"
#include "simmodel/estateplanxml.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace estate;

namespace {

// The server compares names without case and without trailing blanks.
const Database* findDatabase(const QString& name)
{
    // Only the requested name loses its trailing blanks, and the comparison ignores case, so
    // "Sales  " finds "sales".
    static const QRegularExpression trailing(QStringLiteral("\\s+$"));
    const QString wanted = QString(name).remove(trailing);
    for (const Database& db : databases()) {
        if (db.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return &db;
    }
    // Callers either fall back to the first database or report error 911.
    return nullptr;
}

// CONVERT(VARCHAR(30), datetime): "Mar  4 2014  9:05AM".
QString serverDateText(const QDateTime& when)
{
    // Indexed by month minus one.
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = when.date();
    const QTime t = when.time();
    // Converts to the 12-hour clock: hour 0 gives 12 AM and hour 13 gives 1 PM. A width of 2 pads
    // with a blank, so 9:05 shows as " 9:05AM".
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    // The day is also blank-padded to two places, which gives the double space in "Mar  4 2014".
    return QStringLiteral("%1 %2 %3 %4:%5%6")
        .arg(QLatin1String(months[d.month() - 1]))
        .arg(d.day(), 2)
        .arg(d.year())
        .arg(hour12, 2)
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.hour() < 12 ? QLatin1String("AM") : QLatin1String("PM"));
}

// The duration text of the installed function: [days "d "]HH:MM:SS:mmm.
QString durationText(qint64 ms)
{
    // For example, 90061001 ms is 1 day, 1 h, 1 min, 1 s and 1 ms, which becomes "1d
    // 01:01:01:001".
    const qint64 days = ms / 86400000;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    QString text = days >= 1 ? QString::number(days) + QStringLiteral("d ") : QString();
    text += two((ms % 86400000) / 3600000) + u':' + two((ms % 3600000) / 60000) + u':' +
            two((ms % 60000) / 1000) + u':' + QStringLiteral("%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
    // The time part takes 12 characters, so the cut to 19 (the width of the varchar(19) columns)
    // leaves 7 for the day prefix. Day counts longer than five digits lose trailing characters.
    return text.left(19);
}

// A procedure argument by name, or by position when the caller sent it unnamed.
QVariant argument(const SimRequest& request, const QString& name, int position)
{
    // A named parameter wins over a positional one.
    const QVariant named = request.parameter(name);
    if (named.isValid())
        return named;
    // A parameter that has a name is never taken by position. If the slot holds a named parameter,
    // the result is an invalid QVariant and the caller uses its default.
    if (position < request.parameters.size() && request.parameters.at(position).name.isEmpty())
        return request.parameters.at(position).value;
    return {};
}

// Returned by both procedures when their row-count argument is below zero.
SimResponse negativeTop()
{
    return SimResponse::failure(1014,
                                QStringLiteral("A TOP N or FETCH rows count value may not be negative."), 15);
}

} // namespace

// m_started anchors the plan aging done in expensiveObjects(). The fixed seed makes the sequence
// of wander() factors repeat from run to run.
EstateModel::EstateModel()
    : m_started(QDateTime::currentDateTime())
    , m_random(20140315)
{
    // The variable is read once. If it is unset, not an integer, zero or negative, the delay stays
    // 0.
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue(SlowFragmentationVariable, &ok);
    if (ok && seconds > 0)
        m_fragmentationDelaySeconds = seconds;
}

void EstateModel::setFragmentationDelay(int seconds)
{
    QMutexLocker lock(&m_mutex);
    // Negative values are clamped to 0, meaning no delay.
    m_fragmentationDelaySeconds = std::max(0, seconds);
}

int EstateModel::fragmentationDelay() const
{
    QMutexLocker lock(&m_mutex);
    return m_fragmentationDelaySeconds;
}

QString EstateModel::currentDatabase(int sessionId) const
{
    QMutexLocker lock(&m_mutex);
    // A session with no recorded database is reported as being in master.
    return m_sessionDatabase.value(sessionId, QStringLiteral("master"));
}

const Database& EstateModel::sessionDatabase(int sessionId) const
{
    // The stored name is looked up again on every call. If no database matches, the first entry of
    // databases() answers instead.
    const Database* db = findDatabase(currentDatabase(sessionId));
    return db != nullptr ? *db : databases().first();
}

std::optional<SimResponse> EstateModel::respond(const SimRequest& request, const QString& procedure)
{
    // The time is taken once, so every time-derived value in one answer agrees.
    const QDateTime now = QDateTime::currentDateTime();
    const QString marker = request.marker();
    const int session = request.sessionId;
    // The server tells which database the request ran in; a request made up by a test
    // without one is in the database its session last moved to here.
    if (!request.database.isEmpty()) {
        QMutexLocker lock(&m_mutex);
        m_sessionDatabase.insert(session, request.database);
    }
    // Markers are checked before the procedure name, so a marked request never reaches the
    // procedure branches.
    if (marker == QLatin1String("dbQry"))
        return databaseList();
    if (marker == QLatin1String("TableQry"))
        return tableAnswer(sessionDatabase(session));
    if (marker == QLatin1String("IndexUsageQry"))
        return indexUsageAnswer(sessionDatabase(session), now);
    if (marker == QLatin1String("IndexMissingQry"))
        return missingIndexAnswer(sessionDatabase(session), now);
    if (marker == QLatin1String("IndexActionQry"))
        return indexInternalsAnswer(sessionDatabase(session));
    // The delay is given in milliseconds; the client's cancel can still end the wait.
    if (marker == QLatin1String("IndexFragmentationQry"))
        return fragmentationAnswer(sessionDatabase(session), now).delayed(fragmentationDelay() * 1000);
    // Only unmarked statements are tried as USE. Any other text falls through to the procedure
    // checks.
    if (marker.isEmpty() && request.isStatement()) {
        if (auto answer = useDatabase(request.text, session))
            return answer;
    }
    if (procedure == QLatin1String("zyn_dboverview"))
        return overview(now);
    if (procedure == QLatin1String("zyn_expensiveqry"))
        return expensiveObjects(request, now);
    if (procedure == QLatin1String("zyn_get_querystats"))
        return statementStats(request);
    return std::nullopt;
}

std::optional<SimResponse> EstateModel::useDatabase(const QString& text, int sessionId)
{
    // The pattern accepts a bracketed name with "]]" escapes or a bare word, followed by an
    // optional semicolon and nothing else. "USE a; SELECT 1" therefore does not match.
    static const QRegularExpression use(
        QStringLiteral(R"(^\s*USE\s+(?:\[((?:[^\]]|\]\])*)\]|(\w+))\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = use.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Group 1 is captured only for the bracketed form, and its "]]" is unescaped: "[my]]db]"
    // becomes "my]db".
    const QString name = match.hasCaptured(1)
                             ? match.captured(1).replace(QLatin1String("]]"), QLatin1String("]"))
                             : match.captured(2);
    const Database* db = findDatabase(name);
    if (db == nullptr) {
        // The message repeats the name as the caller spelled it.
        return SimResponse::failure(
            911, QStringLiteral("Database '%1' does not exist. Make sure that the name is entered correctly.")
                     .arg(name));
    }
    if (!db->online) {
        // The message uses the catalog spelling of the name. A failed switch leaves the session
        // where it was, because the map is updated only below.
        return SimResponse::failure(
            942, QStringLiteral("Database '%1' cannot be opened because it is offline.").arg(db->name), 14);
    }
    QMutexLocker lock(&m_mutex);
    m_sessionDatabase.insert(sessionId, db->name);
    // An empty response that carries the database name reports the switch.
    SimResponse response;
    response.database = db->name;
    return response;
}

SimResponse EstateModel::databaseList() const
{
    QStringList names;
    for (const Database& db : databases())
        names.append(db.name);
    // The names are sorted without regard to case.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    SimResultSet set;
    set.columns = {SimColumn::nVarChar(QStringLiteral("dbname"), 128)};
    for (const QString& name : names)
        set.rows.append({name});
    return SimResponse::result(set);
}

SimResponse EstateModel::overview(const QDateTime& now) const
{
    SimResultSet set;
    const auto text = [](const QString& name, int length) { return SimColumn::varChar(name, length); };
    const auto wide = [](const QString& name, int length) { return SimColumn::nVarChar(name, length); };
    const auto size = [](const QString& name) { return SimColumn::decimal(name, 38, 2); };
    const auto percent = [](const QString& name) { return SimColumn::decimal(name, 10, 2); };
    // There are 32 columns. The offline branch below writes cells by position (0, 1, 10 and 24 to
    // 31), so reordering this list means updating those indices too.
    set.columns = {wide("dbname", 128),
                   SimColumn::integer(QStringLiteral("dbid")),
                   wide("version", 128),
                   wide("mode", 128),
                   text("dbcreationdate", 30),
                   wide("filedrive", 0),
                   wide("logicalname", 0),
                   wide("recovery_model_desc", 60),
                   wide("log_reuse_wait_desc", 60),
                   SimColumn::tinyInt(QStringLiteral("compatibility_level")),
                   text("isoreadcommitted", 3),
                   wide("snapshot_isolation_state_desc", 60),
                   wide("db_status", 60),
                   size("totaldatamb"),
                   size("useddatamb"),
                   size("freedatamb"),
                   percent("percentdataused"),
                   size("totallogmb"),
                   size("usedlogmb"),
                   size("freelogmb"),
                   percent("percentlogused"),
                   SimColumn::integer(QStringLiteral("table_count")),
                   SimColumn::integer(QStringLiteral("index_count")),
                   SimColumn::integer(QStringLiteral("user_count")),
                   text("last_full_backup", 30),
                   text("last_diff_backup", 30),
                   text("last_tlog_backup", 30),
                   text("autoshrink", 3),
                   text("db_autogrow", 3),
                   text("log_autogrow", 3),
                   text("auto_create_stats", 3),
                   text("auto_update_stats", 3)};
    const auto yesNo = [](bool yes) { return yes ? QStringLiteral("YES") : QStringLiteral("NO"); };
    const auto backup = [&](qint64 secondsAgo) {
        // A negative age means the database was never backed up and shows as NONE.
        return secondsAgo < 0 ? QStringLiteral("NONE") : serverDateText(now.addSecs(-secondsAgo));
    };
    for (const Database& db : databases()) {
        const QString readCommitted = yesNo(db.readCommittedSnapshot);
        if (!db.online) {
            // The procedure cannot read it: name, id and read-committed flag, defaults elsewhere.
            QVariantList row(set.columns.size());
            row[0] = db.name;
            row[1] = db.id;
            row[10] = readCommitted;
            for (int i : {24, 25, 26})
                row[i] = QStringLiteral("NONE");
            row[27] = row[30] = row[31] = QStringLiteral("NO");
            row[28] = row[29] = QStringLiteral("YES");
            set.rows.append(row);
            continue;
        }
        QStringList drives, logicalNames;
        double dataTotal = 0, dataUsed = 0, logTotal = 0;
        for (const DataFile& f : db.files) {
            // The drive is the first three characters uppercased: "c:\data\x.mdf" gives "C:\".
            drives.append(f.physicalName.left(3).toUpper());
            logicalNames.append(f.logicalName);
            (f.log ? logTotal : dataTotal) += f.sizeMb;
            dataUsed += f.usedMb;
        }
        // For example, 40 percent of a 512 MB log gives 204.8 MB used.
        const double logUsed = roundTo(db.logUsedPercent / 100 * logTotal, 2);
        // The creation time is fixed at 10:14:37 on the day createdDaysAgo before today.
        const QDateTime created = QDateTime(now.date().addDays(-db.createdDaysAgo), QTime(10, 14, 37));
        // Values must follow the column order above. Backup ages add 1260 s (21 min) to the
        // full-backup hours and 420 s (7 min) to the differential hours; a negative count passes
        // -1, which backup() turns into NONE.
        set.rows.append({db.name,
                         db.id,
                         QString::number(db.version),
                         db.userAccess,
                         serverDateText(created),
                         drives.join(QStringLiteral(", ")),
                         logicalNames.join(QStringLiteral(", ")),
                         db.recovery,
                         db.logReuseWait,
                         db.compatibility,
                         readCommitted,
                         db.snapshotIsolation,
                         db.pageVerify,
                         roundTo(dataTotal, 2),
                         roundTo(dataUsed, 2),
                         roundTo(dataTotal - dataUsed, 2),
                         roundTo(dataUsed / dataTotal * 100, 2),
                         roundTo(logTotal, 2),
                         logUsed,
                         roundTo(logTotal - logUsed, 2),
                         roundTo(logUsed / logTotal * 100, 2),
                         db.tableCount,
                         db.indexCount,
                         db.userCount,
                         backup(db.backups.fullHours < 0 ? -1 : qint64(db.backups.fullHours) * 3600 + 1260),
                         backup(db.backups.diffHours < 0 ? -1 : qint64(db.backups.diffHours) * 3600 + 420),
                         backup(db.backups.logMinutes < 0 ? -1 : qint64(db.backups.logMinutes) * 60),
                         yesNo(db.autoShrink),
                         yesNo(db.autoGrowData),
                         yesNo(db.autoGrowLog),
                         yesNo(true),
                         yesNo(true)});
    }
    return SimResponse::result(set);
}

SimResponse EstateModel::expensiveObjects(const SimRequest& request, const QDateTime& now) const
{
    // Only the first character is used, so "7x" orders by '7'.
    const QString order = argument(request, QStringLiteral("sOrderby"), 0).toString().left(1);
    const QVariant topArgument = argument(request, QStringLiteral("nTop"), 1);
    // The default is 10 rows when the argument is absent.
    const qint64 top = topArgument.isValid() ? topArgument.toLongLong() : 10;
    if (top < 0)
        return negativeTop();
    // With no order given, rows sort by '4', worker time. Any other unknown character gets key 0
    // and keeps the cache order.
    const QString sortOrder = order.isEmpty() ? QStringLiteral("4") : order;

    // The plans age while the model runs.
    const qint64 agedMs = m_started.msecsTo(now);
    struct Row {
        const CachedObject* object;
        qint64 io, callsPerSecond;
    };
    QList<Row> rows;
    for (const CachedObject& o : cachedObjects()) {
        // The age is the plan's own age plus the model's run time, with a minimum of 1 to avoid
        // dividing by zero. Integer division rounds down: 5000 executions over 3600 s gives 1.
        const qint64 age = o.planAgeSeconds + agedMs / 1000;
        rows.append({&o, o.physicalReads + o.logicalReads + o.logicalWrites,
                     o.executions / std::max<qint64>(1, age)});
    }
    const auto key = [&](const Row& r) -> qint64 {
        switch (sortOrder.at(0).toLatin1()) {
        case '1':
            return r.io;
        case '2':
            return r.object->physicalReads;
        case '3':
            return r.object->logicalWrites;
        case '4':
            return r.object->workerMicroseconds;
        case '5':
            return r.object->logicalReads;
        case '6':
            return r.object->largestUseCount;
        case '7':
            return r.callsPerSecond;
        default:
            return 0; // no order asked for: the order the cache gives
        }
    };
    // Rows sort in descending order. The stable sort keeps cache order among equal keys.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return key(a) > key(b); });
    // A top larger than the row count keeps every row; a top of 0 keeps none.
    rows = rows.mid(0, qsizetype(std::min<qint64>(top, rows.size())));

    SimResultSet set;
    const auto wide = [](const QString& name) { return SimColumn::nVarChar(name, 128); };
    const auto count = [](const QString& name) { return SimColumn::bigInt(name); };
    const auto real = [](const QString& name) { return SimColumn::floatingPoint(name); };
    const auto duration = [](const QString& name) { return SimColumn::varChar(name, 19); };
    set.columns = {wide("DBName"),
                   wide("SchemaName"),
                   wide("TSQL"),
                   SimColumn::integer(QStringLiteral("execution_count")),
                   count("CallsPerSecond"),
                   count("total_IO"),
                   count("avg_total_IO"),
                   count("total_physical_reads"),
                   real("avg_physical_read"),
                   count("total_logical_reads"),
                   real("avg_logical_read"),
                   count("total_logical_writes"),
                   real("avg_logical_writes"),
                   duration("total_cpu_time"),
                   duration("avg_cpu_time"),
                   duration("AvgWorkerTime"),
                   duration("TotalWorkerTime"),
                   duration("AvgElapsedTime"),
                   count("max_logical_reads"),
                   count("max_logical_writes"),
                   duration("AgeinCache")};
    for (const Row& r : rows) {
        const CachedObject& o = *r.object;
        // largestUseCount fills execution_count and divides the per-use averages. The worker and
        // elapsed averages below divide by executions instead.
        const qint64 uses = o.largestUseCount;
        // Converts microseconds to milliseconds before formatting durations.
        const qint64 workerMs = o.workerMicroseconds / 1000;
        // An empty schema becomes a null cell, and an empty name shows as "<Not Available>".
        set.rows.append({o.database,
                         nullIf(o.schema.isEmpty(), o.schema),
                         o.name.isEmpty() ? QStringLiteral("<Not Available>") : o.name,
                         int(uses),
                         r.callsPerSecond,
                         r.io,
                         r.io / uses,
                         o.physicalReads,
                         std::round(double(o.physicalReads) / uses),
                         o.logicalReads,
                         std::round(double(o.logicalReads) / uses),
                         o.logicalWrites,
                         std::round(double(o.logicalWrites) / uses),
                         durationText(workerMs),
                         durationText(std::llround(double(workerMs) / uses)),
                         durationText(workerMs / o.executions),
                         durationText(workerMs),
                         durationText(o.elapsedMicroseconds / 1000 / o.executions),
                         o.maxLogicalReads,
                         o.maxLogicalWrites,
                         durationText(o.newestPlanAgeMs + agedMs)});
    }
    return SimResponse::result(set);
}

SimResponse EstateModel::statementStats(const SimRequest& request)
{
    // The first positional argument; it defaults to 20 rows.
    const QVariant shown = argument(request, QStringLiteral("QueriesToShow"), 0);
    const qint64 limit = shown.isValid() ? shown.toLongLong() : 20;
    if (limit < 0)
        return negativeTop();

    SimResultSet set;
    const auto count = [](const QString& name) { return SimColumn::bigInt(name); };
    const auto duration = [](const QString& name) { return SimColumn::varChar(name, 19); };
    set.columns = {SimColumn::nVarChar(QStringLiteral("Query"), 0),
                   SimColumn::nVarChar(QStringLiteral("statement_text"), 0),
                   count("Executions/min"),
                   duration("CPU (ms/sec)"),
                   count("Physical Reads/sec"),
                   count("Logical Writes/sec"),
                   count("Logical Reads/sec"),
                   duration("Average Duration (ms)"),
                   SimColumn::integer(QStringLiteral("Plan Count")),
                   SimColumn::nVarChar(QStringLiteral("Database Name"), 128),
                   SimColumn::nVarChar(QStringLiteral("query_plan"), 0)};
    // The lock is held for the whole loop because m_random is shared, which is also why this
    // method is not const.
    QMutexLocker lock(&m_mutex);
    // Rates over the interval since the previous call wander a little around their level.
    const auto wander = [&](qint64 level) {
        // Multiplies by a factor in [0.85, 1.15), so a level of 100 comes out between 85 and 115.
        return std::llround(level * (0.85 + m_random.generateDouble() * 0.3));
    };
    for (const CachedStatement& s : cachedStatements()) {
        // A limit of 0 gives the columns with no rows.
        if (set.rows.size() >= limit)
            break;
        // The Query column shows the first 200 characters. A braced list evaluates left to right,
        // so the random draws follow the column order; reordering the columns changes which rate
        // gets which draw.
        set.rows.append({s.text.left(200), s.text, wander(s.executionsPerMinute),
                         durationText(wander(s.cpuMsPerSecond)), wander(s.physicalReadsPerSecond),
                         wander(s.logicalWritesPerSecond), wander(s.logicalReadsPerSecond),
                         durationText(s.averageDurationMs), s.planCount, s.database, showplanXml(s)});
    }
    return SimResponse::result(set);
}
