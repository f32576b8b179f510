#pragma once

#include <QDateTime>
#include <QString>

// Tolvane.log: one line per error or notice, oldest first, CR LF line ends. At about
// 10 MB the file moves aside as Tolvane.log.1 (the older ones to .2 and .3, the oldest
// dropped), so the log never grows without end.
namespace ErrorLog {

enum class Level { Error, Info };

inline constexpr qint64 RotateBytes = 10 * 1024 * 1024;
inline constexpr int KeptFiles = 3;

// "yyyy/MMMM/dd  hh:mm AP [ERROR]: message" ("[INFO]" for a notice), in the default locale.
QString formatLine(const QDateTime& when, const QString& message, Level level = Level::Error);

// Appends one line to the log at path, first moving a log of rotateBytes or more aside.
// Never throws: returns false when the file could not be written.
bool append(const QString& path, const QString& message, const QDateTime& when = QDateTime::currentDateTime(),
            Level level = Level::Error, qint64 rotateBytes = RotateBytes) noexcept;

} // namespace ErrorLog
