/*
 * Defines the wait-sample schema: 18 entries, collection_time first and then one bigint column per
 * wait kind, plus display names for the wait categories. Lookups work as in the sample schema,
 * through the shared indexOfColumn and a bounds-checked at(). categoryName() turns a column index
 * into the name at the same offset from FirstCategory in Categories.
 */
#include "sampling/waitschema.h"

#include <array>

namespace {

using K = FieldKind;
using N = NullRule;

// The wait table is never stored in Tolvane.db, so no column has a declared SQLite type.
// clang-format off
constexpr std::array<SchemaColumn, WaitSchema::ColumnCount> Columns{{
    {"collection_time", "datetime", K::DateTime, 0, true,  "", "", "", N::Nullable},
    {"AvgWaitingTask",  "bigint",   K::Int64,    0, false, "", "", "", N::Nullable},
    {"Backup",          "bigint",   K::Int64,    0, false, "", "", "", N::Nullable},
    {"BufferIO",        "bigint",   K::Int64,    0, false, "", "", "", N::Nullable},
    {"BufferLatch",     "bigint",   K::Int64,    0, false, "", "", "", N::Nullable},
    {"Compilation",     "bigint",   K::Int64,    0, false, "", "", "", N::Nullable},
    {"FullTextSearch",  "bigint",   K::Int64,    0, false, "", "", "", N::Nullable},
    {"Idle",            "bigint",   K::Int64,    0, false, "", "", "", N::Nullable},
    {"Latch",           "bigint",   K::Int64,    0, false, "", "", "", N::Nullable},
    {"Lock",            "bigint",   K::Int64,    0, false, "", "", "", N::Nullable},
    {"Logging",         "bigint",   K::Int64,    0, false, "", "", "", N::Nullable},
    {"Memory",          "bigint",   K::Int64,    0, false, "", "", "", N::Nullable},
    {"NetworkIO",       "bigint",   K::Int64,    0, false, "", "", "", N::Nullable},
    {"Other",           "bigint",   K::Int64,    0, false, "", "", "", N::Nullable},
    {"Parallelism",     "bigint",   K::Int64,    0, false, "", "", "", N::Nullable},
    {"SQLCLR",          "bigint",   K::Int64,    0, false, "", "", "", N::Nullable},
    {"Transaction",     "bigint",   K::Int64,    0, false, "", "", "", N::Nullable},
    {"UserWaits",       "bigint",   K::Int64,    0, false, "", "", "", N::Nullable},
}};

// Read in step with Columns: both lists run from Backup, through BufferIO and "Buffer I/O", to
// UserWaits and "User Waits" in the same order. Reordering one list without the other would put
// the wrong name on a column.
constexpr std::array<const char*, WaitSchema::CategoryCount> Categories{{
    "Backup", "Buffer I/O", "Buffer Latch", "Compilation", "Full Text Search", "Idle", "Latch", "Lock",
    "Logging", "Memory", "Network I/O", "Other", "Parallelism", "SQLCLR", "Transaction", "User Waits",
}};
// clang-format on

} // namespace

namespace WaitSchema {

std::span<const SchemaColumn> columns()
{
    return Columns;
}

const SchemaColumn& column(int index)
{
    return Columns.at(size_t(index));
}

int indexOf(QStringView name)
{
    return indexOfColumn(Columns, name);
}

QString categoryName(int index)
{
    // Indexes below FirstCategory and indexes of ColumnCount or more return an empty string. The
    // subtraction below relies on CategoryCount covering every index from FirstCategory up to
    // ColumnCount − 1.
    if (index < FirstCategory || index >= ColumnCount)
        return {};
    return QString::fromLatin1(Categories[size_t(index - FirstCategory)]);
}

} // namespace WaitSchema
