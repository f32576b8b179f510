#pragma once

#include "sampling/memtable.h"
#include "sampling/sampleschema.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>
#include <vector>

// Fills a sample table with one row a second from start: every metric a random walk,
// the way a busy server's counters wander.
inline void fillRandomWalk(MemTable& table, int rows, const QDateTime& start)
{
    QRandomGenerator rng(42);
    std::vector<double> level(SampleSchema::ColumnCount, 50.0);
    for (int n = 0; n < rows; ++n) {
        QVariantList row;
        for (int c = 0; c < SampleSchema::ColumnCount; ++c) {
            level[size_t(c)] = std::max(0.0, level[size_t(c)] + rng.bounded(21) - 10);
            switch (SampleSchema::column(c).kind) {
            case FieldKind::Text:
                row << QStringLiteral("SIMULATED\\TOLVANE");
                break;
            case FieldKind::DateTime:
                row << start.addSecs(n);
                break;
            case FieldKind::Float:
                row << level[size_t(c)];
                break;
            case FieldKind::Int32:
            case FieldKind::Int64:
                row << qlonglong(level[size_t(c)]);
                break;
            }
        }
        table.trimAndAppend(row, 720, 1);
    }
}
