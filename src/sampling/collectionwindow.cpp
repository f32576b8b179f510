/*
 * Parses setting texts into times of day and decides per tick whether sampling falls inside the
 * window.
 */
#include "sampling/collectionwindow.h"

#include "settings/tolvaneerror.h"

#include <QLocale>
#include <QStringList>

namespace CollectionWindow {

QTime parseTime(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty()) {
        const QLocale locale;
        // The locale's own short and long formats are tried first.
        for (const QLocale::FormatType type : {QLocale::ShortFormat, QLocale::LongFormat}) {
            const QTime time = locale.toTime(trimmed, type);
            if (time.isValid())
                return time;
        }
        // The stored defaults are English 12-hour texts; accept them and the 24-hour forms in
        // any locale, with the locale's own AM/PM texts and with "AM"/"PM".
        static const QStringList patterns{
            QStringLiteral("h:mm AP"),   QStringLiteral("h:mm:ss AP"), QStringLiteral("h:mmAP"),
            QStringLiteral("h:mm:ssAP"), QStringLiteral("H:mm"),       QStringLiteral("H:mm:ss"),
        };
        // Each pattern is tried in the current locale and then in the C locale. So "9:05 PM" still
        // reads where the locale names PM differently.
        for (const QLocale& l : {locale, QLocale::c()})
            for (const QString& pattern : patterns) {
                const QTime time = l.toTime(trimmed, pattern);
                if (time.isValid())
                    return time;
            }
    }
    // Blank or whitespace-only text also ends here; the message quotes the text as given,
    // untrimmed.
    throw TolvaneError(QStringLiteral("'%1' is not a valid time").arg(text));
}

Decision check(const QString& start, const QString& end, QTime nowTimeOfDay)
{
    // Only both empty skips quietly; one empty text still reaches parseTime and throws.
    if (start.isEmpty() && end.isEmpty())
        return Decision::Skip;
    const QTime from = parseTime(start);
    const QTime to = parseTime(end);
    // Both bounds are strict. Example: with 09:00 to 17:00, a tick at 09:00:00 skips and one at
    // 09:00:01 samples.
    return nowTimeOfDay > from && nowTimeOfDay < to ? Decision::Sample : Decision::Skip;
}

} // namespace CollectionWindow
