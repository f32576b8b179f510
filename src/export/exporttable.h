#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QAbstractItemModel;

// A caption over neighbouring columns, shown as a row above the column captions.
struct ExportBand {
    QString caption;
    int firstColumn = 0;
    int columnCount = 1;
};

// One column of an export: the caption a grid shows, the field name of the data
// set, where its values sit in each row (-1: the column is always empty), and the
// number format its numbers are shown with in a workbook ("#,##0.00"; empty: general).
struct ExportColumn {
    QString caption;
    QString field;
    int source = -1;
    QString numberFormat;
};

// What every file writer takes: a grid or data set reduced to plain values. A null
// or invalid QVariant is an empty cell. The rows are shared, not copied, so building
// a table from a grid's rows is cheap and a copy can be handed to a worker thread.
class ExportTable final {
public:
    // Reads a cell's value: row and source index. It is called from the writing
    // thread, so it must only read data it owns (a copy captured by value).
    using CellSource = std::function<QVariant(int row, int source)>;

    ExportTable() = default;

    // Every field in its own column, captioned with its name.
    static ExportTable fromRows(const QStringList& fields, QList<QVariantList> rows);
    // rowCount rows read through cell; one column per field, source = field index.
    static ExportTable fromCells(const QStringList& fields, int rowCount, CellSource cell);
    // The model's rows with every group expanded: rows that have children are left
    // out and their children written in their place. Values are read with valueRole,
    // captions and field names are the horizontal header's display text.
    static ExportTable fromModel(const QAbstractItemModel& model, int valueRole = Qt::EditRole);

    // The sheet's name in a workbook; empty gives "Sheet1", "Sheet2", ...
    QString title;
    QList<ExportBand> bands;

    const QList<ExportColumn>& columns() const { return m_columns; }
    QStringList fieldNames() const;
    // Shows the given columns in this order. A column whose source is -1 is bound to
    // the field of its name (compared case-insensitively) among the table's fields,
    // and stays empty when there is none.
    void setColumns(const QList<ExportColumn>& columns);

    int rowCount() const { return m_cell ? m_rowCount : int(m_rows.size()); }
    int columnCount() const { return int(m_columns.size()); }
    QVariant value(int row, int column) const;

private:
    QStringList m_fields; // every field of the source, by source index
    QList<ExportColumn> m_columns;
    QList<QVariantList> m_rows;
    CellSource m_cell;
    int m_rowCount = 0;
};
