#pragma once

#include <QString>
#include <stdexcept>

// The one error type of the program: every failure that is not handled where it
// arises travels as a TolvaneError up to the application-wide handler, which logs it.
class TolvaneError : public std::runtime_error {
public:
    explicit TolvaneError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}

    QString message() const { return m_message; }

private:
    QString m_message;
};
