#pragma once

#include "serverconnections.h"
#include "serverdataset.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>

class HistoryStore;
class MemTable;

// The data module: owns the server connections, the data sets, the history store and
// the in-memory tables for the whole run. It knows no widgets.
class TDM final : public QObject {
    Q_OBJECT
public:
    explicit TDM(QObject* parent = nullptr);
    ~TDM() override;
    Q_DISABLE_COPY_MOVE(TDM)

    ServerConnections connections; // MSConnection1, MSConnection2, MSQuery1, dbQry
    ServerConnection& MSConnection1;
    ServerConnection& MSConnection2;

    ServerDataSet zyn_sqlperfmonQry; // the snapshot batch
    ServerDataSet ServerDateQry;
    ServerDataSet AvgWaitingTaskProc; // zyn_avg_waiting_task
    ServerDataSet WaitStatsProc;      // zyn_get_waitstats
    ServerDataSet WaitStatsAllProc;   // zyn_get_waitstats_all

    HistoryStore* SQLLiteConnection1; // Tolvane.db
    MemTable* GraphMemTbl;
    MemTable* WaitsTbl;

    // Installs the session objects in tempdb on MSConnection1: the install script, batch
    // by batch; a failing batch is reported through LogError and the next one is sent.
    void installSessionObjects();

    // Closes and re-executes the snapshot batch; its row becomes the current-values
    // grid's record and is returned. Throws TolvaneError.
    const QVariantList& runSnapshotBatch();

    // The snapshot batch's last result row, shown by the current-values grid.
    QStringList perfFields;
    QVariantList perfValues;

Q_SIGNALS:
    void perfRowChanged();
};
