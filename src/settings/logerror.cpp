/*
 * Routes error and notice messages to one of three places. The first is a log sink when one is
 * installed. The second is Tolvane.log in the data folder. The last is stderr when the log cannot
 * be written. Errors are also passed to the status sink with an "ERROR: " prefix. Both sinks are
 * process-wide function-local statics set by the two setters. runGuarded turns any exception from
 * a step into a logError call.
 */
#include "settings/logerror.h"

#include "settings/datafolder.h"
#include "settings/errorlog.h"
#include "settings/tolvaneerror.h"

#include <cstdio>

namespace {
// A function-local static is built on first use, so the sink exists even when called during static
// initialisation.
std::function<void(const QString&)>& statusSink()
{
    static std::function<void(const QString&)> sink;
    return sink;
}

std::function<void(const QString&, bool)>& logSink()
{
    static std::function<void(const QString&, bool)> sink;
    return sink;
}

// The log's line, or stderr's when the log cannot take it: a message is never lost
// silently.
void writeLine(const QString& message, ErrorLog::Level level)
{
    // An installed log sink replaces both the file and stderr.
    if (logSink()) {
        logSink()(message, level == ErrorLog::Level::Error);
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    // The path is worked out again on each call, and DataFolder::path creates the folder when it
    // is missing.
    if (ErrorLog::append(DataFolder::file(QStringLiteral("Tolvane.log")), message, now, level))
        return;
    // The stderr line ends in '\n' only, unlike the CR LF lines in the file.
    const QByteArray line = (ErrorLog::formatLine(now, message, level) + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace

void setLogSink(std::function<void(const QString&, bool)> sink)
{
    // Passing an empty function sends lines back to Tolvane.log.
    logSink() = std::move(sink);
}

void setErrorStatusSink(std::function<void(const QString&)> sink)
{
    statusSink() = std::move(sink);
}

void logError(const QString& message) noexcept
{
    try {
        writeLine(message, ErrorLog::Level::Error);
        // Only errors reach the status sink, and only after the line has been logged.
        if (statusSink())
            statusSink()(QStringLiteral("ERROR: ") + message);
    } catch (...) {
        // The error reporter must never be the cause of another error.
    }
}

void logInfo(const QString& message) noexcept
{
    try {
        writeLine(message, ErrorLog::Level::Info);
    } catch (...) {
    }
}

void runGuarded(const std::function<void()>& step) noexcept
{
    try {
        step();
    } catch (const TolvaneError& e) {
        // TolvaneError contributes its own message and a std::exception its what() text. Anything
        // else is reported as "Unknown error".
        logError(e.message());
    } catch (const std::exception& e) {
        logError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        logError(QStringLiteral("Unknown error"));
    }
}
