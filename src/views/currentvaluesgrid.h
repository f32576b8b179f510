#pragma once

#include "views/propertygridmodel.h"

#include <QList>
#include <QStringList>
#include <QVariantList>
#include <QWidget>

class PropertyGrid;

// The "Current" tab's grid: every metric of the newest sample as the
// snapshot batch returned it, in nine categories, each value in its field's display
// format. Read-only; it shows one record and never moves off it.
class CurrentValuesGrid final : public QWidget {
    Q_OBJECT
public:
    explicit CurrentValuesGrid(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(CurrentValuesGrid)

    // The rows of the grid: "Collection Time", then the categories with their rows.
    static QList<PropertyGridModel::Row> rows();

    PropertyGrid* grid() const { return m_grid; }
    PropertyGridModel* model() const { return m_model; }

    // Shows the batch's result row; values are found by field name.
    void showRecord(const QStringList& fields, const QVariantList& values);
    // Empty, as before the batch has first run.
    void clearRecord();

private:
    PropertyGridModel* m_model;
    PropertyGrid* m_grid;
};
