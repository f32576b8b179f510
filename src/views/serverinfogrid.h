#pragma once

#include "views/propertygridmodel.h"

#include <QList>
#include <QStringList>
#include <QVariantList>
#include <QWidget>

class PropertyGrid;

// The "Server" tab: the monitored server's version, processors and memory, schedulers,
// paths, cluster, edition and collation, one record in categories with nested rows,
// some of them closed at first.
class ServerInfoGrid final : public QWidget {
    Q_OBJECT
public:
    explicit ServerInfoGrid(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ServerInfoGrid)

    static QList<PropertyGridModel::Row> rows();

    void showRecord(const QStringList& fields, const QVariantList& values);
    // No record, as after a failed query.
    void clearRecord();

    PropertyGrid* grid() const { return m_grid; }
    PropertyGridModel* model() const { return m_model; }

private:
    PropertyGridModel* m_model;
    PropertyGrid* m_grid;
};
