#pragma once

#include <QString>
#include <QTime>

// The daily collection window: a tick samples only strictly between the start and the end
// time of day. The window never wraps past midnight, so a start after the end never samples.
namespace CollectionWindow {

enum class Decision { Skip, Sample };

// Both texts empty: Skip (the tick does nothing at all). Otherwise both are converted with
// the locale's time parser (12-hour forms such as "12:00 AM" and "9:05 pm", and 24-hour
// forms such as "23:59" or "23:59:30", are accepted); an empty or unreadable text throws a
// TolvaneError naming it. Both are converted before comparing, so a bad setting fails every
// tick, not only those after the start.
Decision check(const QString& start, const QString& end, QTime nowTimeOfDay);

// The conversion on its own; throws TolvaneError "'text' is not a valid time".
QTime parseTime(const QString& text);

} // namespace CollectionWindow
