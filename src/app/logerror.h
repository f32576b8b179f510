#pragma once

#include <QString>

#include <functional>

// The application-wide error reporter: appends a line to Tolvane.log in the data
// folder and shows "ERROR: " + message in status panel 2. Never throws.
void LogError(const QString& message) noexcept;

// Where LogError shows its status text; the main window installs its panel 2.
void setErrorStatusSink(std::function<void(const QString&)> sink);
