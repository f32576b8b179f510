#pragma once

#include <QDateTime>
#include <QString>

class MemTable;

// The first fill of the sample tables after a connect. Ten rows stamped T + 7 min to
// T + 16 min are appended and the first of them deleted, so the sample table starts with 9
// placeholder rows (T + 8 to T + 16 min) holding only the instance name and the time; the
// wait table, when waits are charted, keeps all 10 (time only). They are the oldest rows, so
// the trim removes them first; until then they stretch the charts' time axis ahead.
//
// The caller refreshes the charts after begin(); run() does the whole fill in one go.
namespace FirstFill {

constexpr int PlaceholderRows = 10;
constexpr int FirstOffsetMinutes = 7;

// T + 7 min + k min.
QDateTime placeholderTime(const QDateTime& serverClock, int k);

// Empties both tables (close and reopen) and switches their display updates off.
void begin(MemTable& samples, MemTable& waits);
// Row k (0 to 9): SQLInstance and collection_time in the sample table; when withWaits,
// collection_time alone in the wait table.
void appendPlaceholder(MemTable& samples, MemTable& waits, bool withWaits, const QString& instance,
                       const QDateTime& serverClock, int k);
// Deletes the sample table's first row, then shows the table: display updates on, refresh, off.
void finish(MemTable& samples);

void run(MemTable& samples, MemTable& waits, bool withWaits, const QString& instance,
         const QDateTime& serverClock);

} // namespace FirstFill
