/*
 * Builds index script text and index findings from values the server reported, without a
 * connection. quoteName quotes each name, columnNames parses column lists, and createIndex and
 * alterIndex join the pieces into one statement ending in a semicolon. Both return an empty string
 * when the input cannot form a statement. usageFlags compares every index with every other index
 * on the same object.
 */
#include "sql/indexscripts.h"

namespace IndexScripts {

namespace {

constexpr int MaxNameLength = 128; // sysname

QString quotedList(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted.append(quoteName(name));
    return quoted.join(QStringLiteral(", "));
}

// An empty schema gives the table alone, e.g. [Orders]; otherwise the result is [dbo].[Orders].
QString objectName(const QString& schema, const QString& table)
{
    return schema.isEmpty() ? quoteName(table) : quoteName(schema) + QLatin1Char('.') + quoteName(table);
}

// True when a's keys are a left prefix of b's, shorter than b's.
bool isLeftPrefix(const QStringList& a, const QStringList& b)
{
    // Keys are compared without regard to letter case. An equal-length list is never a prefix, so
    // identical keys are reported only by sameKeys.
    if (a.isEmpty() || a.size() >= b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].compare(b[i], Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

bool sameKeys(const QStringList& a, const QStringList& b)
{
    if (a.isEmpty() || a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].compare(b[i], Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

} // namespace

QString quoteName(const QString& name)
{
    // The limit applies to the raw name, before brackets are added and each ']' is doubled; "a]b"
    // gives "[a]]b]".
    if (name.size() > MaxNameLength)
        return {};
    QString escaped = name;
    escaped.replace(QLatin1Char(']'), QLatin1String("]]"));
    return QLatin1Char('[') + escaped + QLatin1Char(']');
}

QStringList columnNames(const QString& list)
{
    QStringList names;
    const QString text = list.trimmed();
    qsizetype i = 0;
    // Example: "[a]]b], c" gives "a]b" and "c". Inside brackets a doubled ']' is one literal ']',
    // and a single ']' closes the name. Blanks and commas before each name are skipped, and an
    // empty list gives no names.
    while (i < text.size()) {
        while (i < text.size() && (text[i].isSpace() || text[i] == QLatin1Char(',')))
            ++i;
        if (i >= text.size())
            break;
        QString name;
        if (text[i] == QLatin1Char('[')) {
            // A bracketed name ends at a ']' that is not doubled.
            ++i;
            while (i < text.size()) {
                if (text[i] == QLatin1Char(']')) {
                    if (i + 1 < text.size() && text[i + 1] == QLatin1Char(']')) {
                        name.append(QLatin1Char(']'));
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                name.append(text[i++]);
            }
        } else {
            while (i < text.size() && text[i] != QLatin1Char(','))
                name.append(text[i++]);
            name = name.trimmed();
        }
        names.append(name);
    }
    return names;
}

QString suggestedIndexName(const QString& table, const QStringList& keys)
{
    QString name = QStringLiteral("IX_") + table;
    for (const QString& key : keys)
        name += QLatin1Char('_') + key;
    // The name is cut to 128 characters before quoting, so quoteName never turns the suggested
    // name into an empty string.
    return name.left(MaxNameLength);
}

QString createIndex(const QString& schema, const QString& table, const QString& equality,
                    const QString& inequality, const QString& included)
{
    const QStringList keys = columnNames(equality) + columnNames(inequality);
    if (keys.isEmpty() || table.isEmpty())
        return {};
    QString script = QStringLiteral("CREATE NONCLUSTERED INDEX ") +
                     quoteName(suggestedIndexName(table, keys)) + QStringLiteral(" ON ") +
                     objectName(schema, table) + QStringLiteral(" (") + quotedList(keys) + QLatin1Char(')');
    const QStringList includes = columnNames(included);
    if (!includes.isEmpty())
        script += QStringLiteral(" INCLUDE (") + quotedList(includes) + QLatin1Char(')');
    return script + QLatin1Char(';');
}

QVariant fragmentationAction(const QVariant& serverAction, const QVariant& pages, int minimumPages)
{
    // A null or invalid action passes through unchanged. So does any action when the page count is
    // null or not a number. Only a readable count below the minimum overrides it: 800 pages
    // against 1000 gives SmallLeave, while 1000 keeps the server's action.
    if (serverAction.isNull() || !serverAction.isValid())
        return serverAction;
    bool ok = false;
    const qint64 count = pages.toLongLong(&ok);
    if (ok && !pages.isNull() && count < minimumPages)
        return SmallLeave;
    return serverAction;
}

QString alterIndex(const QString& schema, const QString& table, const QString& index, const QString& action,
                   bool partitioned, int partitionNumber)
{
    // The action is matched without regard to letter case; anything else, SmallLeave included,
    // gives an empty script.
    const bool rebuild = action.compare(QLatin1String("REBUILD"), Qt::CaseInsensitive) == 0;
    const bool reorganize = action.compare(QLatin1String("REORGANIZE"), Qt::CaseInsensitive) == 0;
    if ((!rebuild && !reorganize) || table.isEmpty())
        return {};
    // Example: index IX_A on dbo.T, REBUILD, partition 3 gives ALTER INDEX [IX_A] ON [dbo].[T]
    // REBUILD PARTITION = 3;.
    const QString partition =
        partitioned ? QStringLiteral(" PARTITION = %1").arg(partitionNumber) : QString();
    // A heap cannot be reorganized; rebuilding it is the table's ALTER.
    if (index.isEmpty())
        return rebuild ? QStringLiteral("ALTER TABLE ") + objectName(schema, table) +
                             QStringLiteral(" REBUILD") + partition + QLatin1Char(';')
                       : QString();
    return QStringLiteral("ALTER INDEX ") + quoteName(index) + QStringLiteral(" ON ") +
           objectName(schema, table) +
           (rebuild ? QStringLiteral(" REBUILD") : QStringLiteral(" REORGANIZE")) + partition +
           QLatin1Char(';');
}

QStringList usageFlags(const QList<UsedIndex>& indexes)
{
    QStringList flags;
    flags.reserve(indexes.size());
    // Heaps, hypothetical and keyless indexes have nothing to compare.
    const auto comparable = [](const UsedIndex& ix) {
        // Only types 1 and 2 take part, so other index types are never flagged as duplicates and
        // never named as one.
        return ix.type > 0 && !ix.hypothetical && !ix.keys.isEmpty() && ix.type <= 2;
    };
    for (qsizetype i = 0; i < indexes.size(); ++i) {
        const UsedIndex& ix = indexes[i];
        QStringList found;
        // The unused check does not depend on comparable, so a keyless nonclustered index can
        // still be unused; an index with no updates is never flagged.
        if (ix.type == 2 && !ix.hypothetical && ix.reads == 0 && ix.updates > 0)
            found.append(QStringLiteral("unused"));
        if (comparable(ix)) {
            for (qsizetype j = 0; j < indexes.size(); ++j) {
                const UsedIndex& other = indexes[j];
                // Each pair is seen from both sides. Two indexes with the same keys each name the
                // other, but for a left prefix only the shorter one is flagged: keys (a) against
                // (a, b) gives "overlaps" on (a).
                if (j == i || !comparable(other) || other.objectId != ix.objectId)
                    continue;
                if (sameKeys(ix.keys, other.keys))
                    found.append(QStringLiteral("duplicate of ") + other.name);
                else if (isLeftPrefix(ix.keys, other.keys))
                    found.append(QStringLiteral("overlaps ") + other.name);
            }
        }
        // An index with no findings gets an empty string, which keeps the flags aligned with the
        // input.
        flags.append(found.join(QStringLiteral("; ")));
    }
    return flags;
}

} // namespace IndexScripts
