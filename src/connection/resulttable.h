#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

// One result set of a query, as plain data: column names and types, then rows of
// values (a null QVariant is NULL).
struct ResultColumn {
    QString name;
    QMetaType type;  // Bool, Int, LongLong, Double, QDateTime, QDate, QString or QByteArray
    int sqlType = 0; // the ODBC SQL type the driver reported
};

struct ResultTable {
    QList<ResultColumn> columns;
    QList<QVariantList> rows;

    // The index of the column with that name (without case), or -1.
    int columnIndex(const QString& name) const;
    // The value of a row by column name; an invalid QVariant when there is no such
    // row or column.
    QVariant value(qsizetype row, const QString& column) const;
    QStringList columnNames() const;
};

// A named parameter: "@name" in the statement text.
struct QueryParameter {
    QString name;
    QVariant value;
};
