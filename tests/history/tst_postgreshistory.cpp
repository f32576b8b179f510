/*
 * Tests the PostgreSQL history store against the SQLite one. It checks how history locations are
 * parsed or refused, writes samples through sinks and compares daily rows and every average
 * grouping between the two stores, and covers monthly partitions and retention. It also covers the
 * refusal of a second writer per instance, what survives a killed writer, the full open, write,
 * hold and read path, the instance list, and the refusal of a foreign table. The helpers in the
 * anonymous namespace open sinks, write rows one per call, build varied samples, run a query
 * worker to its end and compare results within a numeric tolerance. Each server test starts with
 * REQUIRE_POSTGRES and gets its own PgTestServer::Database.
 */
#include "history/historyaccess.h"
#include "history/historylocation.h"
#include "history/historyqueries.h"
#include "history/historyqueryworker.h"
#include "history/historyschema.h"
#include "history/historysink.h"
#include "history/historystore.h"
#include "history/postgresschema.h"
#include "historytestdata.h"
#include "pgtestserver.h"
#include "settings/tolvaneerror.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <csignal>
#include <deque>

namespace {

// Opens a sink with a default-constructed options argument and logs the error text when that
// fails. Callers must check the returned pointer for null before using it.
std::unique_ptr<HistorySink> sinkOn(const HistoryLocation& location)
{
    QString error;
    auto sink = openHistorySink(location, {}, &error);
    if (!sink)
        qWarning() << error;
    return sink;
}

// Writes the rows one at a time; the first error, or empty.
QString writeAll(HistorySink& sink, const QList<QVariantList>& rows)
{
    for (const QVariantList& row : rows) {
        // Each row goes in as its own one-element deque with count 1, so an error belongs to
        // exactly that row and the rows after it are never passed to the sink.
        const HistorySink::Written w = sink.write(std::deque<QVariantList>{row}, 1);
        if (!w.error.isEmpty())
            return w.error;
    }
    return {};
}

// Two instances over two days and an hour: values that vary, nulls in nullable columns,
// samples every 37 seconds so minutes and hours hold different counts.
QList<QVariantList> variedSamples()
{
    QList<QVariantList> rows;
    // Start and step together give a span across several midnights: 4899 steps of 37 s are 181,263
    // s, so the last sample falls on 4 March at 00:51:03.
    const QDateTime start = at("2026-03-01 22:30:00.000");
    const int waiting = SampleSchema::indexOf(u"WaitingTasks");
    const int batches = SampleSchema::indexOf(u"BatchRequestsPerSec");
    for (int i = 0; i < 4900; ++i) {
        // One name holds a backslash and the other a single quote, so both stores must carry such
        // names through writing and querying unchanged.
        for (const char* name : {"SRV\\A", "SRV'B"}) {
            // The value given to sampleRow cycles in thirds from 0 to 32: i = 100 gives 3 / 3.0 =
            // 1.0.
            QVariantList row = sampleRow(QLatin1String(name), start.addSecs(i * 37), (i % 97) / 3.0);
            // Batch requests wrap below 1001: i = 100 gives 1300 % 1001 = 299. The largest
            // product, 4899 * 13 = 63,687, stays well inside int.
            row[batches] = qlonglong(i * 13 % 1001);
            // Every eleventh sample has a null WaitingTasks, so the averages must skip nulls in
            // the same way in both stores.
            if (i % 11 == 0)
                row[waiting] = QVariant();
            else
                row[waiting] = i % 17;
            rows << row;
        }
    }
    return rows;
}

// Runs one query that the callback starts and waits for either signal. It returns a
// default-constructed result when the start is refused, nothing arrives within 60 s, or the worker
// fails. The empty result then fails the caller's row-count checks.
HistoryResult runWorker(const std::function<bool(HistoryQueryWorker&)>& start)
{
    HistoryQueryWorker worker;
    QSignalSpy finished(&worker, &HistoryQueryWorker::finished);
    QSignalSpy failed(&worker, &HistoryQueryWorker::failed);
    if (!start(worker))
        return {};
    // qWaitFor keeps processing events while it waits, so emissions delivered through the event
    // loop still reach the spies.
    if (!QTest::qWaitFor([&] { return finished.size() + failed.size() > 0; }, 60000) || !failed.isEmpty()) {
        qWarning() << "query failed:" << (failed.isEmpty() ? QVariant() : failed.first().first());
        return {};
    }
    return finished.first().first().value<HistoryResult>();
}

// Two results hold the same rows: the same names, texts and integers, numbers equal to
// the last few digits (sums may be added in another order).
QString differenceBetween(const HistoryResult& a, const HistoryResult& b)
{
    if (a.columns != b.columns)
        return QStringLiteral("columns differ: %1 / %2").arg(a.columns.join(u','), b.columns.join(u','));
    if (a.rowCount() != b.rowCount())
        return QStringLiteral("%1 rows against %2").arg(a.rowCount()).arg(b.rowCount());
    for (int r = 0; r < a.rowCount(); ++r) {
        for (int c = 0; c < a.columns.size(); ++c) {
            const QVariant x = a.value(r, c);
            const QVariant y = b.value(r, c);
            // A null against a value is a difference. Two nulls match without their kinds being
            // looked at.
            if (x.isNull() != y.isNull())
                return QStringLiteral("row %1 %2: %3 against %4")
                    .arg(r)
                    .arg(a.columns[c], x.toString(), y.toString());
            if (x.isNull())
                continue;
            // Any kind other than Text counts as numeric, so an integer on one side and a real on
            // the other are still compared as numbers.
            const bool numeric = a.kind(r, c) != HistoryResult::Kind::Text;
            if (numeric != (b.kind(r, c) != HistoryResult::Kind::Text))
                return QStringLiteral("row %1 %2: kinds differ").arg(r).arg(a.columns[c]);
            // The tolerance is relative with a floor of 1: for x = 1e6 a gap up to 0.001 passes,
            // and for x = 0.5 only up to 1e-9.
            const bool same = numeric ? std::fabs(x.toDouble() - y.toDouble()) <=
                                            1e-9 * std::max(1.0, std::fabs(x.toDouble()))
                                      : x.toString() == y.toString();
            if (!same)
                return QStringLiteral("row %1 %2: %3 against %4")
                    .arg(r)
                    .arg(a.columns[c], x.toString(), y.toString());
        }
    }
    return {};
}

} // namespace

class TestPostgresHistory final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void locationsAreParsed_data();
    void locationsAreParsed();
    void badLocationsAreRefusedClearly_data();
    void badLocationsAreRefusedClearly();
    void sameSamplesGiveTheSameDailyAndSummaryAsSqlite();
    void partitionsAreMadeAheadAndRetentionDropsWholeMonths();
    void aSecondWriterForAnInstanceIsRefused();
    void aKilledWriterLosesNothingCommitted();
    void aHistoryOpenedFromItsLocationWritesHoldsAndReads();
    void theStoreListsEveryInstanceWritten();
    void aTableWithoutTheColumnsIsLeftAlone();
};

void TestPostgresHistory::locationsAreParsed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("user");
    QTest::newRow("full") << "postgresql://dba@db.example.com:6543/history"
                          << "db.example.com" << 6543 << "history"
                          << "dba";
    // With no port in the URL, the parsed port is 5432.
    QTest::newRow("default port") << "postgres://dba@db/history"
                                  << "db" << 5432 << "history"
                                  << "dba";
    // A percent-encoded host decodes to a socket folder path, and %20 in the database name decodes
    // to a space.
    QTest::newRow("socket folder") << "postgresql://dba@%2Frun%2Fpostgresql:5433/h%20x"
                                   << "/run/postgresql" << 5433 << "h x"
                                   << "dba";
    QTest::newRow("ipv6") << "postgresql://dba@[::1]:5432/history"
                          << "::1" << 5432 << "history"
                          << "dba";
}

void TestPostgresHistory::locationsAreParsed()
{
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, database);
    QFETCH(QString, user);
    const HistoryLocation l = HistoryLocation::parse(text);
    QVERIFY(l.isPostgres());
    QCOMPARE(l.host(), host);
    QCOMPARE(l.port(), port);
    QCOMPARE(l.database(), database);
    QCOMPARE(l.user(), user);
    // What messages show parses back to the same place.
    QCOMPARE(HistoryLocation::parse(l.toString()), l);

    // A plain path, with no scheme, parses as a SQLite location.
    const HistoryLocation file = HistoryLocation::parse(QStringLiteral("/var/lib/tolvane/Tolvane.db"));
    QVERIFY(file.isSQLite());
    QCOMPARE(file.path(), QStringLiteral("/var/lib/tolvane/Tolvane.db"));
}

void TestPostgresHistory::badLocationsAreRefusedClearly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // All three password forms get the same message. The test below also requires that the
    // password value never appears in the text.
    const QString password = QStringLiteral("carries a password; put it in ~/.pgpass");
    QTest::newRow("password") << "postgresql://dba:secret@db:5432/history" << password;
    QTest::newRow("empty password") << "postgresql://dba:@db/history" << password;
    QTest::newRow("password option") << "postgresql://dba@db/history?password=secret" << password;
    QTest::newRow("other option") << "postgresql://dba@db/history?sslmode=require"
                                  << "options";
    QTest::newRow("no user") << "postgresql://db:5432/history"
                             << "names no user";
    QTest::newRow("no database") << "postgresql://dba@db:5432/"
                                 << "names no database";
    QTest::newRow("bad port") << "postgresql://dba@db:54x2/history"
                              << "is not a number between 1 and 65535";
    QTest::newRow("port out of range") << "postgresql://dba@db:70000/history"
                                       << "between 1 and 65535";
    QTest::newRow("other scheme") << "mysql://dba@db/history"
                                  << "neither a file nor a postgresql:// URL";
    // Text holding only spaces counts as empty.
    QTest::newRow("empty") << "  "
                           << "it is empty";
}

void TestPostgresHistory::badLocationsAreRefusedClearly()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    // parse must throw TolvaneError. Returning normally fails the row.
    try {
        HistoryLocation::parse(text);
        QFAIL("the location was accepted");
    } catch (const TolvaneError& e) {
        QVERIFY2(e.message().startsWith(QLatin1String("Bad history location: ")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        QVERIFY2(!e.message().contains(QLatin1String("secret")), qPrintable(e.message()));
    }
}

// The same rows go into a SQLite file and a server database. For each instance and two date
// ranges, the daily rows and every average grouping must match.
void TestPostgresHistory::sameSamplesGiveTheSameDailyAndSummaryAsSqlite()
{
    REQUIRE_POSTGRES();
    PgTestServer::Database pg;
    FreshHistory sqlite;
    const QList<QVariantList> rows = variedSamples();
    {
        const auto fileSink = sinkOn(HistoryLocation::file(sqlite.store->path()));
        const auto serverSink = sinkOn(pg.location());
        QVERIFY(fileSink && serverSink);
        QCOMPARE(writeAll(*fileSink, rows), QString());
        QCOMPARE(writeAll(*serverSink, rows), QString());
    }
    const HistoryLocation file = HistoryLocation::file(sqlite.store->path());
    for (const char* instance : {"SRV\\A", "SRV'B"}) {
        const QString name = QLatin1String(instance);
        // The first range covers the whole span and the second the single middle day.
        for (const auto& [from, until] : {std::pair{QDate(2026, 3, 1), QDate(2026, 3, 4)},
                                          std::pair{QDate(2026, 3, 2), QDate(2026, 3, 3)}}) {
            const HistoryResult fromFile =
                runWorker([&](HistoryQueryWorker& w) { return w.start(file, name, from, until); });
            const HistoryResult fromServer =
                runWorker([&](HistoryQueryWorker& w) { return w.start(pg.location(), name, from, until); });
            // Two empty results would compare equal, so each range must first return real rows.
            QVERIFY(fromFile.rowCount() > 1000);
            QCOMPARE(differenceBetween(fromServer, fromFile), QString());
            for (const AverageGrouping& g : HistoryQueries::averageGroupings()) {
                const HistoryResult fileSummary = runWorker(
                    [&](HistoryQueryWorker& w) { return w.startAverage(file, name, from, until, g); });
                const HistoryResult serverSummary = runWorker([&](HistoryQueryWorker& w) {
                    return w.startAverage(pg.location(), name, from, until, g);
                });
                QVERIFY2(fileSummary.rowCount() > 0, qPrintable(g.entry));
                // differenceBetween runs a second time only to build the failure text.
                QVERIFY2(differenceBetween(serverSummary, fileSummary).isEmpty(),
                         qPrintable(g.entry + QLatin1String(": ") +
                                    differenceBetween(serverSummary, fileSummary)));
            }
        }
    }
}

void TestPostgresHistory::partitionsAreMadeAheadAndRetentionDropsWholeMonths()
{
    REQUIRE_POSTGRES();
    PgTestServer::Database pg;
    const QDate today = QDate::currentDate();
    const QDate thisMonth(today.year(), today.month(), 1);
    const auto sink = sinkOn(pg.location());
    QVERIFY(sink);
    PgTestServer::RawPg raw(pg.name());
    const QString perf = QLatin1String(HistorySchema::PerfTable);
    // Opening a sink alone already makes partitions for this month and the next.
    QCOMPARE(PostgresSchema::partitionMonths(raw.db(), perf),
             (QList<QDate>{thisMonth, thisMonth.addMonths(1)}));

    // Samples of two old months and of today: their months get partitions as they come,
    // each with the month after it.
    const QList<QVariantList> rows{
        sampleRow(QStringLiteral("SRV"), thisMonth.addMonths(-14).startOfDay()),
        sampleRow(QStringLiteral("SRV"), thisMonth.addMonths(-3).startOfDay()),
        sampleRow(QStringLiteral("SRV"), thisMonth.addMonths(-3).startOfDay().addSecs(5)),
        sampleRow(QStringLiteral("SRV"), today.startOfDay())};
    QCOMPARE(writeAll(*sink, rows), QString());
    // Months -14 and -3 each gain their own partition and the one after it. The two samples in
    // month -3 share one.
    QCOMPARE(PostgresSchema::partitionMonths(raw.db(), perf),
             (QList<QDate>{thisMonth.addMonths(-14), thisMonth.addMonths(-13), thisMonth.addMonths(-3),
                           thisMonth.addMonths(-2), thisMonth, thisMonth.addMonths(1)}));

    // 35 days: the old months end before the cut-off whatever the day, the current one not.
    HistoryPurge purge;
    purge.setKeepDays(35);
    const HistoryPurge::Step step = sink->purge(purge, today);
    QVERIFY(step.passDone);
    QCOMPARE(step.passTotal, 3);
    QVERIFY(!purge.isDue(today));
    const QList<QDate> left = PostgresSchema::partitionMonths(raw.db(), perf);
    QVERIFY(!left.contains(thisMonth.addMonths(-14)));
    QVERIFY(!left.contains(thisMonth.addMonths(-13)));
    QVERIFY(!left.contains(thisMonth.addMonths(-3)));
    QVERIFY(left.contains(thisMonth) && left.contains(thisMonth.addMonths(1)));
    // Only today's sample remains in the raw table.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM \"SQLPerfTbl\"")).toInt(), 1);
    // The rollups keep every sample's sums.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT sum(samples) FROM \"SQLPerfHourTbl\"")).toInt(), 4);
    QCOMPARE(raw.scalar(QStringLiteral("SELECT sum(samples) FROM \"SQLPerfMinuteTbl\"")).toInt(), 4);
}

// The first sink claims SRV\ONE. A second sink writing the same instance is refused with a message
// that names the holder.
void TestPostgresHistory::aSecondWriterForAnInstanceIsRefused()
{
    REQUIRE_POSTGRES();
    PgTestServer::Database pg;
    const QDateTime t = at("2026-02-01 10:00:00.000");
    auto first = sinkOn(pg.location());
    const auto second = sinkOn(pg.location());
    QVERIFY(first && second);
    QCOMPARE(writeAll(*first, {sampleRow(QStringLiteral("SRV\\ONE"), t)}), QString());

    const QString refused = writeAll(*second, {sampleRow(QStringLiteral("SRV\\ONE"), t.addSecs(5))});
    QVERIFY2(refused.contains(QLatin1String("Instance SRV\\ONE is already written by another collector")),
             qPrintable(refused));
    QVERIFY2(refused.contains(QLatin1String("server process")), qPrintable(refused));
    QVERIFY2(refused.contains(QStringLiteral("tolvane@")), qPrintable(refused));

    // Another instance is written at the same time.
    const auto third = sinkOn(pg.location());
    QCOMPARE(writeAll(*third, {sampleRow(QStringLiteral("SRV\\TWO"), t)}), QString());
    QCOMPARE(writeAll(*first, {sampleRow(QStringLiteral("SRV\\ONE"), t.addSecs(10))}), QString());

    // The instance is free again once its writer has gone.
    first.reset();
    const auto fourth = sinkOn(pg.location());
    QCOMPARE(writeAll(*fourth, {sampleRow(QStringLiteral("SRV\\ONE"), t.addSecs(15))}), QString());
    PgTestServer::RawPg raw(pg.name());
    // Sorted by instance: three SRV\ONE rows (two from the first sink, one from the fourth) and
    // the single SRV\TWO row.
    QCOMPARE(raw.column(QStringLiteral("SELECT \"SQLInstance\" FROM \"SQLPerfTbl\" ORDER BY 1")),
             (QVariantList{QStringLiteral("SRV\\ONE"), QStringLiteral("SRV\\ONE"), QStringLiteral("SRV\\ONE"),
                           QStringLiteral("SRV\\TWO")}));
}

// A child program writes samples and prints "committed N" lines. The test waits until N reaches
// 200, kills the child with SIGKILL, then reads whatever output is left.
void TestPostgresHistory::aKilledWriterLosesNothingCommitted()
{
    REQUIRE_POSTGRES();
    PgTestServer::Database pg;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(TOLVANE_PG_CHILD), {pg.location().toString(), QStringLiteral("SRV")});
    QVERIFY(child.waitForStarted());
    int committed = 0;
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            out += child.readAllStandardOutput();
            // All output gathered so far is split again on every poll because a line may arrive in
            // pieces. A cut-off last line can only parse to a smaller number, and the maximum
            // keeps the larger one.
            const QList<QByteArray> lines = out.split('\n');
            for (const QByteArray& line : lines)
                if (line.startsWith("committed "))
                    committed = std::max(committed, line.mid(10).toInt());
            return committed >= 200;
        }(),
        30000);
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished());
    out += child.readAllStandardOutput();
    for (const QByteArray& line : out.split('\n'))
        if (line.startsWith("committed "))
            committed = std::max(committed, line.mid(10).toInt());

    PgTestServer::RawPg raw(pg.name());
    const int stored = raw.scalar(QStringLiteral("SELECT count(*) FROM \"SQLPerfTbl\"")).toInt();
    // Every reported commit must be stored. More rows may be present if a commit landed after its
    // line was last read.
    QVERIFY2(stored >= committed,
             qPrintable(QStringLiteral("%1 stored, %2 committed").arg(stored).arg(committed)));
    // The rollups were written with each sample, so they hold exactly what was stored.
    QCOMPARE(raw.scalar(QStringLiteral("SELECT sum(samples) FROM \"SQLPerfMinuteTbl\"")).toInt(), stored);
    QCOMPARE(raw.scalar(QStringLiteral("SELECT sum(samples) FROM \"SQLPerfHourTbl\"")).toInt(), stored);
    // The server freed the dead writer's instance: a new writer goes on from there.
    const auto next = sinkOn(pg.location());
    QVERIFY(next);
    // The write is retried for up to 10 s until a new writer succeeds for the killed child's
    // instance.
    QTRY_COMPARE_WITH_TIMEOUT(
        writeAll(*next, {sampleRow(QStringLiteral("SRV"), at("2026-02-01 00:00:00.000"))}), QString(), 10000);
}

void TestPostgresHistory::aHistoryOpenedFromItsLocationWritesHoldsAndReads()
{
    REQUIRE_POSTGRES();
    PgTestServer::Database pg;
    // openHistory yields a writer, a query worker and the parsed location together.
    HistoryAccess access = openHistory(pg.location().toString());
    const QDateTime t = at("2026-02-01 10:00:00.000");
    access.writer->append(sampleRow(QStringLiteral("SRV"), t));
    QTRY_COMPARE(access.writer->pendingCount(), 0);
    QVERIFY(!access.writer->isFailing());

    // A second writer of the same instance is refused and holds its sample...
    const auto second = openHistoryWriter(access.location);
    QSignalSpy failed(second.get(), &HistoryWriter::writeFailed);
    QSignalSpy recovered(second.get(), &HistoryWriter::writeRecovered);
    second->append(sampleRow(QStringLiteral("SRV"), t.addSecs(5)));
    // The refusal comes from the writer's own attempt, so the test waits for the signal instead of
    // checking at once.
    QVERIFY(failed.wait(10000));
    QVERIFY2(failed.first().first().toString().contains(
                 QLatin1String("Instance SRV is already written by another")),
             qPrintable(failed.first().first().toString()));
    // The refused sample is held, not dropped.
    QCOMPARE(second->heldCount(), 1);
    // ...and writes it once the first has gone.
    access.writer.reset();
    // A new sample after the first writer has gone starts another attempt. writtenLate counts only
    // the held sample, so it is 1.
    second->append(sampleRow(QStringLiteral("SRV"), t.addSecs(10)));
    QVERIFY(recovered.wait(10000));
    QCOMPARE(recovered.first().first().value<HistoryWriter::Recovery>().writtenLate, 1);

    QSignalSpy rows(access.queries.get(), &HistoryQueryWorker::finished);
    QVERIFY(
        access.queries->start(access.location, QStringLiteral("SRV"), QDate(2026, 2, 1), QDate(2026, 2, 2)));
    QVERIFY(rows.wait(10000));
    const HistoryResult result = rows.first().first().value<HistoryResult>();
    // The three rows are t, t + 5 s (held, then written late) and t + 10 s.
    QCOMPARE(result.rowCount(), 3);
    QCOMPARE(result.value(2, result.columnIndex(QStringLiteral("collection_time"))).toString(),
             QStringLiteral("2026-02-01 10:00:10"));
}

// Two sinks write two instances. A store opened on the location then loads both names.
void TestPostgresHistory::theStoreListsEveryInstanceWritten()
{
    REQUIRE_POSTGRES();
    PgTestServer::Database pg;
    {
        const auto a = sinkOn(pg.location());
        const auto b = sinkOn(pg.location());
        QVERIFY(a && b);
        QCOMPARE(writeAll(*a, {sampleRow(QStringLiteral("SRV\\B"), at("2026-02-01 10:00:00.000"))}),
                 QString());
        QCOMPARE(writeAll(*b, {sampleRow(QStringLiteral("SRV\\A"), at("2026-02-01 10:00:00.000"))}),
                 QString());
    }
    HistoryStore store(pg.location());
    QSignalSpy loaded(&store, &HistoryStore::instancesLoaded);
    store.openOrCreate();
    QVERIFY(store.isOpen());
    QVERIFY(loaded.wait(10000));
    // The expected list follows the order of writing, B before A, not sorted by name.
    QCOMPARE(store.instances(), (QStringList{QStringLiteral("SRV\\B"), QStringLiteral("SRV\\A")}));
    // The window's own instance joins the list at once; the writer registers it in the table.
    store.registerInstance(QStringLiteral("SRV\\C"));
    QCOMPARE(store.instances().size(), 3);
}

// A table of the same name that lacks the expected columns makes opening fail, and nothing else is
// created beside it.
void TestPostgresHistory::aTableWithoutTheColumnsIsLeftAlone()
{
    REQUIRE_POSTGRES();
    PgTestServer::Database pg;
    PgTestServer::RawPg raw(pg.name());
    QVERIFY(raw.exec(QStringLiteral("CREATE TABLE \"SQLPerfTbl\" (\"SQLInstance\" text)")));
    QString error;
    QVERIFY(!openHistorySink(pg.location(), {}, &error));
    QVERIFY2(error.contains(QLatin1String("has no column named collection_time")), qPrintable(error));
    QCOMPARE(
        raw.scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname LIKE 'SQLPerf%'")).toInt(), 1);

    // A server that cannot be reached is named in the message.
    const HistoryLocation nowhere = HistoryLocation::postgres(
        QStringLiteral("/nonexistent-socket-folder"), 5432, QStringLiteral("history"), QStringLiteral("dba"));
    QVERIFY(!openHistorySink(nowhere, {}, &error));
    // The message starts with the database name, then @ and the host, so the unreachable server is
    // named.
    QVERIFY2(error.startsWith(QLatin1String("history@/nonexistent-socket-folder: ")), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestPostgresHistory)
#include "tst_postgreshistory.moc"
