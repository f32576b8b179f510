#pragma once

#include <QString>

#include <functional>

// The application-wide error reporter: appends a line to Tolvane.log in the data
// folder and shows "ERROR: " + message in status panel 2. A line the log cannot take
// (a full disk, a read-only folder) goes to stderr instead. Never throws.
void logError(const QString& message) noexcept;

// A notice for the log only ("[INFO]"): the end of an incident, a recovery.
void logInfo(const QString& message) noexcept;

// Runs a step that may fail and reports its failure through logError: every slot and
// reply handler that can fail runs its work through this, so no exception crosses Qt's
// event dispatch.
void runGuarded(const std::function<void()>& step) noexcept;

// Where logError and logInfo write instead of Tolvane.log: a program without a window
// (the collector) sends its lines to stderr. error is false for a notice.
void setLogSink(std::function<void(const QString& message, bool error)> sink);

// Where logError shows its status text; the main window installs its panel 2.
void setErrorStatusSink(std::function<void(const QString&)> sink);
