// A full page of 11 charts at 43,200 rows (720 minutes at 1 second): the copy taken on
// the GUI thread, then either the decimated points or every point, per chart.

#include "samplefill.h"
#include "sampling/decimation.h"
#include "sampling/memtable.h"
#include "sampling/sampleschema.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int Rows = 43200;
constexpr int Width = 600;
constexpr int Repeats = 20;

// The "At a Glance" page's fields.
const char* const Fields[] = {"SQLCPUUsage",      "BatchRequestsPerSec", "TransactionsSec", "LockRequestsSec",
                              "PageSplitsPerSec", "IOResponseTimeMS",    "SessionRunning",  "WaitingTasks",
                              "ProcessesBlocked", "NetworkIOwaitsMS",    "pctSignalWait"};

void fill(MemTable& table)
{
    // Starts Rows seconds before now, so the newest row lands near the current time.
    fillRandomWalk(table, Rows, QDateTime::currentDateTime().addSecs(-Rows));
}

struct Figures {
    double copyMs = 0, pointsMs = 0;
    qsizetype points = 0;
};

// Each repeat times the snapshot copy and then building every chart's points separately; returns
// the median of each, plus the point count from the last repeat.
template <typename Make> Figures measure(const MemTable& table, std::span<const int> columns, Make make)
{
    std::vector<double> copyMs, pointsMs;
    qsizetype points = 0;
    for (int r = 0; r < Repeats; ++r) {
        QElapsedTimer timer;
        timer.start();
        const TableSnapshot snapshot = table.snapshot(SampleSchema::CollectionTime, columns);
        copyMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        points = 0;
        // One series per requested column, in the order of columns.
        for (const std::vector<double>& series : snapshot.series)
            points += make(snapshot, series).size();
        pointsMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        // For an even count this takes the upper middle value: with 20 runs it is sorted index 10.
        return v[v.size() / 2];
    };
    return {median(copyMs), median(pointsMs), points};
}

void print(const char* what, const Figures& f)
{
    std::printf("%-34s copy %6.2f ms  points %7.2f ms  page %7.2f ms  (%lld points for 11 charts)\n", what,
                f.copyMs, f.pointsMs, f.copyMs + f.pointsMs, static_cast<long long>(f.points));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    MemTable table(QStringLiteral("GraphMemTbl"), SampleSchema::columns());
    table.open();
    fill(table);

    std::vector<int> columns;
    for (const char* field : Fields)
        columns.push_back(SampleSchema::indexOf(QString::fromLatin1(field)));

    const auto decimated = [](const TableSnapshot& s, const std::vector<double>& values) {
        return decimate(s.times, values, double(s.firstTime), double(s.lastTime), Width);
    };
    // Skips NaN values, so a chart can get fewer points than Rows.
    const auto everyPoint = [](const TableSnapshot& s, const std::vector<double>& values) {
        QList<QPointF> out;
        out.reserve(qsizetype(values.size()));
        for (size_t i = 0; i < values.size(); ++i)
            if (!std::isnan(values[i]))
                out.append(QPointF(double(s.times[i]), values[i]));
        return out;
    };

    std::printf("Full page of 11 charts, %d rows, %d pixels wide, median of %d runs\n", table.rowCount(),
                Width, Repeats);
    // Both measurements read the same filled table, so only the point building differs.
    print("decimated (min/max per pixel)", measure(table, columns, decimated));
    print("every point", measure(table, columns, everyPoint));

    // After a first fill the placeholders come first with later times: the sort path.
    table.clear();
    // Nine rows 60 s apart, starting an hour ahead of now: later than every row fill adds after
    // them.
    for (int k = 0; k < 9; ++k)
        table.appendPlaceholder(
            {{SampleSchema::CollectionTime, QDateTime::currentDateTime().addSecs(3600 + 60 * k)}});
    fill(table);
    print("decimated, rows out of time order", measure(table, columns, decimated));
    return 0;
}
