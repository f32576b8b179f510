#pragma once

#include "sampling/sampleschema.h"

#include <QString>
#include <QVariant>

#include <span>
#include <vector>

// What a chart refresh needs of a table: the time column and some value columns,
// copied so that a worker can read them while the table goes on changing.
struct TableSnapshot {
    std::vector<qint64> times;               // ms since the epoch; rows without a time are left out
    std::vector<std::vector<double>> series; // one per requested column, NaN where the value is null
    qint64 firstTime = 0;                    // smallest and largest time (when times is not empty):
    qint64 lastTime = 0;                     // the x axis range, which rows with null values extend
};

// Rows of a record schema kept column by column: one contiguous array per column
// (doubles, 64-bit integers or strings, by field kind) plus a null mask. The arrays
// are ring buffers sharing one head, so removing the oldest row is O(1) and an append
// is amortised O(1). A plain value: copying it copies the rows.
class ColumnStore final {
public:
    // One value on its way into a column, already converted to the column's kind.
    struct Cell {
        bool null = true;
        double real = 0.0;  // Float
        qint64 integer = 0; // Int32, Int64, DateTime (ms since the epoch)
        QString text;       // Text
    };

    explicit ColumnStore(std::span<const SchemaColumn> schema);

    std::span<const SchemaColumn> schema() const { return m_schema; }
    int columnCount() const { return int(m_schema.size()); }
    int rowCount() const { return m_count; }

    bool isNull(int row, int column) const;
    // The value in the column kind's type (QString, QDateTime, double, int, qlonglong);
    // a null value is a null QVariant of that type.
    QVariant value(int row, int column) const;
    // Numeric view of a value: Float and integer kinds as double, DateTime as ms; NaN when null
    // or text.
    double number(int row, int column) const;

    // Converts a value to the column's kind; throws TolvaneError when it cannot.
    Cell convert(int column, const QVariant& value) const;

    // Appends converted cells, one per column.
    void append(std::vector<Cell>&& cells);
    void removeFirst();
    void clear();

    TableSnapshot snapshot(int timeColumn, std::span<const int> valueColumns) const;
    // A copy holding exactly the current rows (no spare capacity).
    ColumnStore compacted() const;

private:
    struct Column {
        FieldKind kind;
        std::vector<double> reals;
        std::vector<qint64> integers;
        std::vector<QString> texts;
        std::vector<quint8> nulls;
    };

    int slot(int row) const;
    void checkCell(int row, int column) const;
    void reserveFor(int rows);
    void relocate(int capacity);

    std::span<const SchemaColumn> m_schema;
    std::vector<Column> m_columns;
    int m_head = 0;
    int m_count = 0;
    int m_capacity = 0;
};
