#pragma once

#include "sampling/sampleschema.h"

#include <QString>
#include <QStringView>

#include <span>

// The 18 columns of the wait sample: collection time, average waiting tasks, then the
// milliseconds of wait per second of each of the 16 wait categories. It equals the row
// that zyn_avg_waiting_task returns and is copied by position, so the order is a contract.
namespace WaitSchema {

constexpr int ColumnCount = 18;
constexpr int CollectionTime = 0;
constexpr int AvgWaitingTask = 1;
constexpr int FirstCategory = 2;
constexpr int CategoryCount = 16;

std::span<const SchemaColumn> columns();
const SchemaColumn& column(int index);
// -1 when no column has that name (compared case-insensitively).
int indexOf(QStringView name);

// The server's name of the wait category held in a column ("Buffer I/O" for BufferIO),
// empty for the first two columns.
QString categoryName(int index);

} // namespace WaitSchema
