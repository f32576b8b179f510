#pragma once

#include "views/gridmodel.h"

#include <QSet>

// Who blocks whom in the blocking list: a head of a chain blocks others and is not
// itself blocked. Rows are the blocking query's, one per blocked session.
struct BlockingChains {
    QSet<qint64> blocked;
    QSet<qint64> heads;

    static BlockingChains of(const GridRows& rows);
    // "2 blocked, 1 head"
    QString summary() const;
};
