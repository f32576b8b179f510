#pragma once

#include "sampling/columnstore.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <span>
#include <utility>

// An in-memory table of samples (samples, waitSamples): rows in insertion order, oldest
// first, no index, no sort, nothing written to disk. Changed only on the GUI thread;
// a chart refresh takes a snapshot() there and works on the copy.
//
// Bound views are not told about each change. Display updates are a switch, not a count:
// while they are off, refresh() tells nobody; one switch-on restores them however often
// they were switched off.
class MemTable final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MemTable)

public:
    using ValueAt = std::function<QVariant(int)>;

    MemTable(const QString& name, std::span<const SchemaColumn> schema, QObject* parent = nullptr);

    QString name() const { return m_name; }
    std::span<const SchemaColumn> schema() const { return m_store.schema(); }
    int columnCount() const { return m_store.columnCount(); }
    // -1 when no column has that name (compared case-insensitively).
    int columnIndex(QStringView name) const;

    // A closed table holds no rows and takes none; closing discards every row.
    bool isOpen() const { return m_open; }
    void open();
    void close();
    // Close and reopen: empty, display-update state unchanged.
    void clear();

    int rowCount() const { return m_store.rowCount(); }
    bool isEmpty() const { return m_store.rowCount() == 0; }
    bool isNull(int row, int column) const { return m_store.isNull(row, column); }
    QVariant value(int row, int column) const { return m_store.value(row, column); }
    const ColumnStore& store() const { return m_store; }

    // Appends a row copying the values by position (first to first, and so on). The source
    // must have exactly one value per column; every value is converted before anything
    // changes, so a failure leaves the table as it was.
    void appendRow(const QVariantList& values);
    void appendRow(int sourceColumnCount, const ValueAt& valueAt);
    // Appends a row with only the given fields (column index, value) set; the rest stay null.
    void appendPlaceholder(std::span<const std::pair<int, QVariant>> fields);
    void appendPlaceholder(std::initializer_list<std::pair<int, QVariant>> fields)
    {
        appendPlaceholder(std::span<const std::pair<int, QVariant>>(fields.begin(), fields.size()));
    }
    // O(1); nothing happens on an empty table.
    void removeFirst();

    // The display window's length in rows, L = D × 60 ÷ I, in floating point without rounding.
    static double windowLength(int durationMinutes, int refreshSeconds);
    // Deletes the oldest row while the row count is at least L, so that one append afterwards
    // leaves at most ceil(L) rows (never fewer than 1).
    void trimToWindow(int durationMinutes, int refreshSeconds);
    // One sampling step's change: the new row is converted first, then the table trimmed, then
    // the row appended; a row that cannot be converted changes nothing.
    void trimAndAppend(const QVariantList& values, int durationMinutes, int refreshSeconds);
    void trimAndAppend(int sourceColumnCount, const ValueAt& valueAt, int durationMinutes,
                       int refreshSeconds);

    // The time column and the value columns of every row, copied (see TableSnapshot).
    TableSnapshot snapshot(int timeColumn, std::span<const int> valueColumns) const
    {
        return m_store.snapshot(timeColumn, valueColumns);
    }

    bool displayUpdatesEnabled() const { return m_displayUpdates; }
    void setDisplayUpdatesEnabled(bool enabled);
    // Tells bound views to show the table as it is now, if display updates are on.
    void refresh();

Q_SIGNALS:
    void displayUpdatesChanged(bool enabled);
    void refreshed();

private:
    void checkOpen() const;
    std::vector<ColumnStore::Cell> convertRow(int sourceColumnCount, const ValueAt& valueAt) const;

    QString m_name;
    ColumnStore m_store;
    bool m_open = false;
    bool m_displayUpdates = true;
};
