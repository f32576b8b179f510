/*
 * Logs each exception that escapes Qt's event delivery, by kind, instead of letting it end the
 * program.
 */
#include "app/tolvaneapplication.h"

#include "settings/logerror.h"
#include "settings/tolvaneerror.h"

TolvaneApplication::TolvaneApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{}

bool TolvaneApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const TolvaneError& e) {
        logError(e.message());
    } catch (const std::exception& e) {
        logError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        logError(QStringLiteral("Unknown error"));
    }
    // Only a caught exception gets here; false marks the event unhandled.
    return false;
}
