#pragma once

#include <QString>
#include <QStringView>

#include <span>

// Kinds of client field a sample column lands in.
enum class FieldKind { Text, DateTime, Float, Int32, Int64 };

// How the history table declares a column's null rule.
enum class NullRule { Nullable, DeclaredNull, NotNull };

// One column of a record schema: the performance sample, the wait sample, and so on.
struct SchemaColumn {
    const char* name;
    const char* sqlType;    // the server result's type
    FieldKind kind;         // the client field receiving it
    int size;               // text length or numeric precision, 0 when none
    bool required;          // marked required on the client (not enforced)
    const char* label;      // display label, empty when none
    const char* format;     // display format, empty when none
    const char* sqliteType; // declared type in Tolvane.db, empty when not stored
    NullRule nullRule;

    QString columnName() const { return QString::fromLatin1(name); }
};

// The index of the column with that name (compared case-insensitively), or -1.
int indexOfColumn(std::span<const SchemaColumn> columns, QStringView name);

// The 71 columns of the performance sample, in the order of the snapshot batch's
// result. The in-memory table, the history table, grids and CSV all derive from it;
// samples are copied by position, so the order is a contract.
namespace SampleSchema {

constexpr int ColumnCount = 71;
constexpr int SQLInstance = 0;
constexpr int CollectionTime = 1;
// Columns 41 to 52: mirroring and availability-group throughput, 0 on a server without them.
constexpr int FirstReplicaColumn = 40;
constexpr int LastReplicaColumn = 51;

std::span<const SchemaColumn> columns();
const SchemaColumn& column(int index);
// -1 when no column has that name (compared case-insensitively).
int indexOf(QStringView name);

} // namespace SampleSchema
