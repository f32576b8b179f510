// The in-memory table's share of one sampling step at 43,200 rows (720 minutes at 1 second):
// convert the result row, drop the oldest row, append.

#include "sampling/memtable.h"
#include "sampling/sampleschema.h"
#include "sampling/waitschema.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <cstdio>
#include <vector>

namespace {

constexpr int Rows = 43200;
constexpr int Steps = 20000;

// One value per schema column, chosen by its kind and in schema order, with n driving the numbers.
QVariantList makeRow(std::span<const SchemaColumn> schema, const QDateTime& when, int n)
{
    QVariantList row;
    for (const SchemaColumn& c : schema) {
        switch (c.kind) {
        case FieldKind::Text:
            row << QStringLiteral("SIMULATED\\TOLVANE");
            break;
        case FieldKind::DateTime:
            row << when;
            break;
        case FieldKind::Float:
            row << n * 0.5;
            break;
        case FieldKind::Int32:
        case FieldKind::Int64:
            row << qlonglong(n);
            break;
        }
    }
    return row;
}

void run(const char* name, std::span<const SchemaColumn> schema)
{
    MemTable table(QString::fromLatin1(name), schema);
    table.open();
    const QDateTime start = QDateTime::currentDateTime();
    std::vector<QVariantList> rows;
    // 256 prepared rows are reused in a cycle, so building rows stays out of the timing.
    for (int n = 0; n < 256; ++n)
        rows.push_back(makeRow(schema, start.addSecs(n), n));

    QElapsedTimer fillTimer;
    fillTimer.start();
    // The first loop grows the table to Rows; its time is reported as the fill.
    for (int n = 0; n < Rows; ++n)
        table.trimAndAppend(rows[size_t(n % 256)], 720, 1);
    const double fillMs = double(fillTimer.nsecsElapsed()) / 1e6;

    QElapsedTimer timer;
    timer.start();
    // The table is now full, so each call in the second loop also drops the oldest row: the steady
    // state of sampling.
    for (int n = 0; n < Steps; ++n)
        table.trimAndAppend(rows[size_t(n % 256)], 720, 1);
    // Total nanoseconds to microseconds, divided by the number of steps.
    const double perSampleUs = double(timer.nsecsElapsed()) / 1e3 / Steps;

    std::printf("%-12s %2d columns: fill to %d rows %7.1f ms; trim+append at %d rows %6.2f us per sample\n",
                name, table.columnCount(), Rows, fillMs, table.rowCount(), perSampleUs);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    run("GraphMemTbl", SampleSchema::columns());
    run("WaitsTbl", WaitSchema::columns());
    return 0;
}
