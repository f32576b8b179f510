#pragma once

#include "views/gridmodel.h"

#include <QString>

// The fields the index pages add to their query's rows: the scripts a DBA copies and the
// flags of indexes worth a second look, computed on the client from each row.
namespace IndexScriptFields {

inline const QString CreateIndexField = QStringLiteral("CreateIndexScript");
inline const QString AlterIndexField = QStringLiteral("AlterIndexScript");
inline const QString ActionField = QStringLiteral("ToDo");
// The server's own recommendation, kept so a new minimum page count can be applied again.
inline const QString ServerActionField = QStringLiteral("ServerToDo");
inline const QString FlagsField = QStringLiteral("UsageFlags");

void addCreateIndexScripts(GridRows& rows);
// Sets each partition's action for the minimum page count and its ALTER INDEX script;
// again with another minimum, from the server's recommendation kept the first time.
void applyMinimumPages(GridRows& rows, int minimumPages);
void addUsageFlags(GridRows& rows);

} // namespace IndexScriptFields
