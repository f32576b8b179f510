#pragma once

#include <QDateTime>
#include <QString>

// Tolvane.log: one line per error, oldest first, CR LF line ends, never trimmed.
namespace ErrorLog {

// "yyyy/MMMM/dd  hh:mm AP [ERROR]: message", in the default locale.
QString formatLine(const QDateTime& when, const QString& message);

// Appends one line to the log at path. Never throws: returns false when the file
// could not be read or written.
bool append(const QString& path, const QString& message,
            const QDateTime& when = QDateTime::currentDateTime()) noexcept;

} // namespace ErrorLog
