/*
 * Tests decimate, which reduces time-value rows to the points a chart needs for a given time range
 * and pixel width. The rows come from a seeded random walk, so every run sees the same data, and
 * the main test works out by brute force, for each pixel column, the smallest and largest non-null
 * value and compares those with the output. Smaller tests pin down the order of unsorted rows, the
 * dropping of NaN values, the nearest rows kept just outside the range, a range given backwards,
 * and empty or zero-width input.
 */
#include "sampling/decimation.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace {

// NaN marks a null value both in the input series and in the expected output.
constexpr double Null = std::numeric_limits<double>::quiet_NaN();

struct Series {
    std::vector<qint64> times;
    std::vector<double> values;
};

// A wandering series one second apart, some values null, optionally shuffled.
Series makeSeries(int rows, int nullPercent, bool shuffled, quint32 seed)
{
    QRandomGenerator rng(seed);
    Series s;
    double level = 50;
    for (int i = 0; i < rows; ++i) {
        // The level moves by -10 to +10 each row and is clamped to 0..100; each value adds a
        // fraction below 1 to the level.
        level = std::clamp(level + rng.bounded(21) - 10, 0.0, 100.0);
        s.times.push_back(1700000000000LL + 1000LL * i);
        s.values.push_back(int(rng.bounded(100)) < nullPercent ? Null : level + rng.bounded(1000) / 1000.0);
    }
    // A Fisher-Yates shuffle swaps times and values together, so each value stays paired with its
    // own time.
    if (shuffled)
        for (int i = rows - 1; i > 0; --i) {
            const int j = int(rng.bounded(i + 1));
            std::swap(s.times[size_t(i)], s.times[size_t(j)]);
            std::swap(s.values[size_t(i)], s.values[size_t(j)]);
        }
    return s;
}

// Maps a time to its pixel column and clamps the result, so a time equal to xMax lands in the last
// column; e.g. xMin 0, xMax 100, width 10: x 100 gives 10, clamped to 9.
long pixelOf(double x, double xMin, double xMax, int width)
{
    return std::min(long(width) - 1, long((x - xMin) * width / (xMax - xMin)));
}

} // namespace

class TestDecimation final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepsMinMaxPerPixel_data();
    void keepsMinMaxPerPixel();
    void sortsStably();
    void dropsNulls();
    void keepsNeighboursOutsideRange();
    void degenerateInput();
};

void TestDecimation::keepsMinMaxPerPixel_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("nullPercent");
    QTest::addColumn<bool>("shuffled");

    // 43200 rows, one second apart, cover 12 hours, about 72 rows per column.
    QTest::newRow("many rows per pixel") << 43200 << 600 << 0 << false;
    QTest::newRow("with nulls") << 5000 << 300 << 20 << false;
    QTest::newRow("unsorted") << 5000 << 300 << 10 << true;
    // With more pixels than rows, each column holds at most one row, so the output is made of
    // single points.
    QTest::newRow("fewer rows than pixels") << 120 << 600 << 0 << false;
    QTest::newRow("one pixel") << 1000 << 1 << 5 << true;
}

void TestDecimation::keepsMinMaxPerPixel()
{
    QFETCH(int, rows);
    QFETCH(int, width);
    QFETCH(int, nullPercent);
    QFETCH(bool, shuffled);
    // The seed comes from the row data, so each data row gets its own fixed series.
    const Series s = makeSeries(rows, nullPercent, shuffled, quint32(rows + width));
    const auto [lo, hi] = std::minmax_element(s.times.begin(), s.times.end());
    // The range spans exactly the data, so no row lies outside it.
    const double xMin = double(*lo), xMax = double(*hi);

    const QList<QPointF> out = decimate(s.times, s.values, xMin, xMax, width);

    // Expected per pixel column: its smallest and largest value, brute force.
    std::map<long, std::pair<double, double>> expected;
    for (size_t i = 0; i < s.times.size(); ++i) {
        if (std::isnan(s.values[i]))
            continue;
        const long p = pixelOf(double(s.times[i]), xMin, xMax, width);
        auto [it, inserted] = expected.try_emplace(p, s.values[i], s.values[i]);
        if (!inserted) {
            it->second.first = std::min(it->second.first, s.values[i]);
            it->second.second = std::max(it->second.second, s.values[i]);
        }
    }

    std::map<long, std::vector<double>> got;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (i > 0)
            QVERIFY2(out[i - 1].x() <= out[i].x(), "points out of time order");
        QVERIFY(!std::isnan(out[i].y()));
        got[pixelOf(out[i].x(), xMin, xMax, width)].push_back(out[i].y());
    }
    // The maps must have the same columns: every column that holds a non-null value appears in the
    // output, and no other column does.
    QCOMPARE(got.size(), expected.size());
    for (const auto& [pixel, minMax] : expected) {
        const std::vector<double>& ys = got[pixel];
        QVERIFY(ys.size() == 1 || ys.size() == 2);
        QCOMPARE(*std::min_element(ys.begin(), ys.end()), minMax.first);
        QCOMPARE(*std::max_element(ys.begin(), ys.end()), minMax.second);
        // A column yields one point exactly when its minimum equals its maximum, and two points
        // otherwise.
        QCOMPARE(ys.size() == 1, minMax.first == minMax.second);
    }
    // Two points per column at most bounds the output, e.g. 1200 points for 600 pixels.
    QVERIFY(out.size() <= 2 * qsizetype(width));
}

void TestDecimation::sortsStably()
{
    // Rows as after a first fill: later times first, then earlier ones; two rows share a time.
    const std::vector<qint64> times{9000, 1000, 5000, 5000, 3000};
    const std::vector<double> values{9, 1, 5, 6, 3};
    // A width of 10000 over 10000 ms gives each millisecond its own column, so no row is dropped,
    // only sorted; the two 5000 rows keep their input order.
    const QList<QPointF> out = decimate(times, values, 0, 10000, 10000);
    const QList<QPointF> expected{{1000, 1}, {3000, 3}, {5000, 5}, {5000, 6}, {9000, 9}};
    QCOMPARE(out, expected);
}

void TestDecimation::dropsNulls()
{
    const std::vector<qint64> times{0, 1000, 2000, 3000, 4000};
    const std::vector<double> values{Null, 2, Null, 4, Null};
    const QList<QPointF> out = decimate(times, values, 0, 4000, 100);
    const QList<QPointF> expected{{1000, 2}, {3000, 4}};
    QCOMPARE(out, expected);

    const std::vector<double> allNull(5, Null);
    QVERIFY(decimate(times, allNull, 0, 4000, 100).isEmpty());
}

void TestDecimation::keepsNeighboursOutsideRange()
{
    const std::vector<qint64> times{0, 1000, 2000, 3000, 4000, 5000, 6000};
    const std::vector<double> values{0, 1, 2, 3, 4, 5, 6};
    // Only the rows at 3000 and 4000 lie inside the range; the nearest row on each side, 2000 and
    // 5000, is kept so the line can reach the edges, while 1000 and 6000 are left out.
    const QList<QPointF> out = decimate(times, values, 2500, 4500, 100);
    const QList<QPointF> expected{{2000, 2}, {3000, 3}, {4000, 4}, {5000, 5}};
    QCOMPARE(out, expected);

    // A range given backwards is read the right way round.
    QCOMPARE(decimate(times, values, 4500, 2500, 100), expected);
}

void TestDecimation::degenerateInput()
{
    QVERIFY(decimate({}, {}, 0, 1, 100).isEmpty());

    const std::vector<qint64> one{5000};
    const std::vector<double> oneValue{7};
    // A zero-width range around the only row still returns that row.
    QCOMPARE(decimate(one, oneValue, 5000, 5000, 100), (QList<QPointF>{{5000, 7}}));

    // Every row at the same time: one pixel column, its minimum and maximum in row order.
    const std::vector<qint64> same(4, 5000);
    const std::vector<double> values{3, 9, 1, 4};
    // The width of 0 still yields the maximum 9 and the minimum 1, in the order they appear in the
    // rows.
    QCOMPARE(decimate(same, values, 5000, 5000, 0), (QList<QPointF>{{5000, 9}, {5000, 1}}));
}

QTEST_GUILESS_MAIN(TestDecimation)
#include "tst_decimation.moc"
