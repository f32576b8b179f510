/*
 * Looks up result columns by name without regard to case, and lists the column names.
 */
#include "connection/resulttable.h"

#include <QStringList>

// A linear scan in which the first match wins, so "ID" finds a column named "id".
int ResultTable::columnIndex(const QString& name) const
{
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QVariant ResultTable::value(qsizetype row, const QString& column) const
{
    const int index = columnIndex(column);
    // Also guards against a row with fewer values than there are columns.
    if (index < 0 || row < 0 || row >= rows.size() || index >= rows.at(row).size())
        return {};
    return rows.at(row).at(index);
}

QStringList ResultTable::columnNames() const
{
    QStringList names;
    for (const ResultColumn& c : columns)
        names.append(c.name);
    return names;
}
