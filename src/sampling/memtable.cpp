/*
 * Implements MemTable over a ColumnStore. Every append first checks that the table is open, then
 * builds a whole row of converted cells before it touches the store. Trimming against the window
 * length keeps only the most recent samples. The display-update switch gates the refreshed signal
 * that views such as MemTableModel reload on.
 */
#include "sampling/memtable.h"

#include "settings/tolvaneerror.h"

MemTable::MemTable(const QString& name, std::span<const SchemaColumn> schema, QObject* parent)
    : QObject(parent)
    , m_name(name)
    , m_store(schema)
{}

int MemTable::columnIndex(QStringView name) const
{
    return indexOfColumn(schema(), name);
}

void MemTable::open()
{
    m_open = true;
}

void MemTable::close()
{
    m_store.clear();
    m_open = false;
}

void MemTable::clear()
{
    close();
    open();
}

void MemTable::checkOpen() const
{
    if (!m_open)
        throw TolvaneError(QStringLiteral("%1: cannot perform this operation on a closed table").arg(m_name));
}

std::vector<ColumnStore::Cell> MemTable::convertRow(int sourceColumnCount, const ValueAt& valueAt) const
{
    // Copying by position puts every value under the name at the same place; a result of
    // another width would put values under the wrong names.
    if (sourceColumnCount != columnCount())
        throw TolvaneError(QStringLiteral("%1: a row of %2 values does not match the table's %3 columns")
                               .arg(m_name)
                               .arg(sourceColumnCount)
                               .arg(columnCount()));
    std::vector<ColumnStore::Cell> cells;
    cells.reserve(size_t(columnCount()));
    for (int i = 0; i < columnCount(); ++i)
        cells.push_back(m_store.convert(i, valueAt(i)));
    return cells;
}

void MemTable::appendRow(const QVariantList& values)
{
    appendRow(int(values.size()), [&values](int i) { return values.at(i); });
}

void MemTable::appendRow(int sourceColumnCount, const ValueAt& valueAt)
{
    checkOpen();
    m_store.append(convertRow(sourceColumnCount, valueAt));
}

void MemTable::appendPlaceholder(std::span<const std::pair<int, QVariant>> fields)
{
    checkOpen();
    // Cells start default-constructed, which the header treats as null. A column listed twice
    // keeps its last value. A bad index or a failing conversion throws before the append, so no
    // row is added.
    std::vector<ColumnStore::Cell> cells(static_cast<size_t>(columnCount()));
    for (const auto& [column, value] : fields) {
        if (column < 0 || column >= columnCount())
            throw TolvaneError(QStringLiteral("%1: column %2 is outside the table").arg(m_name).arg(column));
        cells[size_t(column)] = m_store.convert(column, value);
    }
    m_store.append(std::move(cells));
}

void MemTable::removeFirst()
{
    m_store.removeFirst();
}

double MemTable::windowLength(int durationMinutes, int refreshSeconds)
{
    // A zero or negative interval is rejected here, before it could divide by zero or give a
    // negative L.
    if (refreshSeconds < 1)
        throw TolvaneError(QStringLiteral("The refresh interval must be at least 1 second"));
    return double(durationMinutes) * 60.0 / double(refreshSeconds);
}

void MemTable::trimToWindow(int durationMinutes, int refreshSeconds)
{
    // D and I are read once per trim: both come from the ribbon, which cannot change while
    // the GUI thread is here.
    const double length = windowLength(durationMinutes, refreshSeconds);
    // Example: D = 1, I = 15 gives L = 4.0, so rows drop until 3 remain and the append makes 4. D
    // = 3, I = 40 gives L = 4.5, which trims to 4 and appends to 5. When D ≤ 0, L ≤ 0, and the
    // rowCount() > 0 test stops the loop at an empty table.
    while (rowCount() > 0 && rowCount() >= length)
        removeFirst();
}

void MemTable::trimAndAppend(const QVariantList& values, int durationMinutes, int refreshSeconds)
{
    trimAndAppend(
        int(values.size()), [&values](int i) { return values.at(i); }, durationMinutes, refreshSeconds);
}

void MemTable::trimAndAppend(int sourceColumnCount, const ValueAt& valueAt, int durationMinutes,
                             int refreshSeconds)
{
    checkOpen();
    std::vector<ColumnStore::Cell> cells = convertRow(sourceColumnCount, valueAt);
    trimToWindow(durationMinutes, refreshSeconds);
    m_store.append(std::move(cells));
}

void MemTable::setDisplayUpdatesEnabled(bool enabled)
{
    // Emits only on a real change, so repeated calls with the same value send no signal.
    if (m_displayUpdates == enabled)
        return;
    m_displayUpdates = enabled;
    Q_EMIT displayUpdatesChanged(enabled);
}

void MemTable::refresh()
{
    if (m_displayUpdates)
        Q_EMIT refreshed();
}
