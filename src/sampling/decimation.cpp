#include "decimation.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

// The min/max of the pixel column being filled; positions are in time order.
struct Bucket {
    long column = -1;
    size_t minPos = 0, maxPos = 0;
    double minValue = 0, maxValue = 0;
};

} // namespace

QList<QPointF> decimate(std::span<const qint64> times, std::span<const double> values, double xMin,
                        double xMax, int pixelWidth) {
    const size_t n = std::min(times.size(), values.size());
    QList<QPointF> out;
    if (n == 0)
        return out;
    if (xMax < xMin)
        std::swap(xMin, xMax);
    const int width = std::max(1, pixelWidth);
    const double span = xMax - xMin;
    const double scale = span > 0 ? double(width) / span : 0.0;

    // Rows are appended in time order except after a first fill, so sort only when needed.
    std::vector<size_t> order;
    if (!std::is_sorted(times.begin(), times.begin() + ptrdiff_t(n))) {
        order.resize(n);
        std::iota(order.begin(), order.end(), size_t(0));
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return times[a] < times[b]; });
    }
    const auto rowAt = [&](size_t pos) { return order.empty() ? pos : order[pos]; };
    const auto pointAt = [&](size_t pos) { return QPointF(double(times[rowAt(pos)]), values[rowAt(pos)]); };

    out.reserve(std::min<qsizetype>(qsizetype(n), 2 * qsizetype(width) + 2));
    Bucket bucket;
    const auto flush = [&] {
        if (bucket.column < 0)
            return;
        const size_t first = std::min(bucket.minPos, bucket.maxPos);
        const size_t second = std::max(bucket.minPos, bucket.maxPos);
        out.append(pointAt(first));
        if (second != first)
            out.append(pointAt(second));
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
            bucket.column = -1;
            out.append(pointAt(pos));
            break;
        }
        const long column = std::min(long(width) - 1, long((x - xMin) * scale));
        if (column != bucket.column) {
            flush();
            bucket = Bucket{column, pos, pos, v, v};
        } else if (v < bucket.minValue) {
            bucket.minPos = pos;
            bucket.minValue = v;
        } else if (v > bucket.maxValue) {
            bucket.maxPos = pos;
            bucket.maxValue = v;
        }
    }
    if (haveBefore)
        out.append(pointAt(before));
    flush();
    return out;
}
