#include "settings/logerror.h"

#include "settings/datafolder.h"
#include "settings/errorlog.h"
#include "settings/tolvaneerror.h"

namespace {
std::function<void(const QString&)>& statusSink()
{
    static std::function<void(const QString&)> sink;
    return sink;
}
} // namespace

void setErrorStatusSink(std::function<void(const QString&)> sink)
{
    statusSink() = std::move(sink);
}

void LogError(const QString& message) noexcept
{
    try {
        ErrorLog::append(DataFolder::file(QStringLiteral("Tolvane.log")), message);
        if (statusSink())
            statusSink()(QStringLiteral("ERROR: ") + message);
    } catch (...) {
        // The error reporter must never be the cause of another error.
    }
}

void runGuarded(const std::function<void()>& step) noexcept
{
    try {
        step();
    } catch (const TolvaneError& e) {
        LogError(e.message());
    } catch (const std::exception& e) {
        LogError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        LogError(QStringLiteral("Unknown error"));
    }
}
