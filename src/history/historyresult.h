#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>

// A query's result as plain values: the column names and one list of values per row.
struct HistoryResult {
    QStringList columns;
    QList<QVariantList> rows;

    int columnIndex(const QString& name) const { return int(columns.indexOf(name, 0)); }
    bool isEmpty() const { return rows.isEmpty(); }
};
