#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// The index scripts the analysis pages offer a DBA to copy: CREATE INDEX for a missing
// index, ALTER INDEX for a fragmented one, and flags for indexes that cost more than they
// give. The program never runs them; every name in them is quoted as QUOTENAME quotes it.
namespace IndexScripts {

// As QUOTENAME(name): in square brackets, each ']' doubled; empty (QUOTENAME's null) for a
// name longer than 128 characters.
QString quoteName(const QString& name);
// The names of a column list as the server gives it ("[a], [b]"), or as plain names
// joined with ", ".
QStringList columnNames(const QString& list);

// "IX_<table>_<key>_<key>", at most 128 characters.
QString suggestedIndexName(const QString& table, const QStringList& keys);
// CREATE INDEX for a missing-index suggestion: equality columns, then inequality columns,
// then INCLUDE. Empty when the suggestion names no key column.
QString createIndex(const QString& schema, const QString& table, const QString& equality,
                    const QString& inequality, const QString& included);

// Below this many pages an index is left alone whatever its fragmentation.
inline constexpr int DefaultMinimumPages = 1000;
inline const QString SmallLeave = QStringLiteral("small, leave");
// The action for an index partition: "small, leave" under the minimum page count, else
// the server's recommendation as it came.
QVariant fragmentationAction(const QVariant& serverAction, const QVariant& pages, int minimumPages);
// ALTER INDEX … REBUILD or REORGANIZE for one partition of a partitioned index, for the whole
// index otherwise; a heap is rebuilt by ALTER TABLE. Empty for every other action.
QString alterIndex(const QString& schema, const QString& table, const QString& index, const QString& action,
                   bool partitioned, int partitionNumber);

// One index of a table as the usage page lists it.
struct UsedIndex {
    QVariant objectId;
    QString name;
    int type = 0; // 0 heap, 1 clustered, 2 nonclustered, …
    bool hypothetical = false;
    QStringList keys; // in key order
    qint64 reads = 0; // seeks + scans + lookups by users
    qint64 updates = 0;
};
// For each index, in the same order, what a DBA should look at: "unused" (a nonclustered
// index with updates but no reads since the server started), "duplicate of X" (the same
// keys in the same order), "overlaps X" (its keys a left prefix of X's); joined by "; ".
QStringList usageFlags(const QList<UsedIndex>& indexes);

} // namespace IndexScripts
