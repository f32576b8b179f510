#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

// A query's result, held column by column: for each column an array of value kinds and
// one of 8-byte values (an integer, a double's bits, or an index into the column's
// texts), so that a day of 17,280 samples of 71 values is built without a QVariant per
// value; a QVariant is made only when a cell is read. Copies share the values.
class HistoryResult final {
public:
    enum class Kind : quint8 { Null, Integer, Real, Text, Blob };

    struct Column {
        std::vector<Kind> kinds;
        std::vector<qint64> values;
        std::vector<QString> texts;
        std::vector<QByteArray> blobs;
        QMetaType nullType; // what a null reads as; invalid for an untyped column
    };

    HistoryResult() = default;
    HistoryResult(QStringList names, std::vector<Column> data);

    QStringList columns;

    int rowCount() const { return m_rows; }
    bool isEmpty() const { return m_rows == 0; }
    int columnIndex(const QString& name) const { return int(columns.indexOf(name, 0)); }

    Kind kind(int row, int column) const;
    // Integer as qlonglong, real as double, text as QString; a null is a null QVariant
    // of the column's declared type. Invalid outside the result.
    QVariant value(int row, int column) const;
    // The value as a number: NaN for a null, a text or a cell outside the result.
    double number(int row, int column) const;
    // Every row as a list of values: for small results.
    QList<QVariantList> toRows() const;

private:
    const Column* cell(int row, int column) const;

    std::shared_ptr<const std::vector<Column>> m_data;
    int m_rows = 0;
};
