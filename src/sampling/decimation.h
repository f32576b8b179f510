#pragma once

#include <QList>
#include <QPointF>

#include <span>

// Reduces a time series to what a chart of pixelWidth columns can show: for each pixel
// column of the x range [xMin, xMax], the point with the smallest and the one with the
// largest value, in time order (one point when they coincide). A redraw then costs
// O(width) instead of O(rows).
//
// times are ms since the epoch, in any order (points come out sorted by time; equal times
// keep their row order); values are parallel to times, NaN meaning null: a null leaves no
// point, so the chart joins its neighbours. Of the points outside the range only the
// nearest one on each side is kept, so the line still reaches the chart's edges.
// A pure function, safe to run on a worker thread.
QList<QPointF> decimate(std::span<const qint64> times, std::span<const double> values, double xMin,
                        double xMax, int pixelWidth);
