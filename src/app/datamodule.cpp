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
    , monitorConnection(connections.monitorConnection)
    , analysisConnection(connections.analysisConnection)
    , snapshotQuery(QStringLiteral("zyn_sqlperfmonQry"))
    , serverDateQuery(QStringLiteral("ServerDateQry"))
    , avgWaitingTaskCall(QStringLiteral("zyn_avg_waiting_task"))
    , waitStatsCall(QStringLiteral("zyn_get_waitstats"))
    , waitStatsAllCall(QStringLiteral("zyn_get_waitstats_all"))
    , historyStore(new HistoryStore(this))
    , historyWriter(new HistoryWriter(this))
    , rollupBuilder(new RollupBuilder(this))
    , samples(new MemTable(QStringLiteral("GraphMemTbl"), SampleSchema::columns(), this))
    , waitSamples(new MemTable(QStringLiteral("WaitsTbl"), WaitSchema::columns(), this))
{
    setObjectName(QStringLiteral("DM"));
    // Qt's SQL drivers are loaded here, once, on this thread: several worker threads
    // loading them for the first time at once leave Qt 6.4 spinning at exit.
    QSqlDatabase::drivers();
    MonitorSteps::prepareSnapshot(snapshotQuery);
    MonitorSteps::prepareServerDate(serverDateQuery);
    MonitorSteps::prepareWaitCall(avgWaitingTaskCall);
    waitStatsCall.setProcedure(QStringLiteral("zyn_get_waitstats"));
    waitStatsAllCall.setProcedure(QStringLiteral("zyn_get_waitstats_all"));
    connect(historyStore, &HistoryStore::opened, this, [this] {
        historyWriter->setLocation(historyStore->location());
        // A server's rollups are written with every sample from the start.
        if (historyStore->location().isSQLite())
            rollupBuilder->start(historyStore->path());
    });
    connect(historyStore, &HistoryStore::closed, this, [this] {
        rollupBuilder->stop();
        historyWriter->setLocation({});
    });
    connect(historyStore, &HistoryStore::instancesFailed, this, [](const QString& message) { logError(message); });
    connect(historyWriter, &HistoryWriter::purged, this, [](qint64 samples, const QString& cutoff) {
        logInfo(QStringLiteral("History: removed %1 samples stored before %2; their per-minute and per-hour "
                               "summaries remain.")
                    .arg(samples)
                    .arg(cutoff));
    });
    connect(historyWriter, &HistoryWriter::purgeFailed, this,
            [](const QString& message) { logError(message); });
    connect(rollupBuilder, &RollupBuilder::failed, this, [](const QString& message) { logError(message); });
    connect(historyWriter, &HistoryWriter::writeFailed, this,
            [](const QString& message) { logError(message); });
    connect(historyWriter, &HistoryWriter::writeRecovered, this, [](const HistoryWriter::Recovery& r) {
        const QString pattern = QStringLiteral("hh:mm:ss AP");
        logInfo(QStringLiteral("Samples are written to the history again: writing failed from %1 to %2; %3 "
                               "written late, %4 lost.")
                    .arg(QLocale().toString(r.failingSince.time(), pattern),
                         QLocale().toString(r.recoveredAt.time(), pattern))
                    .arg(r.writtenLate)
                    .arg(r.lost));
    });
    connect(historyWriter, &HistoryWriter::sampleRejected, this,
            [](const QString& message) { logError(message); });
}

DataModule::~DataModule() = default;

void DataModule::setHistoryLocation(const HistoryLocation& location)
{
    if (location == historyStore->location())
        return;
    const bool wasOpen = historyStore->isOpen();
    historyStore->setLocation(location);
    if (wasOpen)
        historyStore->openOrCreate();
}

HistoryLocation historyLocationOf(const HistoryServer& server)
{
    if (!server.isSet())
        return HistoryLocation::file(DataFolder::file(QStringLiteral("Tolvane.db")));
    return HistoryLocation::postgres(server.host, server.port, server.database, server.user);
}

void DataModule::installSessionObjects(QObject* context, Done done)
{
    MonitorSteps::installSessionObjects(
        monitorConnection, context, [](const QString& message) { logError(message); }, std::move(done));
}

void DataModule::runSnapshotBatch(QObject* context, Done done)
{
    MonitorSteps::runSnapshotBatch(monitorConnection, snapshotQuery, context,
                                   [this, done](const QString& error, const ResultTable& table) {
                                       if (!error.isEmpty()) {
                                           done(error);
                                           return;
                                       }
                                       perfFields = table.columnNames();
                                       perfValues = table.rows.first();
                                       Q_EMIT perfRowChanged();
                                       done(QString());
                                   });
}
