/*
 * Stores rows column by column in ring buffers that share one head. convert turns a QVariant into
 * a Cell of the column's kind. append writes a row at the slot after the last one, growing the
 * arrays by doubling through relocate, which unrolls the ring. removeFirst only advances the head.
 * Readers map a row to its slot with slot(), and snapshot and compacted copy rows out in row
 * order. The store keeps only a span over the schema, so the schema must outlive the store and all
 * its copies.
 */
#include "sampling/columnstore.h"

#include "settings/tolvaneerror.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// DateTime shares the integer array, holding ms since the epoch.
bool usesIntegers(FieldKind kind)
{
    return kind == FieldKind::Int32 || kind == FieldKind::Int64 || kind == FieldKind::DateTime;
}

QMetaType metaTypeOf(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Text:
        return QMetaType::fromType<QString>();
    case FieldKind::DateTime:
        return QMetaType::fromType<QDateTime>();
    case FieldKind::Float:
        return QMetaType::fromType<double>();
    case FieldKind::Int32:
        return QMetaType::fromType<int>();
    case FieldKind::Int64:
        return QMetaType::fromType<qlonglong>();
    }
    // Reached only for a value outside the enum; gives an invalid QMetaType.
    return {};
}

TolvaneError conversionError(const SchemaColumn& column, const QVariant& value, const char* kindName)
{
    return TolvaneError(QStringLiteral("'%1' is not a valid %2 value for the field '%3'")
                            .arg(value.toString(), QLatin1String(kindName), column.columnName()));
}

// Integer fields also take numbers the driver hands over as floating point or text.
qint64 toInteger(const SchemaColumn& column, const QVariant& value)
{
    bool ok = false;
    // A whole number converts directly. Text such as "3.7" fails here, is read as a double and
    // rounded by llrint to 4.
    qint64 result = value.toLongLong(&ok);
    if (!ok) {
        const double real = value.toDouble(&ok);
        // The 9.2e18 bound keeps llrint inside the qint64 range, which ends near 9.22e18. NaN and
        // infinity fail too.
        if (!ok || !std::isfinite(real) || std::abs(real) >= 9.2e18)
            throw conversionError(column, value, "integer");
        result = std::llrint(real);
    }
    // Int32 is range-checked after conversion. Example: 3000000000 converts as a qint64 and then
    // throws here.
    if (column.kind == FieldKind::Int32 &&
        (result < std::numeric_limits<qint32>::min() || result > std::numeric_limits<qint32>::max()))
        throw TolvaneError(
            QStringLiteral("%1 is out of range for the field '%2'").arg(result).arg(column.columnName()));
    return result;
}

} // namespace

// One Column per schema entry, with empty arrays; capacity stays 0 until the first append.
ColumnStore::ColumnStore(std::span<const SchemaColumn> schema)
    : m_schema(schema)
{
    m_columns.reserve(schema.size());
    for (const SchemaColumn& column : schema)
        m_columns.push_back(Column{column.kind, {}, {}, {}, {}});
}

// A single subtraction is enough, because head is below capacity and row is below the count.
// Example: capacity 16, head 14, row 3 gives 17 and then slot 1.
int ColumnStore::slot(int row) const
{
    const int s = m_head + row;
    return s >= m_capacity ? s - m_capacity : s;
}

// Every public read goes through this check and throws rather than returning a default.
void ColumnStore::checkCell(int row, int column) const
{
    if (row < 0 || row >= m_count || column < 0 || column >= columnCount())
        throw TolvaneError(QStringLiteral("Row %1, column %2 is outside the table").arg(row).arg(column));
}

bool ColumnStore::isNull(int row, int column) const
{
    checkCell(row, column);
    return m_columns[size_t(column)].nulls[size_t(slot(row))] != 0;
}

QVariant ColumnStore::value(int row, int column) const
{
    checkCell(row, column);
    const Column& c = m_columns[size_t(column)];
    const size_t s = size_t(slot(row));
    // A null comes back as a typed null QVariant, so callers still see the column's type.
    if (c.nulls[s])
        return QVariant(metaTypeOf(c.kind));
    switch (c.kind) {
    case FieldKind::Text:
        return c.texts[s];
    case FieldKind::DateTime:
        return QDateTime::fromMSecsSinceEpoch(c.integers[s]);
    case FieldKind::Float:
        return c.reals[s];
    case FieldKind::Int32:
        return int(c.integers[s]);
    case FieldKind::Int64:
        return qlonglong(c.integers[s]);
    }
    return {};
}

double ColumnStore::number(int row, int column) const
{
    checkCell(row, column);
    const Column& c = m_columns[size_t(column)];
    const size_t s = size_t(slot(row));
    // DateTime is returned as its ms count; text and null give NaN.
    if (c.nulls[s] || c.kind == FieldKind::Text)
        return std::numeric_limits<double>::quiet_NaN();
    return c.kind == FieldKind::Float ? c.reals[s] : double(c.integers[s]);
}

ColumnStore::Cell ColumnStore::convert(int column, const QVariant& value) const
{
    const SchemaColumn& schema = m_schema[size_t(column)];
    Cell cell;
    // An invalid or null variant gives the default Cell with null set; text conversion never
    // throws.
    if (!value.isValid() || value.isNull())
        return cell;
    cell.null = false;
    switch (schema.kind) {
    case FieldKind::Text:
        cell.text = value.toString();
        break;
    case FieldKind::DateTime: {
        // A value that does not convert to a date-time yields an invalid QDateTime and so throws.
        const QDateTime when = value.toDateTime();
        if (!when.isValid())
            throw conversionError(schema, value, "date-time");
        cell.integer = when.toMSecsSinceEpoch();
        break;
    }
    case FieldKind::Float: {
        bool ok = false;
        cell.real = value.toDouble(&ok);
        if (!ok)
            throw conversionError(schema, value, "floating point");
        break;
    }
    case FieldKind::Int32:
    case FieldKind::Int64:
        cell.integer = toInteger(schema, value);
        break;
    }
    return cell;
}

void ColumnStore::reserveFor(int rows)
{
    // Example: capacity 0 grows to 16; a full 16 needing 17 rows grows to 32.
    if (rows <= m_capacity)
        return;
    int capacity = std::max(16, m_capacity);
    while (capacity < rows)
        capacity *= 2;
    relocate(capacity);
}

void ColumnStore::relocate(int capacity)
{
    // Unroll the ring into the new arrays so that row 0 sits at slot 0 again.
    for (Column& c : m_columns) {
        // New nulls start at 1, so slots past the rows read as null.
        std::vector<quint8> nulls(size_t(capacity), 1);
        std::vector<double> reals;
        std::vector<qint64> integers;
        std::vector<QString> texts;
        // Only the array for the column's kind is sized; the other two stay empty.
        if (c.kind == FieldKind::Float)
            reals.resize(size_t(capacity));
        else if (usesIntegers(c.kind))
            integers.resize(size_t(capacity));
        else
            texts.resize(size_t(capacity));
        for (int row = 0; row < m_count; ++row) {
            const size_t from = size_t(slot(row));
            nulls[size_t(row)] = c.nulls[from];
            if (c.kind == FieldKind::Float)
                reals[size_t(row)] = c.reals[from];
            else if (usesIntegers(c.kind))
                integers[size_t(row)] = c.integers[from];
            else
                texts[size_t(row)] = std::move(c.texts[from]);
        }
        c.nulls = std::move(nulls);
        c.reals = std::move(reals);
        c.integers = std::move(integers);
        c.texts = std::move(texts);
    }
    // After unrolling, row 0 sits at slot 0, so the head restarts there.
    m_head = 0;
    m_capacity = capacity;
}

void ColumnStore::append(std::vector<Cell>&& cells)
{
    // The row must have exactly one cell per column; otherwise nothing is written.
    if (int(cells.size()) != columnCount())
        throw TolvaneError(QStringLiteral("A row of %1 values does not fit a table of %2 columns")
                               .arg(cells.size())
                               .arg(columnCount()));
    // Growth comes before the slot is computed, because relocate resets the head.
    reserveFor(m_count + 1);
    const size_t s = size_t(slot(m_count));
    for (size_t i = 0; i < m_columns.size(); ++i) {
        Column& c = m_columns[i];
        Cell& cell = cells[i];
        // Null cells overwrite the slot with 0 or an empty string, so no stale value from a
        // removed row remains.
        c.nulls[s] = cell.null ? 1 : 0;
        if (c.kind == FieldKind::Float)
            c.reals[s] = cell.null ? 0.0 : cell.real;
        else if (usesIntegers(c.kind))
            c.integers[s] = cell.null ? 0 : cell.integer;
        else
            c.texts[s] = cell.null ? QString() : std::move(cell.text);
    }
    ++m_count;
}

void ColumnStore::removeFirst()
{
    if (m_count == 0)
        return;
    // Release the text of the removed row now rather than when its slot is reused.
    for (Column& c : m_columns)
        if (c.kind == FieldKind::Text)
            c.texts[size_t(m_head)] = QString();
    // The head wraps at capacity. When the last row goes, it returns to 0 so the next append
    // starts at slot 0.
    m_head = m_head + 1 == m_capacity ? 0 : m_head + 1;
    if (--m_count == 0)
        m_head = 0;
}

void ColumnStore::clear()
{
    // The arrays are released, not just emptied; with capacity 0 the next append reallocates at
    // 16.
    for (Column& c : m_columns) {
        c.reals = {};
        c.integers = {};
        c.texts = {};
        c.nulls = {};
    }
    m_head = 0;
    m_count = 0;
    m_capacity = 0;
}

TableSnapshot ColumnStore::snapshot(int timeColumn, std::span<const int> valueColumns) const
{
    // The time column must be DateTime; value columns are only range-checked, and a Text column
    // yields a series of NaN.
    if (timeColumn < 0 || timeColumn >= columnCount() ||
        m_schema[size_t(timeColumn)].kind != FieldKind::DateTime)
        throw TolvaneError(QStringLiteral("Column %1 is not a date-time column").arg(timeColumn));
    for (int column : valueColumns)
        if (column < 0 || column >= columnCount())
            throw TolvaneError(QStringLiteral("Column %1 is outside the table").arg(column));

    // The chart refresh takes this copy on the GUI thread, so it walks each column's array in
    // order, column by column. Rows without a time cannot be placed and are left out; usually
    // there are none and the two runs of the ring are copied straight.
    const Column& time = m_columns[size_t(timeColumn)];
    // firstRun counts rows from the head to the array end, and the rest wrap to slot 0. Example:
    // capacity 16, head 12, count 10 gives runs of 4 and 6.
    const int firstRun = std::min(m_count, m_capacity - m_head);
    const bool everyRow = std::none_of(time.nulls.begin() + m_head, time.nulls.begin() + m_head + firstRun,
                                       [](quint8 n) { return n != 0; }) &&
                          std::none_of(time.nulls.begin(), time.nulls.begin() + (m_count - firstRun),
                                       [](quint8 n) { return n != 0; });
    // kept holds slots, not row numbers, in row order.
    std::vector<int> kept;
    if (!everyRow)
        for (int row = 0; row < m_count; ++row)
            if (!time.nulls[size_t(slot(row))])
                kept.push_back(slot(row));
    const size_t rows = everyRow ? size_t(m_count) : kept.size();

    const auto copy = [&](auto&& out, auto get) {
        if (everyRow) {
            size_t i = 0;
            for (int s = m_head; s < m_head + firstRun; ++s)
                out[i++] = get(size_t(s));
            for (int s = 0; s < m_count - firstRun; ++s)
                out[i++] = get(size_t(s));
        } else {
            for (size_t i = 0; i < rows; ++i)
                out[i] = get(size_t(kept[i]));
        }
    };

    TableSnapshot result;
    result.times.resize(rows);
    copy(result.times, [&](size_t s) { return time.integers[s]; });
    if (rows > 0) {
        // The range is taken over all kept times, so it holds even when times are not ascending.
        const auto [lo, hi] = std::minmax_element(result.times.begin(), result.times.end());
        result.firstTime = *lo;
        result.lastTime = *hi;
    }

    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    result.series.reserve(valueColumns.size());
    for (int column : valueColumns) {
        const Column& c = m_columns[size_t(column)];
        // Starts as all NaN; a Text column stays that way.
        std::vector<double> values(rows, nan);
        if (c.kind == FieldKind::Float)
            copy(values, [&](size_t s) { return c.nulls[s] ? nan : c.reals[s]; });
        else if (usesIntegers(c.kind))
            copy(values, [&](size_t s) { return c.nulls[s] ? nan : double(c.integers[s]); });
        result.series.push_back(std::move(values));
    }
    return result;
}

ColumnStore ColumnStore::compacted() const
{
    // The copy shares the same schema span.
    ColumnStore copy(m_schema);
    if (m_count == 0)
        return copy;
    // This sizes the arrays to exactly the row count; no rows are copied yet, since the copy's
    // count is 0.
    copy.relocate(m_count);
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const Column& from = m_columns[i];
        Column& to = copy.m_columns[i];
        for (int row = 0; row < m_count; ++row) {
            const size_t s = size_t(slot(row));
            to.nulls[size_t(row)] = from.nulls[s];
            if (from.kind == FieldKind::Float)
                to.reals[size_t(row)] = from.reals[s];
            else if (usesIntegers(from.kind))
                to.integers[size_t(row)] = from.integers[s];
            else
                to.texts[size_t(row)] = from.texts[s];
        }
    }
    // The count is set only after the arrays are filled.
    copy.m_count = m_count;
    return copy;
}
