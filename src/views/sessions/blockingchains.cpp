/*
 * Works out from the blocking query's rows which sessions are blocked and which blockers head a
 * chain, because they block others while nobody blocks them. The summary line counts both sets.
 */
#include "views/sessions/blockingchains.h"

BlockingChains BlockingChains::of(const GridRows& rows)
{
    BlockingChains chains;
    const int blockedColumn = fieldIndex(rows.fields, u"blocked_spid");
    const int blockingColumn = fieldIndex(rows.fields, u"blocking_spid");
    // Without either column both sets stay empty, and the summary reads "0 blocked, 0 heads".
    if (blockedColumn < 0 || blockingColumn < 0)
        return chains;
    QSet<qint64> blockers;
    for (const QVariantList& row : rows.rows) {
        chains.blocked.insert(row.value(blockedColumn).toLongLong());
        blockers.insert(row.value(blockingColumn).toLongLong());
    }
    // With rows where 57 blocks 60 and 60 blocks 61, blocked is {60, 61} and the only head is 57.
    for (qint64 session : std::as_const(blockers))
        if (!chains.blocked.contains(session))
            chains.heads.insert(session);
    return chains;
}

QString BlockingChains::summary() const
{
    // Only a count of exactly one takes the singular "head".
    return QStringLiteral("%1 blocked, %2 %3")
        .arg(blocked.size())
        .arg(heads.size())
        .arg(heads.size() == 1 ? QStringLiteral("head") : QStringLiteral("heads"));
}
