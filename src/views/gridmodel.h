#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

// How a grid shows one field: caption, display format, width in pixels.
struct GridColumn {
    QString field;
    QString caption; // the field name when empty
    QString format;  // DisplayFormat notation, empty for the plain text
    int width = 0;   // 0: the grid's default
};

// Values held elsewhere and read a cell at a time, so that a large result is shown
// without first being turned into rows of QVariants.
class GridSource {
public:
    virtual ~GridSource() = default;
    virtual int rowCount() const = 0;
    virtual QVariant value(int row, int field) const = 0;
};

// Plain rows of values, as a query or an in-memory table delivers them; or, when source
// is set, the fields of a source's rows (and rows stays empty).
struct GridRows {
    QStringList fields;
    QList<QVariantList> rows;
    std::shared_ptr<const GridSource> source;

    int rowCount() const { return source ? source->rowCount() : int(rows.size()); }
    QVariant value(int row, int field) const;
};

// The index of the field with that name (compared case-insensitively), or -1.
int fieldIndex(const QStringList& fields, QStringView name);
// For each column the index of its field among fields, -1 when absent.
QList<int> bindColumns(const QList<GridColumn>& columns, const QStringList& fields);

// A read-only table model over GridRows. The columns shown are the GridColumns in
// their order, each bound to a field by name; without GridColumns every field is
// shown under its own name.
class GridModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    // The header's role that holds a column's display format, for an export that keeps
    // the grid's number formats.
    static constexpr int FormatRole = Qt::UserRole + 1;

    explicit GridModel(QObject* parent = nullptr);

    void setColumns(const QList<GridColumn>& columns);
    const QList<GridColumn>& columns() const { return m_columns; }

    void setRows(GridRows rows);
    void clear();
    const GridRows& rows() const { return m_rows; }

    // Column captions in bold (the header's font role): the grid keeps its own font.
    void setBoldHeaders(bool bold);

    QVariant value(int row, int column) const;
    QString fieldName(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void bind();

    QList<GridColumn> m_columns;
    QList<int> m_binding; // shown column -> field index, -1 when the field is absent
    GridRows m_rows;
    bool m_boldHeaders = false;
};
