// A full "At a Glance" page of 11 charts at 43,200 rows (720 minutes at 1 second), drawn
// the way a sampling step draws it: copy the columns, reduce them, hand the points to the
// charts, repaint the page. Against that, the same page fed every row as a point.

#include "samplefill.h"
#include "sampling/decimation.h"
#include "sampling/memtable.h"
#include "sampling/sampleschema.h"
#include "views/chartcatalog.h"
#include "views/chartpage.h"
#include "views/chartrefresher.h"
#include "views/timeserieschart.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int Rows = 43200;
constexpr int Repeats = 15;

void fill(MemTable& table)
{
    fillRandomWalk(table, Rows, QDateTime(QDate(2024, 5, 14), QTime(8, 0, 0)));
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double msSince(QElapsedTimer& t)
{
    const double ms = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    return ms;
}

// Lays out and paints the page as the event loop would after the charts changed. The page
// is never shown, so this is its only paint.
void repaint(ChartPage& page)
{
    QCoreApplication::sendPostedEvents();
    page.grab();
}

struct Phases {
    std::vector<double> copy, points, set, paint;
    qsizetype pointCount = 0;

    void print(const char* what) const
    {
        const double c = median(copy), p = median(points), s = median(set), r = median(paint);
        std::printf("%-30s copy %6.2f  points %7.2f  setPoints %7.2f  repaint %7.2f  total %7.2f ms"
                    "  (%lld points)\n",
                    what, c, p, s, r, c + p + s + r, static_cast<long long>(pointCount));
    }
};

template <typename Make> Phases measure(MemTable& table, ChartPage& page, Make make)
{
    std::vector<int> columns;
    for (const QString& field : page.fields())
        columns.push_back(SampleSchema::indexOf(field));
    Phases out;
    for (int r = 0; r < Repeats; ++r) {
        QElapsedTimer t;
        t.start();
        const TableSnapshot s = table.snapshot(SampleSchema::CollectionTime, columns);
        out.copy.push_back(msSince(t));
        QList<QList<QPointF>> points;
        for (qsizetype i = 0; i < page.charts().size(); ++i)
            points.append(make(s, s.series[size_t(i)], page.charts()[i]->plotWidth()));
        out.points.push_back(msSince(t));
        out.pointCount = 0;
        for (qsizetype i = 0; i < page.charts().size(); ++i) {
            page.charts()[i]->setPoints(points[i], s.firstTime, s.lastTime);
            out.pointCount += points[i].size();
        }
        out.set.push_back(msSince(t));
        repaint(page);
        out.paint.push_back(msSince(t));
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    MemTable table(QStringLiteral("GraphMemTbl"), SampleSchema::columns());
    table.open();
    fill(table);

    ChartPage page(*ChartCatalog::page(PageId::Glance));
    page.resize(950, 700);
    repaint(page);
    page.defaultVerticalPosition();
    repaint(page);

    int minWidth = 1 << 30, maxWidth = 0;
    for (TimeSeriesChart* c : page.charts()) {
        minWidth = std::min(minWidth, c->plotWidth());
        maxWidth = std::max(maxWidth, c->plotWidth());
    }
    std::printf("\"At a Glance\", 11 charts at 950x700 (plot widths %d to %d px), %d rows, median of %d\n",
                minWidth, maxWidth, table.rowCount(), Repeats);

    const auto decimated = [](const TableSnapshot& s, const std::vector<double>& values, int width) {
        return decimate(s.times, values, double(s.firstTime), double(s.lastTime), width);
    };
    const auto everyPoint = [](const TableSnapshot& s, const std::vector<double>& values, int) {
        QList<QPointF> out;
        out.reserve(qsizetype(values.size()));
        for (size_t i = 0; i < values.size(); ++i)
            if (!std::isnan(values[i]))
                out.append(QPointF(double(s.times[i]), values[i]));
        return out;
    };
    measure(table, page, decimated).print("decimated (min/max per pixel)");
    // The refresher as the sampling cycle uses it: the GUI thread's share (copy, then the
    // charts' new points) and the time until the page shows them.
    ChartRefresher refresher(&table, nullptr);
    refresher.addPage(&page);
    refresher.setSelectedPage([] { return std::optional(PageId::Glance); });
    std::vector<double> sync, start, delivered;
    for (int r = 0; r < Repeats; ++r) {
        QElapsedTimer t;
        t.start();
        refresher.refreshGraph();
        repaint(page);
        sync.push_back(msSince(t));

        QEventLoop loop;
        QObject::connect(&refresher, &ChartRefresher::refreshed, &loop, &QEventLoop::quit);
        refresher.startRefreshGraph();
        start.push_back(msSince(t));
        loop.exec();
        repaint(page);
        delivered.push_back(msSince(t));
    }
    std::printf("refreshGraph() on the GUI thread + repaint: %7.2f ms\n", median(sync));
    std::printf(
        "startRefreshGraph(): GUI thread %6.2f ms to start, %7.2f ms more until the page is repainted\n",
        median(start), median(delivered));
    measure(table, page, everyPoint).print("every point");

    return 0;
}
