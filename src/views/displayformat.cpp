/*
 * Applies the pages' own format notation. Number patterns become locale text with a fixed count of
 * decimals, and date-time patterns are rewritten into Qt's pattern language and applied by the
 * locale. Number patterns can also be rewritten for a spreadsheet. A pattern counts as numeric
 * once it holds a '#' or a '0', and that test alone decides which path format takes.
 */
#include "views/displayformat.h"

#include <QDateTime>

namespace DisplayFormat {

bool isNumericPattern(const QString& pattern)
{
    return !pattern.isEmpty() && (pattern.contains(QLatin1Char('#')) || pattern.contains(QLatin1Char('0')));
}

QString toSpreadsheetNumberFormat(const QString& pattern)
{
    // A colon marks a time pattern even when it holds zeros, as in "00:00", so such patterns get
    // no spreadsheet format.
    if (!isNumericPattern(pattern) || pattern.contains(QLatin1Char(':')))
        return {};
    const qsizetype dot = pattern.indexOf(QLatin1Char('.'));
    // Every character after the first dot counts as a decimal: "###,##0.00" gives 2, and with its
    // comma the result is "#,##0.00".
    const int decimals = dot < 0 ? 0 : int(pattern.size() - dot - 1);
    QString result = pattern.contains(QLatin1Char(',')) ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (decimals > 0)
        result += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    return result;
}

QString toQtDateTimePattern(const QString& pattern)
{
    // "AM/PM" anywhere in the pattern turns every hour field of it into a twelve-hour one.
    const bool twelveHour = pattern.contains(QLatin1String("AM/PM"), Qt::CaseInsensitive);
    QString out;
    bool lastWasHour = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i].toLower();
        qsizetype run = 1;
        // The pattern is read in runs of one letter, case ignored: "mmmmm" is one run of 5.
        while (i + run < pattern.size() && pattern[i + run].toLower() == c)
            ++run;
        // "AM/PM" is caught before the switch, which would otherwise quote its letters as literal
        // text; Qt writes the marker as "AP".
        if (pattern.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            out += QLatin1String("AP");
            i += 5;
            continue;
        }
        switch (c.unicode()) {
        case 'y':
            // Three or more y give a four-digit year, one or two a two-digit year.
            out += run >= 3 ? QStringLiteral("yyyy") : QStringLiteral("yy");
            break;
        case 'm':
            // "mm" right after an hour means minutes, as in the classic notation.
            if (lastWasHour && run <= 2)
                out += QStringLiteral("mm");
            else
                out += run >= 4   ? QStringLiteral("MMMM")
                       : run == 3 ? QStringLiteral("MMM")
                                  : QString(run, u'M');
            break;
        case 'n':
            // The notation's "nn" is minutes, Qt's "mm".
            out += QString(qMin<qsizetype>(run, 2), u'm');
            break;
        case 'd':
            out += QString(qMin<qsizetype>(run, 4), u'd');
            break;
        case 'h':
            // The same run gives Qt's "hh" for a twelve-hour pattern and "HH" for a 24-hour one.
            out += QString(qMin<qsizetype>(run, 2), twelveHour ? u'h' : u'H');
            break;
        case 's':
            out += QString(qMin<qsizetype>(run, 2), u's');
            break;
        case 'z':
            out += QString(qMin<qsizetype>(run, 3), u'z');
            break;
        default:
            // Other letters are quoted so that Qt takes them as literal text; digits, spaces and
            // punctuation pass through.
            if (c.isLetter())
                out += QLatin1Char('\'') + pattern.mid(i, run) + QLatin1Char('\'');
            else
                out += pattern.mid(i, run);
        }
        // Spaces and colons leave the flag alone, so in "hh:mm" the m still follows the hour and
        // means minutes, while in "dd mm" it means the month. Traced, "dd mmmmm yyyy  hh:nn:ss
        // AM/PM" becomes "dd MMMM yyyy  hh:mm:ss AP".
        if (c != u' ' && c != u':')
            lastWasHour = c == u'h';
        i += run;
    }
    return out;
}

QString format(const QVariant& value, const QString& pattern, const QLocale& locale)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (pattern.isEmpty()) {
        // No format, no group separators: a plain number reads the same whatever its type.
        if (value.typeId() == QMetaType::Double) {
            QLocale plain = locale;
            plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
            // Up to 15 significant digits in 'g' form and no separators: 1234567.5 shows as
            // "1234567.5".
            return plain.toString(value.toDouble(), 'g', 15);
        }
        if (value.typeId() == QMetaType::QDateTime)
            return locale.toString(value.toDateTime(), QLocale::ShortFormat);
        return value.toString();
    }
    if (isNumericPattern(pattern)) {
        const qsizetype dot = pattern.indexOf(QLatin1Char('.'));
        const int decimals = dot < 0 ? 0 : int(pattern.size() - dot - 1);
        QLocale l = locale;
        // No comma drops the group separator; a comma forces the locale's separator on, so 1234.5
        // under "###,##0.00" gives "1,234.50" in an English locale.
        if (!pattern.contains(QLatin1Char(',')))
            l.setNumberOptions(QLocale::OmitGroupSeparator);
        else
            l.setNumberOptions(l.numberOptions() & ~QLocale::OmitGroupSeparator);
        return l.toString(value.toDouble(), 'f', decimals);
    }
    QDateTime dt = value.toDateTime();
    // A value that does not convert to a date-time is shown as its plain text.
    if (!dt.isValid())
        return value.toString();
    return locale.toString(dt, toQtDateTimePattern(pattern));
}

} // namespace DisplayFormat
