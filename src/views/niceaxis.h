#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>

// A value axis that reads well: a range from round number to round number split into
// steps of 1, 2 or 5 times a power of ten, so that the labels are 0, 200, 400, ...
// rather than 0, 333.3, 666.7; and never more labels than the axis has room for.
struct NiceAxis {
    double min = 0;
    double max = 1;
    double step = 1;
    int tickCount = 2; // labels including both ends
    int decimals = 0;  // what the step needs

    // The smallest nice range holding [low, high] with at most maxTicks labels; a value
    // range of zero width gets a unit range above it.
    static NiceAxis fit(double low, double high, int maxTicks = 5);
    // As many labels as an axis of that many pixels holds with labels of that height and
    // half a label of space between them; at least the two ends.
    static NiceAxis fitHeight(double low, double high, int pixels, int labelHeight);

    QList<double> ticks() const;
    // The labels as the chart prints them: the step's decimals and the locale's separators.
    QStringList labels(const QLocale& locale = QLocale()) const;
};

// A time axis that reads well: ticks at round times (every 1, 2, 5, 10, 15 or 30 seconds
// or minutes, 1, 2, 3, 6 or 12 hours, or whole days) and labels as short as the step
// allows, with as many ticks as the axis has room for without labels touching.
struct TimeAxis {
    // The pixel width of a label in the axis font.
    using Measure = std::function<int(const QString&)>;

    qint64 step = 0;     // ms between ticks
    QList<qint64> ticks; // ms since the epoch, inside the range, ascending
    QStringList labels;  // one per tick
    QString format;      // the labels' QDateTime format

    // Space kept between two labels, in pixels.
    static constexpr int Gap = 20;

    // The smallest round step whose labels fit side by side on `pixels` for the range
    // [from, to] (ms since the epoch, local time). A range too narrow for two labels gets
    // the largest step, so at most one label.
    static TimeAxis fit(qint64 from, qint64 to, int pixels, const Measure& width);

    // The widest label, in pixels.
    int widestLabel(const Measure& width) const;
};
