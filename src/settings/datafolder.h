#pragma once

#include <QString>

// The folder that holds the program's own files: Tolvane.ini, SQLConnection.ini,
// Tolvane.log, Tolvane.db, saved profiles and Export/.
namespace DataFolder {

// TOLVANE_HOME when set, else the executable's folder when writable and not an
// installed program's bin/, else the user's application data folder. Created when
// missing.
QString path();

// path() + "/" + name
QString file(const QString& name);

} // namespace DataFolder
