#include "settings/errorlog.h"

#include <QFile>
#include <QLocale>

namespace ErrorLog {

QString formatLine(const QDateTime& when, const QString& message)
{
    const QLocale locale;
    const QString date = locale.toString(when.date(), QStringLiteral("yyyy/MMMM/dd"));
    const QString time = locale.toString(when.time(), QStringLiteral("hh:mm AP"));
    return date + QLatin1String("  ") + time + QLatin1String(" [ERROR]: ") + message;
}

bool append(const QString& path, const QString& message, const QDateTime& when) noexcept
{
    try {
        QFile file(path);
        // Appending keeps every earlier line, which is what rewriting the whole
        // list would give, without reading the ever-growing file on every error.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        const QByteArray line = (formatLine(when, message) + QLatin1String("\r\n")).toLocal8Bit();
        return file.write(line) == line.size();
    } catch (...) {
        return false;
    }
}

} // namespace ErrorLog
