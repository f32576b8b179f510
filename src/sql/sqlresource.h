#pragma once

#include <QString>

// Every T-SQL text the program sends is compiled in as a resource ":/sql/<name>.sql"
// whose first line is the marker "-- tolvane:<name>".
namespace SqlResource {

// The whole text of the resource <name>; throws TolvaneError when there is none.
QString text(const QString& name);

} // namespace SqlResource
