#pragma once

#include <QString>

// When to try a lost connection again: first after a few seconds, then twice as long
// after every failed try, up to a minute. A failure that repeats the last one is not
// worth reporting again. The window's reconnector and each of the collector's instances
// follow it.
class ReconnectBackoff final {
public:
    static constexpr int FirstDelaySeconds = 5;
    static constexpr int LongestDelaySeconds = 60;

    // A new incident: the first delay again. loggedError is a failure reported already.
    void begin(const QString& loggedError = {});
    // The seconds to wait before the next try.
    int delaySeconds() const { return m_delay; }
    // A try failed: the delay doubles. Returns whether the error differs from the last
    // one, and so is to be reported.
    bool failed(const QString& error);
    const QString& lastError() const { return m_lastError; }

    // The first sentence of an error, which names its cause ("The server at ... refused
    // the login"), at most about 100 characters.
    static QString shortCause(const QString& error);

private:
    int m_delay = FirstDelaySeconds;
    QString m_lastError;
};
