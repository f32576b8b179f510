#include "logerror.h"

#include "datafolder.h"
#include "errorlog.h"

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
