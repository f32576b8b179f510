#include "views/niceaxis.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <cmath>

NiceAxis NiceAxis::fit(double low, double high, int maxTicks)
{
    if (!std::isfinite(low) || !std::isfinite(high)) {
        low = 0;
        high = 1;
    }
    if (high < low)
        std::swap(low, high);
    if (high == low)
        high = low + (low == 0 ? 1 : std::abs(low) * 0.1);
    maxTicks = std::max(2, maxTicks);

    // The first step of 1, 2 or 5 times a power of ten that needs no more ticks than allowed;
    // the power starts one below the rough step so that a step just under it is not missed.
    const double rough = (high - low) / double(maxTicks - 1);
    double power = std::pow(10.0, std::floor(std::log10(rough)) - 1);
    constexpr std::array<double, 3> Steps{{1, 2, 5}};
    NiceAxis axis;
    for (;;) {
        for (double m : Steps) {
            const double step = m * power;
            const double from = std::floor(low / step + 1e-9) * step;
            const double to = std::ceil(high / step - 1e-9) * step;
            const int ticks = int(std::lround((to - from) / step)) + 1;
            if (ticks <= maxTicks) {
                axis.min = from;
                axis.max = to;
                axis.step = step;
                axis.tickCount = std::max(2, ticks);
                axis.decimals = std::clamp(-int(std::floor(std::log10(step) + 1e-9)), 0, 6);
                if (axis.max == axis.min) {
                    axis.max = axis.min + step;
                    axis.tickCount = 2;
                }
                return axis;
            }
        }
        power *= 10;
    }
}

NiceAxis NiceAxis::fitHeight(double low, double high, int pixels, int labelHeight)
{
    // A label and half a label of air per tick, and no denser than one tick per 28 pixels:
    // a tall chart gets a few more lines, not a ladder of them.
    const int perTick = std::max(labelHeight + labelHeight / 2, 28);
    return fit(low, high, 1 + std::max(0, pixels) / std::max(1, perTick));
}

QList<double> NiceAxis::ticks() const
{
    QList<double> out;
    for (int i = 0; i < tickCount; ++i)
        out.append(min + step * i);
    return out;
}

QStringList NiceAxis::labels(const QLocale& locale) const
{
    QStringList out;
    for (double v : ticks())
        out.append(locale.toString(std::abs(v) < step * 1e-9 ? 0.0 : v, 'f', decimals));
    return out;
}

namespace {

constexpr qint64 Second = 1000;
constexpr qint64 Minute = 60 * Second;
constexpr qint64 Hour = 60 * Minute;
constexpr qint64 Day = 24 * Hour;

constexpr std::array<qint64, 22> TimeSteps{{
    1 * Second, 2 * Second,  5 * Second,  10 * Second, 15 * Second, 30 * Second, 1 * Minute, 2 * Minute,
    5 * Minute, 10 * Minute, 15 * Minute, 30 * Minute, 1 * Hour,    2 * Hour,    3 * Hour,   6 * Hour,
    12 * Hour,  1 * Day,     2 * Day,     7 * Day,     14 * Day,    28 * Day,
}};

QString formatFor(qint64 step, qint64 span)
{
    if (step >= Day)
        return QStringLiteral("dd MMM");
    // Over more than a day the time alone would repeat.
    if (span > Day)
        return step < Minute ? QStringLiteral("dd MMM HH:mm:ss") : QStringLiteral("dd MMM HH:mm");
    return step < Minute ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
}

// The ticks of one step: multiples of it counted from local midnight, or whole days.
QList<qint64> ticksFor(qint64 from, qint64 to, qint64 step)
{
    QList<qint64> out;
    const QDate firstDay = QDateTime::fromMSecsSinceEpoch(from).date();
    if (step >= Day) {
        const qint64 days = step / Day;
        for (QDate d = firstDay;; d = d.addDays(days)) {
            const qint64 t = QDateTime(d, QTime(0, 0)).toMSecsSinceEpoch();
            if (t > to)
                break;
            if (t >= from)
                out.append(t);
        }
        return out;
    }
    const qint64 midnight = QDateTime(firstDay, QTime(0, 0)).toMSecsSinceEpoch();
    qint64 t = midnight + ((from - midnight + step - 1) / step) * step;
    for (; t <= to; t += step)
        out.append(t);
    return out;
}

} // namespace

int TimeAxis::widestLabel(const Measure& width) const
{
    int widest = 0;
    for (const QString& l : labels)
        widest = std::max(widest, width(l));
    return widest;
}

TimeAxis TimeAxis::fit(qint64 from, qint64 to, int pixels, const Measure& width)
{
    if (to < from)
        std::swap(from, to);
    const qint64 span = std::max<qint64>(1, to - from);
    const qint64 mostTicks = std::max(2, pixels / 8);
    for (qint64 step : TimeSteps) {
        // Years in seconds would be millions of ticks: count before making any.
        if (span / step > mostTicks + 1)
            continue;
        TimeAxis axis;
        axis.step = step;
        axis.format = formatFor(step, span);
        axis.ticks = ticksFor(from, to, step);
        // A step that leaves hundreds of ticks cannot fit; spare the formatting. A step with
        // no tick inside the range gives no label at all: a longer one may land on one.
        if (axis.ticks.size() > mostTicks || axis.ticks.isEmpty())
            continue;
        for (qint64 t : axis.ticks)
            axis.labels.append(QDateTime::fromMSecsSinceEpoch(t).toString(axis.format));
        const double spacing = double(step) * double(pixels) / double(span);
        if (axis.ticks.size() == 1 || spacing >= axis.widestLabel(width) + Gap)
            return axis;
    }
    // Months in a few pixels: the first midnight alone, or nothing.
    TimeAxis axis;
    axis.step = TimeSteps.back();
    axis.format = formatFor(axis.step, span);
    axis.ticks = ticksFor(from, to, Day).mid(0, 1);
    for (qint64 t : axis.ticks)
        axis.labels.append(QDateTime::fromMSecsSinceEpoch(t).toString(axis.format));
    return axis;
}
