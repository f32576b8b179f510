#pragma once

#include "simmodel/estatedata.h"

#include <QString>

// A cached statement's estimated plan as the server's showplan XML gives it: one
// statement whose plan is a tree of RelOp elements with their estimates, the objects
// they read, and the index the optimiser missed when there was one.
namespace estate {

inline const QString ShowplanNamespace =
    QStringLiteral("http://schemas.microsoft.com/sqlserver/2004/07/showplan");

QString showplanXml(const CachedStatement& statement);

// A name in square brackets with "]" doubled, as QUOTENAME writes it.
QString bracketed(const QString& name);

} // namespace estate
