/*
 * Holds a query's rows column by column behind a shared, immutable vector: each cell is a kind
 * plus a qint64 that holds an integer, a double's bits, or an index into the column's texts or
 * blobs. cell() bounds-checks each access, and value(), number() and toRows() decode from it.
 */
#include "history/historyresult.h"

#include <bit>
#include <limits>

HistoryResult::HistoryResult(QStringList names, std::vector<Column> data)
    : columns(std::move(names))
    , m_rows(data.empty() ? 0 : int(data.front().kinds.size()))
{
    m_data = std::make_shared<const std::vector<Column>>(std::move(data));
}

const HistoryResult::Column* HistoryResult::cell(int row, int column) const
{
    // Any out-of-range row or column yields null, so kind() gives Null, value() an invalid
    // QVariant and number() NaN.
    if (!m_data || row < 0 || row >= m_rows || column < 0 || column >= int(m_data->size()))
        return nullptr;
    return &(*m_data)[size_t(column)];
}

HistoryResult::Kind HistoryResult::kind(int row, int column) const
{
    const Column* c = cell(row, column);
    return c ? c->kinds[size_t(row)] : Kind::Null;
}

QVariant HistoryResult::value(int row, int column) const
{
    const Column* c = cell(row, column);
    if (!c)
        return {};
    const qint64 v = c->values[size_t(row)];
    switch (c->kinds[size_t(row)]) {
    case Kind::Null:
        // A null keeps the column's declared type, so a null in an INTEGER column is a null
        // LongLong.
        return c->nullType.isValid() ? QVariant(c->nullType) : QVariant();
    case Kind::Integer:
        return qlonglong(v);
    case Kind::Real:
        return std::bit_cast<double>(v);
    case Kind::Text:
        return c->texts[size_t(v)];
    case Kind::Blob:
        return c->blobs[size_t(v)];
    }
    return {};
}

double HistoryResult::number(int row, int column) const
{
    const Column* c = cell(row, column);
    if (!c)
        return std::numeric_limits<double>::quiet_NaN();
    const qint64 v = c->values[size_t(row)];
    switch (c->kinds[size_t(row)]) {
    case Kind::Integer:
        return double(v);
    case Kind::Real:
        return std::bit_cast<double>(v);
    default:
        // Text, blob and null cells are not numbers.
        return std::numeric_limits<double>::quiet_NaN();
    }
}

QList<QVariantList> HistoryResult::toRows() const
{
    QList<QVariantList> rows;
    rows.reserve(m_rows);
    for (int r = 0; r < m_rows; ++r) {
        QVariantList row;
        row.reserve(columns.size());
        for (int c = 0; c < columns.size(); ++c)
            row.append(value(r, c));
        rows.append(std::move(row));
    }
    return rows;
}
