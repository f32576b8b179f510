#pragma once

#include <QString>
#include <QStringList>

// Splits a T-SQL script into the batches the server receives one by one: at every
// line that holds only the word GO (any letter case, blanks around it allowed).
// Each batch keeps its text whole, line breaks included; batches that hold nothing
// but blanks are dropped. "GO" inside a line never splits.
QStringList splitGoBatches(const QString& script);
