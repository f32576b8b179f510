/*
 * Builds the data module's server data sets on MSConnection1, the history store and two in-memory
 * tables. It also runs the install script and the snapshot batch. The references and data sets are
 * initialised from connections, which is declared before them, so it already exists when they
 * bind. The snapshot batch is re-run on demand, and its last row is cached in perfFields and
 * perfValues.
 */
#include "tdm.h"

#include "historystore.h"
#include "logerror.h"
#include "memtable.h"
#include "sampleschema.h"
#include "scriptrunner.h"
#include "sqlresource.h"
#include "tolvaneerror.h"
#include "waitschema.h"

TDM::TDM(QObject* parent)
    : QObject(parent)
    , MSConnection1(connections.MSConnection1)
    , MSConnection2(connections.MSConnection2)
    , zyn_sqlperfmonQry(QStringLiteral("zyn_sqlperfmonQry"), connections.MSConnection1)
    , ServerDateQry(QStringLiteral("ServerDateQry"), connections.MSConnection1)
    , AvgWaitingTaskProc(QStringLiteral("zyn_avg_waiting_task"), connections.MSConnection1)
    , WaitStatsProc(QStringLiteral("zyn_get_waitstats"), connections.MSConnection1)
    , WaitStatsAllProc(QStringLiteral("zyn_get_waitstats_all"), connections.MSConnection1)
    , SQLLiteConnection1(new HistoryStore(this))
    , GraphMemTbl(new MemTable(QStringLiteral("GraphMemTbl"), SampleSchema::columns(), this))
    , WaitsTbl(new MemTable(QStringLiteral("WaitsTbl"), WaitSchema::columns(), this))
{
    setObjectName(QStringLiteral("DM"));
    // The two queries take their text from SqlResource under their own names; the three procedures
    // only get their procedure names.
    zyn_sqlperfmonQry.setSql(SqlResource::text(QStringLiteral("zyn_sqlperfmonQry")));
    ServerDateQry.setSql(SqlResource::text(QStringLiteral("ServerDateQry")));
    AvgWaitingTaskProc.setProcedure(QStringLiteral("zyn_avg_waiting_task"));
    WaitStatsProc.setProcedure(QStringLiteral("zyn_get_waitstats"));
    WaitStatsAllProc.setProcedure(QStringLiteral("zyn_get_waitstats_all"));
}

TDM::~TDM() = default;

void TDM::installSessionObjects()
{
    runScript(MSConnection1, SqlResource::text(QStringLiteral("MSScript1")),
              [](const QString& message) { LogError(message); });
}

const QVariantList& TDM::runSnapshotBatch()
{
    // Closing first makes open re-execute the batch instead of keeping the previous result.
    zyn_sqlperfmonQry.close();
    zyn_sqlperfmonQry.open();
    // The batch's row is its last result set; the steps before it return nothing.
    const QList<ResultTable>& results = zyn_sqlperfmonQry.results();
    if (results.isEmpty() || results.last().rows.isEmpty())
        throw TolvaneError(QStringLiteral("The performance snapshot batch returned no row."));
    perfFields = results.last().columnNames();
    // Only the first row of the last result set is kept. The returned reference is perfValues
    // itself, so its contents change on the next call.
    perfValues = results.last().rows.first();
    Q_EMIT perfRowChanged();
    return perfValues;
}
