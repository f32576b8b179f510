/*
 * Builds the data module's long-lived parts and wires them together: three prepared server data
 * sets, the history store, writer and rollup builder, and two in-memory sample tables. The store's
 * open and close signals move the writer's location and start or stop the rollup builder. The
 * failure signals of the history parts go to logError, and their progress signals to logInfo. The
 * other methods pass server work to MonitorSteps or post it on the monitoring connection, caching
 * the snapshot row and the server version before the caller's callback runs.
 */
#include "app/datamodule.h"

#include "history/historylocation.h"
#include "history/historystore.h"
#include "history/historywriter.h"
#include "history/rollupbuilder.h"
#include "monitoring/monitorsteps.h"
#include "sampling/memtable.h"
#include "sampling/sampleschema.h"
#include "sampling/waitschema.h"
#include "settings/datafolder.h"
#include "settings/logerror.h"
#include "settings/settings.h"

#include <QLocale>
#include <QSqlDatabase>

DataModule::DataModule(QObject* parent)
    : QObject(parent)
    , m_snapshotQuery(QStringLiteral("zyn_sqlperfmonQry"))
    , m_serverDateQuery(QStringLiteral("ServerDateQry"))
    , m_avgWaitingTaskCall(QStringLiteral("zyn_avg_waiting_task"))
    , m_historyStore(new HistoryStore(this))
    , m_historyWriter(new HistoryWriter(this))
    , m_rollupBuilder(new RollupBuilder(this))
    , m_samples(new MemTable(QStringLiteral("GraphMemTbl"), SampleSchema::columns(), this))
    , m_waitSamples(new MemTable(QStringLiteral("WaitsTbl"), WaitSchema::columns(), this))
{
    setObjectName(QStringLiteral("DM"));
    // Qt's SQL drivers are loaded here, once, on this thread: several worker threads
    // loading them for the first time at once leave Qt 6.4 spinning at exit.
    QSqlDatabase::drivers();
    // The three data sets are prepared once here and reused by every snapshot, server date and
    // wait read.
    MonitorSteps::prepareSnapshot(m_snapshotQuery);
    MonitorSteps::prepareServerDate(m_serverDateQuery);
    MonitorSteps::prepareWaitCall(m_avgWaitingTaskCall);
    // The writer follows the store: each open gives it the store's location. Rollups run only for
    // a SQLite location and are started with the store's path.
    connect(m_historyStore, &HistoryStore::opened, this, [this] {
        m_historyWriter->setLocation(m_historyStore->location());
        // A server's rollups are written with every sample from the start.
        if (m_historyStore->location().isSQLite())
            m_rollupBuilder->start(m_historyStore->path());
    });
    // On close, the rollup builder stops before the writer is given an empty location.
    connect(m_historyStore, &HistoryStore::closed, this, [this] {
        m_rollupBuilder->stop();
        m_historyWriter->setLocation({});
    });
    connect(m_historyStore, &HistoryStore::instancesFailed, this,
            [](const QString& message) { logError(message); });
    connect(m_historyWriter, &HistoryWriter::purged, this, [](qint64 samples, const QString& cutoff) {
        logInfo(QStringLiteral("History: removed %1 samples stored before %2; their per-minute and per-hour "
                               "summaries remain.")
                    .arg(samples)
                    .arg(cutoff));
    });
    connect(m_historyWriter, &HistoryWriter::purgeFailed, this,
            [](const QString& message) { logError(message); });
    connect(m_rollupBuilder, &RollupBuilder::failed, this, [](const QString& message) { logError(message); });
    connect(m_historyWriter, &HistoryWriter::writeFailed, this,
            [](const QString& message) { logError(message); });
    connect(m_historyWriter, &HistoryWriter::writeRecovered, this, [](const HistoryWriter::Recovery& r) {
        // Both times are printed as clock time only, in the locale's 12-hour form; for example,
        // 14:05:09 becomes 02:05:09 PM, and the dates are dropped.
        const QString pattern = QStringLiteral("hh:mm:ss AP");
        logInfo(QStringLiteral("Samples are written to the history again: writing failed from %1 to %2; %3 "
                               "written late, %4 lost.")
                    .arg(QLocale().toString(r.failingSince.time(), pattern),
                         QLocale().toString(r.recoveredAt.time(), pattern))
                    .arg(r.writtenLate)
                    .arg(r.lost));
    });
    connect(m_historyWriter, &HistoryWriter::sampleRejected, this,
            [](const QString& message) { logError(message); });
}

DataModule::~DataModule() = default;

void DataModule::setHistoryLocation(const HistoryLocation& location)
{
    // Setting the current location again does nothing, so an unchanged setting does not close and
    // reopen the store.
    if (location == m_historyStore->location())
        return;
    // This is read before setLocation changes the store, and only a store that was open before is
    // opened again, through openOrCreate.
    const bool wasOpen = m_historyStore->isOpen();
    m_historyStore->setLocation(location);
    if (wasOpen)
        m_historyStore->openOrCreate();
}

HistoryLocation historyLocationOf(const HistoryServer& server)
{
    // With no server set, the history is the Tolvane.db file in the data folder; otherwise it is a
    // Postgres location built from the server's host, port, database and user.
    if (!server.isSet())
        return HistoryLocation::file(DataFolder::file(QStringLiteral("Tolvane.db")));
    return HistoryLocation::postgres(server.host, server.port, server.database, server.user);
}

void DataModule::installSessionObjects(QObject* context, Done done)
{
    // Failing batches are reported through logError by the reporter passed here, while done
    // receives only the overall outcome.
    MonitorSteps::installSessionObjects(
        monitorConnection(), context, [](const QString& message) { logError(message); }, std::move(done));
}

void DataModule::runSnapshotBatch(QObject* context, SnapshotDone done)
{
    MonitorSteps::runSnapshotBatch(monitorConnection(), m_snapshotQuery, context,
                                   [this, done](const QString& error, const ResultTable& table) {
                                       // On error, the caller gets an empty table and the cached
                                       // row is left as it was.
                                       if (!error.isEmpty()) {
                                           done(error, ResultTable());
                                           return;
                                       }
                                       // The cached fields and first row are replaced, and
                                       // perfRowChanged is emitted, before done runs. The
                                       // current-values grid thus already holds the new row when
                                       // the caller continues.
                                       m_perfFields = table.columnNames();
                                       m_perfValues = table.rows.first();
                                       Q_EMIT perfRowChanged();
                                       done(QString(), table);
                                   });
}

void DataModule::readServerDate(
    QObject* context, std::function<void(const QString& error, const MonitorSteps::ServerDate& date)> done)
{
    MonitorSteps::readServerDate(monitorConnection(), m_serverDateQuery, context,
                                 [this, done](const QString& error, const MonitorSteps::ServerDate& date) {
                                     // The data set is closed whether or not the read succeeded.
                                     m_serverDateQuery.close();
                                     if (error.isEmpty()) {
                                         m_productVersion = date.productVersion;
                                         // The major version is the text before the first dot; for
                                         // example, "15.0.2000.5" gives 15, and text that is not a
                                         // number gives 0.
                                         m_serverMajorVersion =
                                             date.productVersion.section(u'.', 0, 0).trimmed().toInt();
                                     }
                                     done(error, date);
                                 });
}

void DataModule::readWaitSample(QObject* context,
                                std::function<void(const QString& error, const QVariantList& row)> done)
{
    MonitorSteps::readWaitSample(monitorConnection(), m_avgWaitingTaskCall, context, std::move(done));
}

void DataModule::readWaitStats(bool allTypes, QObject* context,
                               std::function<void(const QString& error, const ResultTable& table)> done)
{
    const ServerRequest call = ServerRequest::procedure(allTypes ? QStringLiteral("zyn_get_waitstats_all")
                                                                 : QStringLiteral("zyn_get_waitstats"));
    // done always receives the reply's error text and last table, with no check in between, so
    // callers decide by the error string.
    monitorConnection().post(call, context,
                             [done](const ServerReply& reply) { done(reply.error, reply.lastTable()); });
}
