#pragma once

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

    HistoryStore* SQLLiteConnection1; // Tolvane.db
    MemTable* GraphMemTbl;
    MemTable* WaitsTbl;

    // The snapshot batch's last result row, shown by the current-values grid.
    QStringList perfFields;
    QVariantList perfValues;
};
