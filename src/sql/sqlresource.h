#pragma once

#include <QString>

// Every T-SQL text the program sends is compiled in as a resource ":/sql/<name>.sql"
// whose first line is the marker "-- tolvane:<name>".
namespace SqlResource {

// The whole text of the resource <name> ("snapshot"); throws TolvaneError when there
// is none.
QString text(const QString& name);
// The text of the resource whose marker names it ("zyn_sqlperfmonQry", or
// "MSScript1" for the install script); throws TolvaneError when there is none.
QString textOfMarker(const QString& marker);
// The resource names, sorted.
QStringList names();

// The server-information query for a server of that product version ("9.00.5000.00"
// is SQL Server 2005, which has its own form).
QString serverPropertiesQuery(const QString& productVersion);

} // namespace SqlResource
