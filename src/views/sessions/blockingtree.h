#pragma once

#include "views/gridmodel.h"

#include <QList>

// The blocking list as chains: each head (blocking others, not blocked itself) over the
// sessions it blocks, each over those it blocks in turn. Sessions that block each other
// in a circle have no head; such a cycle hangs once under its lowest session id, marked.
struct BlockingTree {
    struct Node {
        qint64 session = 0;
        int row = -1;             // the list's row where it is the blocked one; -1 for a head
        int blockerRow = -1;      // a row where it is the blocker, -1 when it blocks nobody
        QList<int> children;      // node indexes
        int waiters = 0;          // sessions below it, direct and indirect
        qint64 longestWaitMs = 0; // the longest wait below it
        bool cycle = false;       // the entry point of a cycle
    };
    QList<Node> nodes;
    QList<int> roots; // node indexes, heads by session id, then cycles

    static BlockingTree of(const GridRows& rows);
};
