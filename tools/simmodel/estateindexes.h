#pragma once

#include "simmodel/estatedata.h"
#include "simserver/simtypes.h"

#include <QDateTime>

// The answers of the table and index queries for one database of the estate, derived
// from its tables the way the catalog and the dynamic management views report them.
namespace estate {

SimResponse tableAnswer(const Database& db);
SimResponse indexUsageAnswer(const Database& db, const QDateTime& now);
SimResponse missingIndexAnswer(const Database& db, const QDateTime& now);
SimResponse fragmentationAnswer(const Database& db, const QDateTime& now);
SimResponse indexInternalsAnswer(const Database& db);

// The action the fragmentation query recommends: RELAX up to 5 percent, REORGANIZE up
// to 30, REBUILD above.
QString fragmentationAction(double percent);

double roundTo(double value, int decimals);
// A null value when the condition holds, else the value.
QVariant nullIf(bool isNull, const QVariant& value);

} // namespace estate
