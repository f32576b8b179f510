/*
 * Builds the chain tree from the blocking list's rows. The first pass links each blocked session
 * to one blocker. The second pass roots every session that is not blocked and places the sessions
 * it blocks below it. The third pass roots each remaining circle of mutual waits at its lowest id.
 * Nodes sit in one flat list and point to each other by index, so waiter counts and longest waits
 * are summed bottom-up as the recursion returns.
 */
#include "views/sessions/blockingtree.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>

BlockingTree BlockingTree::of(const GridRows& rows)
{
    BlockingTree tree;
    // Without either spid column the tree stays empty; without the duration column every wait
    // counts as 0.
    const int blockedColumn = fieldIndex(rows.fields, u"blocked_spid");
    const int blockingColumn = fieldIndex(rows.fields, u"blocking_spid");
    const int waitColumn = fieldIndex(rows.fields, u"blocking_duration_ms");
    if (blockedColumn < 0 || blockingColumn < 0)
        return tree;

    QHash<qint64, int> rowOfBlocked;        // blocked session -> its row
    QHash<qint64, int> rowAsBlocker;        // blocking session -> a row naming it
    QHash<qint64, QList<qint64>> blockedBy; // blocker -> the sessions it blocks
    QList<qint64> sessions;
    for (int r = 0; r < rows.rows.size(); ++r) {
        const qint64 blocked = rows.rows[r].value(blockedColumn).toLongLong();
        const qint64 blocker = rows.rows[r].value(blockingColumn).toLongLong();
        // Only the first row for a blocked session counts; a later row for the same session is
        // skipped whole, its blocker included.
        if (rowOfBlocked.contains(blocked))
            continue; // one wait per blocked session
        rowOfBlocked.insert(blocked, r);
        if (!rowAsBlocker.contains(blocker))
            rowAsBlocker.insert(blocker, r);
        blockedBy[blocker].append(blocked);
        for (qint64 s : {blocked, blocker})
            if (!sessions.contains(s))
                sessions.append(s);
    }
    // Sorting the ids and each child list puts roots and siblings in ascending session order,
    // whatever the row order.
    std::sort(sessions.begin(), sessions.end());
    for (auto it = blockedBy.begin(); it != blockedBy.end(); ++it)
        std::sort(it->begin(), it->end());
    const auto waitOf = [&](qint64 session) {
        const int r = rowOfBlocked.value(session, -1);
        return r >= 0 && waitColumn >= 0 ? rows.rows[r].value(waitColumn).toLongLong() : 0;
    };

    QSet<qint64> placed;
    // Each session is placed once; the walk stops at one already placed, so a cycle
    // closes at its entry point instead of going round.
    std::function<int(qint64, bool)> place = [&](qint64 session, bool root) {
        placed.insert(session);
        // The node is addressed by index, not by reference, because the recursive place calls
        // append to tree.nodes and can move its storage.
        const int index = int(tree.nodes.size());
        Node node;
        node.session = session;
        // A head has no row of its own, so it gets -1; a cycle entry is rooted too but is itself
        // blocked, so it keeps its row.
        node.row = root && !rowOfBlocked.contains(session) ? -1 : rowOfBlocked.value(session, -1);
        node.blockerRow = rowAsBlocker.value(session, -1);
        tree.nodes.append(node);
        for (qint64 child : blockedBy.value(session)) {
            if (placed.contains(child))
                continue;
            const int c = place(child, false);
            tree.nodes[index].children.append(c);
            // Example: a head blocks 5 and 5 blocks 9. Node 5 gets 1 waiter from 9, then the head
            // adds 1 + 1, giving 2 waiters and the longer of both waits.
            tree.nodes[index].waiters += 1 + tree.nodes[c].waiters;
            tree.nodes[index].longestWaitMs =
                std::max({tree.nodes[index].longestWaitMs, waitOf(child), tree.nodes[c].longestWaitMs});
        }
        return index;
    };
    for (qint64 s : std::as_const(sessions))
        if (!rowOfBlocked.contains(s))
            tree.roots.append(place(s, true));
    // What is left waits in a circle (or on one): enter each circle at its lowest id.
    for (qint64 s : std::as_const(sessions)) {
        if (placed.contains(s))
            continue;
        QList<qint64> walk;
        qint64 at = s;
        // Follows each session's blocker until a session repeats or one is not blocked. Example:
        // rows say 3 waits on 7, 7 on 3 and 5 on 7. From 3 the walk is [3, 7] and 3 repeats, so
        // the circle is [3, 7]. Session 3 becomes the root, with 7 under it and 5 under 7.
        while (!walk.contains(at) && rowOfBlocked.contains(at)) {
            walk.append(at);
            at = rows.rows[rowOfBlocked.value(at)].value(blockingColumn).toLongLong();
        }
        // The walk ended at a session that blocks without waiting, so no circle was found.
        if (!walk.contains(at))
            continue;
        const QList<qint64> circle = walk.mid(walk.indexOf(at));
        const qint64 entry = *std::min_element(circle.begin(), circle.end());
        if (placed.contains(entry))
            continue;
        const int root = place(entry, true);
        tree.nodes[root].cycle = true;
        tree.roots.append(root);
    }
    return tree;
}
