/*
 * Tests for WorkloadModel, the simulated server's answers. Each test builds its own model, sends
 * it SimRequests and inspects the optional answer. A batch is recognised by the resource text
 * behind its marker, and a procedure call by its name. An answer carries either an error number or
 * result sets whose column order the tests read by index. The tests cover known and edited texts,
 * per-session snapshot rates, the sample's shape, agreement between the sample and the session
 * lists, the wait procedures, the permission query, the load curve, and KILL with its effect on a
 * blocking chain.
 */
#include "sampling/sampleschema.h"
#include "sampling/waitschema.h"
#include "simmodel/workloadmodel.h"
#include "sql/sqlresource.h"

#include "simmodel/knowntexts.h"
#include "sql/gosplitter.h"

#include <QSet>
#include <QTest>

namespace {
// Builds a batch whose text is exactly the resource text for the marker, so the model sees it
// unedited.
SimRequest batch(const QString& marker)
{
    SimRequest r;
    r.kind = SimRequest::Kind::Batch;
    r.text = SqlResource::textOfMarker(marker); // the text the program sends
    return r;
}
// Builds a procedure call identified only by its name; the request carries no text.
SimRequest call(const QString& procedure)
{
    SimRequest r;
    r.kind = SimRequest::Kind::Rpc;
    r.procedure = procedure;
    return r;
}
} // namespace

// Every slot makes a fresh WorkloadModel, so no session, clock or kill state carries over from one
// test to the next.
class TestWorkloadModel final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every text the program sends is one the model was written for. When this fails, a
    // resource changed: teach the model the new text (and its answer), then record the
    // new fingerprint in knowntexts.cpp.
    void everyTextTheProgramSendsIsKnown()
    {
        // Counts the texts actually compared. The final check needs more than 30, so an empty
        // resource list or lost markers cannot make the test pass with nothing checked.
        int checked = 0;
        for (const QString& name : SqlResource::names()) {
            const QString text = SqlResource::text(name);
            // Only this resource is split into several batches. Each piece is checked as a text of
            // its own, and the other resources count as one batch each.
            const QStringList batches =
                name == u"install_session_objects" ? splitGoBatches(text) : QStringList{text};
            for (const QString& batch : batches) {
                SimRequest r;
                r.text = batch;
                // Texts that yield no marker are not ones the model answers by marker, so they are
                // skipped and not counted.
                if (r.marker().isEmpty())
                    continue;
                QVERIFY2(KnownTexts::check(r.marker(), batch) == KnownTexts::Verdict::Known,
                         qPrintable(r.marker()));
                ++checked;
            }
        }
        QVERIFY(checked > 30);
    }

    void anEditedTextIsRefused()
    {
        WorkloadModel model;
        SimRequest edited = batch("ServerDateQry");
        // Appending a statement keeps the marker but changes the text, so the model refuses it
        // with error 102. The unedited batch then still gets a clean answer, which shows the
        // refusal leaves no state behind.
        edited.text += QStringLiteral("\nSELECT 2;");
        const auto answer = model.respond(edited);
        QVERIFY(answer && answer->error);
        QCOMPARE(answer->error->number, 102);
        QVERIFY(!model.respond(batch("ServerDateQry"))->error);
    }

    // The snapshot batch subtracts the session's previous snapshot; its first run in a
    // session has none, and after a restart every session is new.
    void firstSnapshotOfASessionHasNoRates()
    {
        WorkloadModel model;
        const int column = SampleSchema::indexOf(u"BatchRequestsPerSec");
        // Sends the snapshot batch as the given session and reads the BatchRequestsPerSec cell of
        // the single row.
        auto rate = [&](int session) {
            SimRequest r = batch("zyn_sqlperfmonQry");
            r.sessionId = session;
            return model.respond(r)->resultSets.first().rows.first().at(column).toLongLong();
        };
        // Sessions 51 and 52 each start at 0 and rise on their second run. After 52's first run,
        // 51 still reports a rate, so each session keeps its own previous snapshot. After
        // serverRestarted, session 53's first run is 0 again.
        QCOMPARE(rate(51), 0);
        QVERIFY(rate(51) > 0);
        QCOMPARE(rate(52), 0);
        QVERIFY(rate(51) > 0);
        model.serverRestarted();
        QCOMPARE(rate(53), 0);
        QVERIFY(rate(53) > 0);
    }

    void snapshotMatchesTheSampleSchema()
    {
        WorkloadModel model;
        // Twenty rounds, because the values move between calls and one round could miss a bad
        // value.
        for (int round = 0; round < 20; ++round) {
            const auto answer = model.respond(batch("zyn_sqlperfmonQry"));
            QVERIFY(answer.has_value());
            QCOMPARE(answer->resultSets.size(), 1);
            const SimResultSet& set = answer->resultSets.first();
            QCOMPARE(set.columns.size(), SampleSchema::ColumnCount);
            QCOMPARE(set.rows.size(), 1);
            QCOMPARE(set.rows.first().size(), SampleSchema::ColumnCount);
            for (int i = 0; i < SampleSchema::ColumnCount; ++i) {
                QCOMPARE(set.columns[i].name, SampleSchema::column(i).columnName());
                const QVariant v = set.rows.first()[i];
                QVERIFY2(!v.isNull(), SampleSchema::column(i).name);
                // Only columns after CollectionTime must be non-negative; the columns up to it
                // hold the instance name and similar non-counter values.
                if (i > SampleSchema::CollectionTime)
                    QVERIFY2(v.toDouble() >= 0, SampleSchema::column(i).name);
            }
            // Column 0 holds the instance name and column 2 a percentage, kept within 0 to 100.
            QCOMPARE(set.rows.first()[0].toString(), WorkloadModel::InstanceName);
            const double cpu = set.rows.first()[2].toDouble();
            QVERIFY(cpu >= 0 && cpu <= 100);
        }
    }

    // "Processes Blocked" and "Session Running" of a sample are what the blocking and
    // active-session lists show at that moment.
    void snapshotCountsTheListedSessions()
    {
        WorkloadModel model;
        const int blockedColumn = SampleSchema::indexOf(QStringLiteral("ProcessesBlocked"));
        const int runningColumn = SampleSchema::indexOf(QStringLiteral("SessionRunning"));
        QVERIFY(blockedColumn >= 0 && runningColumn >= 0);
        // The lists are asked a moment after the sample; a request may just have come or gone
        // between the two, but not in every round.
        int agreeing = 0;
        // Three rounds, of which at least two must agree. This allows one round where a request
        // starts or ends between the sample and the lists.
        for (int round = 0; round < 3; ++round) {
            const auto sample = model.respond(batch("zyn_sqlperfmonQry"));
            const auto blocking = model.respond(batch("BlockingQry"));
            const auto active = model.respond(batch("ActiveQuery"));
            QVERIFY(sample && blocking && active);
            const QVariantList& row = sample->resultSets.first().rows.first();
            QSet<int> running;
            // Column 1 of the active list is collected into a set, so a session listed on several
            // rows counts once toward SessionRunning.
            for (const QVariantList& r : active->resultSets.first().rows)
                running << r[1].toInt();
            agreeing += row[blockedColumn].toInt() == blocking->resultSets.first().rows.size() &&
                        row[runningColumn].toInt() == running.size();
        }
        QVERIFY(agreeing >= 2);
    }

    void waitProceduresAnswer()
    {
        WorkloadModel model;
        const auto avg = model.respond(call("tempdb.dbo.zyn_avg_waiting_task"));
        QVERIFY(avg.has_value());
        QCOMPARE(avg->resultSets.first().columns.size(), WaitSchema::ColumnCount);
        QCOMPARE(avg->resultSets.first().rows.first().size(), WaitSchema::ColumnCount);
        const auto summary = model.respond(call("zyn_get_waitstats"));
        // The summary has 16 rows, one per category, and none of them is the Uncategorised bucket.
        QCOMPARE(summary->resultSets.first().rows.size(), 16);
        for (const QVariantList& row : summary->resultSets.first().rows)
            QVERIFY(row[1].toString() != QLatin1String("Uncategorised"));
        const auto detail = model.respond(call("zyn_get_waitstats_all"));
        QVERIFY(detail->resultSets.first().rows.size() > 10);
        // Wait types the category table does not list come under "Uncategorised".
        QStringList uncategorised;
        // In the detail, column 0 is the category and column 1 the wait type. SOS_SCHEDULER_YIELD
        // must land in Uncategorised.
        for (const QVariantList& row : detail->resultSets.first().rows)
            if (row[0].toString() == QLatin1String("Uncategorised"))
                uncategorised << row[1].toString();
        QVERIFY2(uncategorised.contains("SOS_SCHEDULER_YIELD"), qPrintable(uncategorised.join(", ")));
        // An unknown procedure gets no answer at all, which is different from an answer carrying
        // an error.
        QVERIFY(!model.respond(call("sp_who")).has_value());
    }

    void permissionQueryAnswers_data()
    {
        QTest::addColumn<bool>("granted");
        QTest::newRow("granted") << true;
        QTest::newRow("missing") << false;
    }
    void permissionQueryAnswers()
    {
        QFETCH(bool, granted);
        WorkloadModel model;
        // Permission is granted by default, so only the "missing" row turns it off.
        if (!granted)
            model.setViewServerState(false);
        const auto answer = model.respond(batch("PermissionQry"));
        QVERIFY(answer.has_value());
        const SimResultSet& set = answer->resultSets.first();
        QCOMPARE(set.columns.first().name, QStringLiteral("HasViewServerState"));
        QCOMPARE(set.rows.size(), 1);
        // Column 0 is 1 or 0 for the permission, and column 1 is the login name the model reports.
        QCOMPARE(set.rows.first()[0].toInt(), granted ? 1 : 0);
        QCOMPARE(set.rows.first()[1].toString(), WorkloadModel::LoginName);
    }

    void loadWandersWithinBounds()
    {
        // The seed 7 makes the load curve repeatable. There are 2000 steps of 5 seconds, about 2.8
        // hours of simulated time. The extremes start inverted, so the first sample sets both lo
        // and hi.
        WorkloadModel model(7);
        QDateTime t = QDateTime::currentDateTime();
        double lo = 1, hi = 0;
        for (int i = 0; i < 2000; ++i) {
            t = t.addSecs(5);
            const double l = model.loadAt(t);
            lo = std::min(lo, l);
            hi = std::max(hi, l);
        }
        QVERIFY(lo > 0 && hi < 1);
        QVERIFY2(hi - lo > 0.4, "busy and quiet spells both happen");
    }

    // KILL as the server answers it: who may not be killed, and what a kill changes.
    void killFailsAsTheServerDoes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("mayKill");
        QTest::addColumn<int>("number");
        // The request comes from session 52, so "KILL 52" is the caller's own session. Session 55
        // exists, and only the permission decides its row.
        QTest::newRow("own session") << "KILL 52" << true << 6104;
        QTest::newRow("system session") << "KILL 3" << true << 6107;
        QTest::newRow("no such session") << "KILL 999" << true << 6106;
        QTest::newRow("no permission") << "KILL 55" << false << 6102;
        // A trailing statement makes the text something other than a bare KILL, so it gets the
        // same 102 as an edited batch.
        QTest::newRow("not a number") << "KILL 55; SELECT 1" << true << 102;
    }
    void killFailsAsTheServerDoes()
    {
        QFETCH(QString, text);
        QFETCH(bool, mayKill);
        QFETCH(int, number);
        WorkloadModel model;
        model.setMayKill(mayKill);
        SimRequest r;
        r.text = text;
        r.sessionId = 52;
        const auto answer = model.respond(r);
        QVERIFY(answer && answer->error);
        QCOMPARE(answer->error->number, number);
    }

    void killedHeadFreesItsChainAndItsSessionIsGone()
    {
        WorkloadModel model;
        // A moment a few seconds into a blocking episode.
        QDateTime t = QDateTime::currentDateTime();
        const QDateTime until = t.addSecs(600);
        // Steps one second at a time, for up to ten minutes, until some blocking chain holds at
        // least two sessions.
        while (t < until && model.activity().blockingChain(t).size() < 2)
            t = t.addSecs(1);
        const QList<int> chain = model.activity().blockingChain(t);
        QVERIFY2(chain.size() >= 2, "a blocking episode within ten minutes");
        // Freezes the model's clock at that moment, so every later query sees the same chain.
        model.setClock([t] { return t; });
        // The chain ends with the head blocker, and the entry before it is the session waiting
        // directly on the head.
        const int head = chain.last();
        const int waiter = chain[chain.size() - 2];

        const auto sessions = [&model] {
            QSet<int> ids;
            // Column 0 of the session list is the session id; for the blocking list, column 2 is
            // read instead.
            for (const QVariantList& row : model.respond(batch("SessionAllQry"))->resultSets.value(0).rows)
                ids.insert(row.value(0).toInt());
            return ids;
        };
        const auto blockers = [&model] {
            QSet<int> ids;
            for (const QVariantList& row : model.respond(batch("BlockingQry"))->resultSets.value(0).rows)
                ids.insert(row.value(2).toInt());
            return ids;
        };
        QVERIFY(sessions().contains(head));
        QVERIFY(blockers().contains(head));

        SimRequest kill;
        kill.text = QStringLiteral("KILL %1").arg(head);
        // KILL is sent from session 52, which is not part of the chain under test.
        kill.sessionId = 52;
        const auto answer = model.respond(kill);
        QVERIFY(answer && !answer->error);
        QVERIFY(!sessions().contains(head));
        QVERIFY(!blockers().contains(head));
        // Its waiter got the lock and runs on; what waited on the waiter still waits.
        QVERIFY(sessions().contains(waiter));
        QVERIFY(!model.activity().blockingChain(t).contains(head));
        // Only a chain of three or more has someone still waiting on the waiter, so only then must
        // the waiter appear as a blocker.
        if (chain.size() > 2)
            QVERIFY(blockers().contains(waiter));
        // A second KILL finds nothing to end.
        QCOMPARE(model.respond(kill)->error->number, 6106);
        // The candidates list no longer has it either; the next window's client is back.
        bool listed = false;
        for (const QVariantList& row : model.respond(batch("KillCandidateQry"))->resultSets.value(0).rows)
            listed |= row.value(0).toInt() == head;
        QVERIFY(!listed);
        // Moving the clock forward by one episode window brings the killed head's session back
        // into the session list.
        model.setClock([t] { return t.addSecs(ActivityModel::EpisodeWindowSeconds); });
        QVERIFY(sessions().contains(head));
    }
};

// Runs the tests under a QCoreApplication, so no GUI is needed. The .moc include is required
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestWorkloadModel)
#include "tst_workloadmodel.moc"
