#include "sampling/decimation.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

// One pass over the rows in time order; rowAt maps a position in that order to a row.
template <typename RowAt>
void scan(std::span<const qint64> times, std::span<const double> values, size_t n, RowAt rowAt, double xMin,
          double xMax, int width, QList<QPointF>& out)
{
    const double span = xMax - xMin;
    const double scale = span > 0 ? double(width) / span : 0.0;
    const auto pointAt = [&](size_t pos) { return QPointF(double(times[rowAt(pos)]), values[rowAt(pos)]); };

    // The pixel column being filled: the positions of its smallest and largest value.
    long column = -1;
    size_t minPos = 0, maxPos = 0;
    double minValue = 0, maxValue = 0;
    const auto flush = [&] {
        if (column < 0)
            return;
        const size_t first = std::min(minPos, maxPos);
        const size_t second = std::max(minPos, maxPos);
        out.append(pointAt(first));
        if (second != first)
            out.append(pointAt(second));
        column = -1;
    };

    bool haveBefore = false;
    size_t before = 0;
    for (size_t pos = 0; pos < n; ++pos) {
        const size_t row = rowAt(pos);
        const double v = values[row];
        if (std::isnan(v))
            continue;
        const double x = double(times[row]);
        if (x < xMin) {
            haveBefore = true;
            before = pos;
            continue;
        }
        if (haveBefore) {
            out.append(pointAt(before));
            haveBefore = false;
        }
        if (x > xMax) {
            flush();
            out.append(pointAt(pos));
            return;
        }
        const long pixel = std::min(long(width) - 1, long((x - xMin) * scale));
        if (pixel != column) {
            flush();
            column = pixel;
            minPos = maxPos = pos;
            minValue = maxValue = v;
            continue;
        }
        // Written without branches: within a pixel column the values go up and down at random.
        const bool lower = v < minValue;
        minValue = lower ? v : minValue;
        minPos = lower ? pos : minPos;
        const bool higher = v > maxValue;
        maxValue = higher ? v : maxValue;
        maxPos = higher ? pos : maxPos;
    }
    if (haveBefore)
        out.append(pointAt(before));
    flush();
}

} // namespace

QList<QPointF> decimate(std::span<const qint64> times, std::span<const double> values, double xMin,
                        double xMax, int pixelWidth)
{
    const size_t n = std::min(times.size(), values.size());
    QList<QPointF> out;
    if (n == 0)
        return out;
    if (xMax < xMin)
        std::swap(xMin, xMax);
    const int width = std::max(1, pixelWidth);
    out.reserve(std::min<qsizetype>(qsizetype(n), 2 * qsizetype(width) + 2));

    // Rows are appended in time order except after a first fill, so sort only when needed.
    if (std::is_sorted(times.begin(), times.begin() + ptrdiff_t(n))) {
        scan(
            times, values, n, [](size_t pos) { return pos; }, xMin, xMax, width, out);
        return out;
    }
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return times[a] < times[b]; });
    scan(
        times, values, n, [&order](size_t pos) { return order[pos]; }, xMin, xMax, width, out);
    return out;
}
