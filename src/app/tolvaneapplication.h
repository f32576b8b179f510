#pragma once

#include <QApplication>

// The application object. Every error that escapes an event handler, a timer slot or
// a queued call ends in logError here instead of ending the program.
class TolvaneApplication final : public QApplication {
    Q_OBJECT
public:
    TolvaneApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
