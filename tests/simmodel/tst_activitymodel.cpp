/*
 * Tests ActivityModel, a simulated server that answers monitoring queries named by marker strings
 * from its seed and a clock, and WorkloadModel, which takes request text and passes these markers
 * on. Helpers look up result columns by name, check that each value fits its column type, and
 * parse showplan XML with QXmlStreamReader. Another helper steps the clock in 5-second ticks until
 * a blocking list appears. The tests cover column lists, value types, changing requests, parallel
 * tasks, blocking chains that agree across lists, query plans, the server description per major
 * version, and determinism per seed.
 */
#include "simmodel/activitymodel.h"
#include "simmodel/activityworkload.h"
#include "simmodel/workloadmodel.h"
#include "sql/sqlresource.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// ActiveQuery's columns before the plan column. ActiveQueryPlan puts QueryPlan between this head
// and ActiveTail.
const QStringList ActiveHead{"Score",
                             "SessionID",
                             "BlockedBySessionID",
                             "percent_complete",
                             "wait_resource",
                             "DatabaseID",
                             "DatabaseName",
                             "WaitType",
                             "TotalPhysicalIOMB",
                             "MemoryUseKB",
                             "GrantedQueryMemoryKB",
                             "OpenTransactions",
                             "OpenResultsets",
                             "LoginName",
                             "LoginTime",
                             "LastRequestStartTime",
                             "HostName",
                             "NetAddress",
                             "ProgramName",
                             "ClientInterfaceName",
                             "Command",
                             "WaitTime",
                             "CPUTime",
                             "ElapsedTime",
                             "Reads",
                             "Writes",
                             "LogicalReads",
                             "PendingIOCount",
                             "RowCount",
                             "BatchText",
                             "StatementText"};
const QStringList ActiveTail{"TransactionBeginTime", "TransactionStatus", "TransactionIsolationLevel",
                             "IsUserTransaction",    "TransactionType",   "TransactionState",
                             "EnlistCount"};
// The column names of SessionAllQry, in order.
const QStringList AllSessions{"SessionID",         "UserProcess", "Login",
                              "Database",          "TaskState",   "Command",
                              "Program",           "WaitTimeMS",  "WaitType",
                              "WaitResource",      "BlockedBy",   "TotalCPUMS",
                              "TotalPhysicalIOMB", "MemoryUseKB", "OpenTransactions",
                              "OpenResultSets",    "LoginTime",   "LastRequestStartTime",
                              "HostName",          "NetAddress"};
// The column names of BlockingQry, in order; each row is one blocked session.
const QStringList Blocking{"collection_time",      "blocked_spid",
                           "blocking_spid",        "blocking_start_time",
                           "blocking_duration_ms", "blocking_duration_hms",
                           "BlockedReqCommand",    "wait_type",
                           "blocked_resource",     "blocked_db",
                           "blocked_app",          "blocked_host",
                           "blocked_os_user",      "blocked_db_user",
                           "blocked_sql_text",     "blocking_sql_text",
                           "blocking_db",          "blocking_app",
                           "blocking_host",        "blocking_os_user",
                           "blocking_db_user",     "blocking_status",
                           "blocking_open_tran"};
// The column names of both server queries; the two forms differ only in which major version
// accepts them.
const QStringList ServerColumns{"Version",
                                "LogicalCPUs",
                                "PhysicalCPUs",
                                "TotalPhysMemMb",
                                "AvailPhysMemMb",
                                "TargetMemoryMB",
                                "CurrentMemoryMB",
                                "FreeMemoryMB",
                                "max_workers_count",
                                "os_error_mode",
                                "os_priority_class",
                                "scheduler_count",
                                "scheduler_total_count",
                                "sqlserver_start_time",
                                "NUMA_info",
                                "NUMA_node_count",
                                "MasterDBLogPath",
                                "MasterDBPath",
                                "ErrorLogPath",
                                "MaxPrecision",
                                "RootDirectory",
                                "VersionString",
                                "Edition",
                                "ProductLevel",
                                "IsSingleUser",
                                "EngineEdition",
                                "ResourceVersionString",
                                "ResourceLastUpdateDateTime",
                                "BuildClrVersionString",
                                "ComputerNamePhysicalNetBIOS",
                                "IsCaseSensitive",
                                "IsFullTextInstalled",
                                "CollationID",
                                "ComparisonStyle",
                                "SqlCharSet",
                                "SqlCharSetName",
                                "SqlSortOrder",
                                "SqlSortOrderName",
                                "IsClustered",
                                "ServerName",
                                "InstanceName",
                                "Collation",
                                "NodeName",
                                "DriveName",
                                "tmpDataFileCount",
                                "TmpDrives",
                                "MAXDOP"};

// The namespace the showplan root element must carry.
const QString ShowPlan = QStringLiteral("http://schemas.microsoft.com/sqlserver/2004/07/showplan");
// Elapsed-time text: an optional "Nd " day prefix, then hh:mm:ss:mmm. For example, "00:01:05:120"
// and "2d 03:00:00:000" match, but "1:05:00:000" does not.
const QRegularExpression Duration(QStringLiteral("^(\\d+d )?\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d$"));

// A fixed starting clock, so every run asks the model about the same ticks.
QDateTime start()
{
    return QDateTime(QDate(2024, 3, 6), QTime(9, 0, 3));
}

// Linear search by name; returns -1 when the set has no such column.
int column(const SimResultSet& set, const QString& name)
{
    for (int i = 0; i < set.columns.size(); ++i)
        if (set.columns[i].name == name)
            return i;
    return -1;
}

QVariant value(const SimResultSet& set, int row, const QString& name)
{
    // The column must exist and the row must be in range; the lookup does not check either.
    return set.rows[row][column(set, name)];
}

// Returns an empty set when there is no answer, when the answer is an error, or when it has other
// than one result set. Callers then see no rows and no columns rather than a crash.
SimResultSet answer(const ActivityModel& model, const QString& marker, const QDateTime& when)
{
    const auto a = model.respond(marker, when);
    if (!a || a->error || a->resultSets.size() != 1)
        return {};
    return a->resultSets.first();
}

// Whether a value can be sent in a column of that type.
bool fits(const SimColumn& c, const QVariant& v)
{
    // Null fits every column type.
    if (v.isNull())
        return true;
    const int id = v.typeId();
    // Bool counts as integral, so bit columns accept it.
    const bool integral = id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt ||
                          id == QMetaType::ULongLong || id == QMetaType::Bool;
    switch (c.type) {
    case SimType::Bit:
    case SimType::TinyInt:
    case SimType::SmallInt:
    case SimType::Int:
    case SimType::BigInt:
        return integral;
    case SimType::Real:
    case SimType::Float:
    case SimType::Decimal:
        // Floating columns also accept integral values.
        return integral || id == QMetaType::Double || id == QMetaType::Float;
    case SimType::DateTime:
        // A datetime must also be valid.
        return id == QMetaType::QDateTime && v.toDateTime().isValid();
    case SimType::VarChar:
    case SimType::NVarChar:
        // A length of 0 means unbounded. With a length of 10, an 11-character string fails.
        return id == QMetaType::QString && (c.length == 0 || v.toString().size() <= c.length);
    case SimType::VarBinary:
        return id == QMetaType::QByteArray;
    }
    // Any type the switch does not name fails.
    return false;
}

// The plan's RelOp elements as (physical operator, subtree cost); empty with a reason
// when the text does not parse.
struct ParsedPlan {
    // The last reason the text failed, or empty when it parsed.
    QString error;
    // One pair per RelOp, in document order. A parent meets the reader before its children, so the
    // first pair is the outermost operator.
    QList<std::pair<QString, double>> operators;
    // Set when a PlanAffectingConvert element appears anywhere in the plan.
    bool convertWarning = false;
    // Set when a MissingIndex element appears anywhere in the plan.
    bool missingIndex = false;
};

ParsedPlan parsePlan(const QString& text)
{
    ParsedPlan plan;
    QXmlStreamReader xml(text);
    bool root = true;
    while (!xml.atEnd()) {
        xml.readNext();
        // Only start elements matter; text, end tags and the rest are skipped.
        if (!xml.isStartElement())
            continue;
        // Only the first start element is checked against the showplan root name and namespace.
        if (root && (xml.name() != QLatin1String("ShowPlanXML") || xml.namespaceUri() != ShowPlan))
            plan.error = QStringLiteral("root is not a showplan");
        root = false;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("RelOp")) {
            bool costOk = false, rowsOk = false;
            // A RelOp needs numeric cost and row estimates, non-negative rows and a LogicalOp. The
            // operator is recorded even when the check fails.
            const double cost = a.value(QLatin1String("EstimatedTotalSubtreeCost")).toDouble(&costOk);
            const double rows = a.value(QLatin1String("EstimateRows")).toDouble(&rowsOk);
            if (!costOk || !rowsOk || rows < 0 || a.value(QLatin1String("LogicalOp")).isEmpty())
                plan.error = QStringLiteral("RelOp without its estimates");
            plan.operators << std::pair{a.value(QLatin1String("PhysicalOp")).toString(), cost};
        }
        plan.convertWarning |= xml.name() == QLatin1String("PlanAffectingConvert");
        plan.missingIndex |= xml.name() == QLatin1String("MissingIndex");
    }
    // An XML error replaces any earlier reason.
    if (xml.hasError())
        plan.error = xml.errorString();
    return plan;
}

// Steps through the model's clock until a blocking list has rows.
QDateTime firstBlocking(const ActivityModel& model, QDateTime when, int maxSeconds)
{
    // maxSeconds is inclusive, so 360 gives 73 ticks. The result is an invalid QDateTime when no
    // tick has blocking rows.
    for (int s = 0; s <= maxSeconds; s += 5, when = when.addSecs(5))
        if (!answer(model, "BlockingQry", when).rows.isEmpty())
            return when;
    return {};
}

} // namespace

class TestActivityModel final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersWithTheQueryColumns_data()
    {
        QTest::addColumn<QString>("marker");
        QTest::addColumn<int>("major");
        QTest::addColumn<QStringList>("columns");
        // Each row names a marker, the major version the model answers as, and the exact columns
        // expected.
        QTest::newRow("ActiveQuery") << "ActiveQuery" << 16 << ActiveHead + ActiveTail;
        QTest::newRow("ActiveQueryPlan")
            << "ActiveQueryPlan" << 16 << ActiveHead + QStringList{"QueryPlan"} + ActiveTail;
        QTest::newRow("SessionAllQry") << "SessionAllQry" << 16 << AllSessions;
        QTest::newRow("BlockingQry") << "BlockingQry" << 16 << Blocking;
        QTest::newRow("ServerQry") << "ServerQry" << 16 << ServerColumns;
        // The 2005 form answers at major 9 with the same columns as ServerQry.
        QTest::newRow("ServerQry2005") << "ServerQry2005" << 9 << ServerColumns;
    }
    void answersWithTheQueryColumns()
    {
        QFETCH(QString, marker);
        QFETCH(int, major);
        QFETCH(QStringList, columns);
        ActivityModel model;
        // The version is set before the first question.
        model.setMajorVersion(major);
        int rows = 0;
        // Ten minutes of ticks, so that every kind of row shows up.
        for (QDateTime t = start(); t < start().addSecs(600); t = t.addSecs(5)) {
            const SimResultSet set = answer(model, marker, t);
            QStringList names;
            for (const SimColumn& c : set.columns)
                names << c.name;
            // The names must match on every tick, even when there are no rows. A failed answer has
            // no columns and fails here.
            QCOMPARE(names, columns);
            for (const QVariantList& row : set.rows) {
                QCOMPARE(row.size(), columns.size());
                for (int i = 0; i < row.size(); ++i)
                    QVERIFY2(fits(set.columns[i], row[i]),
                             qPrintable(QStringLiteral("%1 = %2").arg(columns[i], row[i].toString())));
            }
            rows += int(set.rows.size());
        }
        QVERIFY2(rows > 0, "some rows in ten minutes");

        // The workload model hands the marker on.
        WorkloadModel workload;
        workload.setMajorVersion(major);
        SimRequest request;
        request.text = SqlResource::textOfMarker(marker);
        const auto a = workload.respond(request);
        QVERIFY(a.has_value());
        QVERIFY(!a->error);
        QCOMPARE(a->resultSets.first().columns.size(), columns.size());
    }

    void requestsChangeAndLeaveTheProgramOut()
    {
        ActivityModel model;
        QSet<int> sessions;
        QSet<QString> programs, statements, waits;
        QSet<qsizetype> counts;
        // 900 seconds is 180 ticks, and every tick is checked.
        for (QDateTime t = start(); t < start().addSecs(900); t = t.addSecs(5)) {
            const SimResultSet set = answer(model, "ActiveQuery", t);
            counts << set.rows.size();
            for (int r = 0; r < set.rows.size(); ++r) {
                sessions << value(set, r, "SessionID").toInt();
                programs << value(set, r, "ProgramName").toString();
                statements << value(set, r, "StatementText").toString();
                waits << value(set, r, "WaitType").toString();
                // The program's own sessions never show among the active requests.
                QVERIFY(!value(set, r, "ProgramName").toString().startsWith(QLatin1String("Tolvane")));
                QVERIFY(value(set, r, "BatchText")
                            .toString()
                            .contains(value(set, r, "StatementText").toString()));
                // Elapsed time is given as text in the Duration form.
                QVERIFY(Duration.match(value(set, r, "ElapsedTime").toString()).hasMatch());
                QVERIFY(value(set, r, "LastRequestStartTime").toDateTime() <= t);
                // A session logged in before its current request started, and that request started
                // no later than the tick.
                QVERIFY(value(set, r, "LoginTime").toDateTime() <
                        value(set, r, "LastRequestStartTime").toDateTime());
            }
            // Every session shows in the full list, the program's own among them.
            const SimResultSet all = answer(model, "SessionAllQry", t);
            QSet<QString> allPrograms;
            for (int r = 0; r < all.rows.size(); ++r)
                allPrograms << value(all, r, "Program").toString();
            QVERIFY(allPrograms.contains("Tolvane"));
            // Sessions with an empty program name must also appear in the full list.
            QVERIFY(allPrograms.contains(""));
            QCOMPARE(allPrograms.size(), 9); // seven clients, the program and the engine
        }
        QVERIFY2(sessions.size() >= 6, qPrintable(QString::number(sessions.size())));
        QVERIFY(programs.size() >= 6);
        QVERIFY(statements.size() >= 8);
        QVERIFY(waits.size() >= 5);
        // At least three different request counts over the run, and the list is sometimes nearly
        // empty.
        QVERIFY2(counts.size() >= 3, "the number of requests changes");
        QVERIFY(counts.contains(0) || counts.contains(1));
    }

    void parallelRequestsShowEveryTask()
    {
        ActivityModel model;
        bool seen = false;
        // Stops at the first tick that shows a parallel request.
        for (QDateTime t = start(); t < start().addSecs(900) && !seen; t = t.addSecs(5)) {
            const SimResultSet all = answer(model, "SessionAllQry", t);
            int reportTasks = 0;
            for (int r = 0; r < all.rows.size(); ++r) {
                // A task is a Report Server row with a non-empty Command; idle sessions of that
                // program are not counted.
                if (value(all, r, "Program").toString() == QLatin1String("Report Server") &&
                    !value(all, r, "Command").toString().isEmpty())
                    ++reportTasks;
            }
            if (reportTasks > 1) {
                QCOMPARE(reportTasks, 5); // coordinator and four workers
                seen = true;
            }
        }
        QVERIFY(seen);
    }

    void blockingEpisodesEveryFewMinutes_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("offset");
        // Three seeds and start offsets. 47 and 86400*3+1234 are not multiples of 5, so ticks fall
        // off the 5-second grid that the default row starts on.
        QTest::newRow("default seed") << quint32(20141107) << 0;
        QTest::newRow("seed 7") << quint32(7) << 47;
        QTest::newRow("seed 12345, days later") << quint32(12345) << 86400 * 3 + 1234;
    }
    void blockingEpisodesEveryFewMinutes()
    {
        QFETCH(quint32, seed);
        QFETCH(int, offset);
        ActivityModel model(seed);
        const QDateTime from = start().addSecs(offset);
        // Searches up to twice the episode window for the first blocking tick.
        const QDateTime first = firstBlocking(model, from, 2 * ActivityModel::EpisodeWindowSeconds);
        QVERIFY2(first.isValid(), "a blocking episode within six minutes");

        // Half an hour of ticks from the first episode on.
        int episodes = 0, ticks = 0, longestChain = 0;
        // 1800 seconds is 360 ticks from the first blocking tick.
        for (QDateTime t = first; t < first.addSecs(1800); t = t.addSecs(5)) {
            const SimResultSet set = answer(model, "BlockingQry", t);
            if (set.rows.isEmpty()) {
                // An episode ends on the first empty tick and must have lasted 3 to 8 ticks, 15 to
                // 40 seconds. An episode still running when the loop ends is not checked.
                if (ticks > 0)
                    QVERIFY2(ticks >= 3 && ticks <= 8, qPrintable(QStringLiteral("%1 ticks").arg(ticks)));
                ticks = 0;
                continue;
            }
            // A new episode is counted on the first non-empty tick after an empty one.
            episodes += ticks == 0 ? 1 : 0;
            ++ticks;
            QSet<int> blocked, blocking;
            qint64 previous = std::numeric_limits<qint64>::max();
            for (int r = 0; r < set.rows.size(); ++r) {
                blocked << value(set, r, "blocked_spid").toInt();
                blocking << value(set, r, "blocking_spid").toInt();
                const qint64 ms = value(set, r, "blocking_duration_ms").toLongLong();
                QVERIFY(ms <= previous); // longest first
                previous = ms;
                QVERIFY(value(set, r, "wait_type").toString().startsWith(QLatin1String("LCK_M_")));
                QVERIFY(Duration.match(value(set, r, "blocking_duration_hms").toString()).hasMatch());
                QVERIFY(!value(set, r, "blocked_sql_text").toString().isEmpty());
                QVERIFY(!value(set, r, "blocking_sql_text").toString().isEmpty());
                QCOMPARE(value(set, r, "collection_time").toDateTime(), t);
            }
            // A chain: every blocked session waits on the next, up to a head that waits on nobody.
            const QSet<int> heads = blocking - blocked;
            QCOMPARE(heads.size(), 1);
            QCOMPARE(qsizetype((blocked + blocking).size()), set.rows.size() + 1);
            // The model's own chain has one entry per session and ends at the head.
            const QList<int> chain = model.blockingChain(t);
            QCOMPARE(chain.size(), set.rows.size() + 1);
            QCOMPARE(chain.last(), *heads.begin());
            longestChain = std::max(longestChain, int(chain.size()));

            // The active list agrees on who waits for whom.
            const SimResultSet active = answer(model, "ActiveQuery", t);
            // In the active list, a blocked session names a blocker from this tick's list, and
            // every other session reports 0.
            for (int r = 0; r < active.rows.size(); ++r) {
                const int session = value(active, r, "SessionID").toInt();
                if (blocked.contains(session))
                    QVERIFY(blocking.contains(value(active, r, "BlockedBySessionID").toInt()));
                else
                    QCOMPARE(value(active, r, "BlockedBySessionID").toInt(), 0);
            }
        }
        // Over 30 minutes this is roughly one episode every three minutes.
        QVERIFY2(episodes >= 9 && episodes <= 11, qPrintable(QString::number(episodes)));
        QCOMPARE(longestChain, 3); // 1 blocked by 2 blocked by 3, now and then
    }

    // The counts the performance sample reports are those of the lists, tick by tick,
    // through blocking episodes and quiet spells alike.
    void sessionCountsAgreeWithTheLists()
    {
        ActivityModel model;
        const QDateTime from = firstBlocking(model, start(), 2 * ActivityModel::EpisodeWindowSeconds);
        QVERIFY(from.isValid());
        int sawBlocked = 0;
        // Starts a minute before the first episode so quiet ticks are checked too: 660 seconds, or
        // 132 ticks.
        for (QDateTime t = from.addSecs(-60); t < from.addSecs(600); t = t.addSecs(5)) {
            const ActivityModel::SessionCounts counts = model.sessionCounts(t);
            const SimResultSet blocking = answer(model, "BlockingQry", t);
            // The blocked count equals the number of BlockingQry rows.
            QCOMPARE(counts.blocked, int(blocking.rows.size()));
            sawBlocked += counts.blocked > 0;
            QSet<int> running;
            const SimResultSet active = answer(model, "ActiveQuery", t);
            for (int r = 0; r < active.rows.size(); ++r)
                running << value(active, r, "SessionID").toInt();
            // The running count equals the number of distinct sessions among the active requests.
            QCOMPARE(counts.running, int(running.size()));
            QSet<int> system, user;
            const SimResultSet all = answer(model, "SessionAllQry", t);
            for (int r = 0; r < all.rows.size(); ++r)
                (value(all, r, "UserProcess").toString() == QLatin1String("System") ? system : user)
                    << value(all, r, "SessionID").toInt();
            QCOMPARE(counts.system, int(system.size()));
            QCOMPARE(counts.user, int(user.size()));
        }
        // At least three of the ticks had blocked sessions.
        QVERIFY(sawBlocked >= 3);
    }

    void plansParseAsShowplanXml()
    {
        // Every plan the clients can run.
        int withWarning = 0;
        // A work shared by several clients is checked once per client.
        for (const ActivityWorkload::Client& c : ActivityWorkload::clients()) {
            for (const QString& key : c.works) {
                const ActivityWorkload::Work& w = ActivityWorkload::work(key);
                const QString text = ActivityWorkload::showPlanXml(w, "16.0.4115.5");
                // A work without a plan yields empty text.
                if (!w.plan) {
                    QVERIFY(text.isEmpty());
                    continue;
                }
                const ParsedPlan plan = parsePlan(text);
                QVERIFY2(plan.error.isEmpty(), qPrintable(key + ": " + plan.error));
                QVERIFY(!plan.operators.isEmpty());
                for (const auto& [op, cost] : plan.operators)
                    QVERIFY2(cost <= plan.operators.first().second, qPrintable(key + ": " + op));
                if (plan.convertWarning && plan.missingIndex)
                    ++withWarning;
            }
        }
        // Exactly one plan, counted per client that runs it, has both a conversion warning and a
        // missing-index hint.
        QCOMPARE(withWarning, 1);

        // And the plans as the plan query returns them: requests without a plan left out.
        ActivityModel model;
        int plans = 0;
        bool planlessLeftOut = false;
        for (QDateTime t = start(); t < start().addSecs(900); t = t.addSecs(5)) {
            const SimResultSet plain = answer(model, "ActiveQuery", t);
            const SimResultSet withPlans = answer(model, "ActiveQueryPlan", t);
            QSet<int> plainSessions, planSessions;
            for (int r = 0; r < plain.rows.size(); ++r)
                plainSessions << value(plain, r, "SessionID").toInt();
            for (int r = 0; r < withPlans.rows.size(); ++r) {
                planSessions << value(withPlans, r, "SessionID").toInt();
                // Every plan returned in the QueryPlan column must parse with no error.
                const ParsedPlan plan = parsePlan(value(withPlans, r, "QueryPlan").toString());
                QVERIFY2(plan.error.isEmpty(), qPrintable(plan.error));
                ++plans;
            }
            // Every session with a plan is also in the plain list.
            QVERIFY(plainSessions.contains(planSessions));
            for (int r = 0; r < plain.rows.size(); ++r)
                planlessLeftOut |= value(plain, r, "Command").toString() == QLatin1String("BACKUP LOG") &&
                                   !planSessions.contains(value(plain, r, "SessionID").toInt());
        }
        QVERIFY(plans > 50);
        QVERIFY(planlessLeftOut);
    }

    void serverDescriptionFollowsTheVersion_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("versionString");
        // Each row gives a major version, the server form it accepts, the form it rejects, and its
        // version string.
        QTest::newRow("SQL Server 2022") << 16 << "ServerQry"
                                         << "ServerQry2005"
                                         << "16.0.4115.5";
        QTest::newRow("SQL Server 2005") << 9 << "ServerQry2005"
                                         << "ServerQry"
                                         << "9.00.5000.00";
    }
    void serverDescriptionFollowsTheVersion()
    {
        QFETCH(int, major);
        QFETCH(QString, form);
        QFETCH(QString, other);
        QFETCH(QString, versionString);
        WorkloadModel workload;
        workload.setMajorVersion(major);
        auto ask = [&](const QString& marker) {
            SimRequest request;
            request.text = SqlResource::textOfMarker(marker);
            return workload.respond(request);
        };
        // The third cell of the date query holds the major version number.
        QCOMPARE(ask("ServerDateQry")->resultSets.first().rows.first()[2].toString(), QString::number(major));
        QVERIFY(ask("MSQuery1")->resultSets.first().rows.first()[0].toString().contains(versionString));

        const auto a = ask(form);
        QVERIFY(a && !a->error);
        const SimResultSet& set = a->resultSets.first();
        QCOMPARE(set.rows.size(), 1);
        QCOMPARE(value(set, 0, "VersionString").toString(), versionString);
        QVERIFY(value(set, 0, "Version").toString().contains(versionString));
        // The available physical memory is positive only above major 9; at 9 it is not.
        QCOMPARE(value(set, 0, "AvailPhysMemMb").toDouble() > 0, major > 9);
        // Free memory must equal target minus current memory, within 0.005.
        QVERIFY(std::abs(value(set, 0, "FreeMemoryMB").toDouble() -
                         (value(set, 0, "TargetMemoryMB").toDouble() -
                          value(set, 0, "CurrentMemoryMB").toDouble())) < 0.005);
        // Matches a three-letter month, a space-padded day, a four-digit year, a space-padded
        // hour, minutes, seconds, milliseconds, and AM or PM.
        const QRegularExpression style109(
            QStringLiteral("^[A-Z][a-z]{2} [ \\d]\\d \\d{4} [ \\d]\\d:\\d\\d:\\d\\d:\\d{3}[AP]M$"));
        QVERIFY2(style109.match(value(set, 0, "sqlserver_start_time").toString()).hasMatch(),
                 qPrintable(value(set, 0, "sqlserver_start_time").toString()));
        QVERIFY(value(set, 0, "NodeName").isNull()); // not clustered
        QCOMPARE(value(set, 0, "ServerName").toString(), WorkloadModel::InstanceName);
        // The banner has the four lines of a real one; the folders fit its release.
        QCOMPARE(value(set, 0, "Version").toString().count(QLatin1Char('\n')), 3);
        if (major > 9) {
            // Major 16 gives "MSSQL16.", which each of the four paths must contain.
            const QString folder = QStringLiteral("MSSQL%1.").arg(major);
            for (const char* path : {"RootDirectory", "MasterDBPath", "MasterDBLogPath", "ErrorLogPath"})
                QVERIFY2(value(set, 0, path).toString().contains(folder), path);
        }

        // The other form reads what this version lacks, and fails as the server would.
        const auto wrong = ask(other);
        // Asking in the form this version lacks returns an error answer.
        QVERIFY(wrong && wrong->error);
    }

    void answersFollowSeedAndClockOnly()
    {
        // a and b share a seed; c differs only in its seed.
        ActivityModel a(99), b(99), c(100);
        bool differs = false;
        for (QDateTime t = start(); t < start().addSecs(900); t = t.addSecs(5)) {
            // Both models get the same questions at the same ticks, and every marker's rows must
            // match.
            for (const QString& marker : ActivityModel::Markers) {
                const SimResultSet x = answer(a, marker, t);
                QCOMPARE(answer(b, marker, t).rows, x.rows);
            }
            // Over 180 ticks, a different seed changes at least one blocking chain.
            differs |= a.blockingChain(t) != c.blockingChain(t);
        }
        QVERIFY(differs);
    }
};

QTEST_GUILESS_MAIN(TestActivityModel)
#include "tst_activitymodel.moc"
