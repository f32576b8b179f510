/*
 * Builds a session's detail from the result sets of one query run and renders it as tab-separated
 * text. fromResults reads the session row from the first set, and locks, transactions and tempdb
 * pages from the next three when they are present. addInputBuffer then adds the input buffer from
 * a separate query, whose name and label are chosen by the server's major version. text writes
 * every part in a fixed order, with (none) for blanks.
 */
#include "sql/sessiondetail.h"

#include <QLocale>

namespace SessionDetail {

namespace {

// Columns are looked up by name without regard to case; a missing column gives an invalid
// QVariant, so the field becomes empty, 0, false or an invalid time.
QVariant field(const Rows& rows, const QVariantList& row, const char* name)
{
    for (qsizetype i = 0; i < rows.fields.size(); ++i)
        if (rows.fields[i].compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return row.value(i);
    return {};
}

QString textOf(const Rows& rows, const QVariantList& row, const char* name)
{
    return field(rows, row, name).toString();
}

QString orNone(const QString& text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("(none)") : text;
}

// An invalid time, such as one read from a NULL or missing column, shows as (none); the format
// does not depend on the locale.
QString timeText(const QDateTime& when)
{
    return when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("(none)");
}

} // namespace

// Major version 13 and later use the view, and earlier ones use DBCC INPUTBUFFER; the two
// functions below follow the same split.
bool hasInputBufferView(int majorVersion)
{
    return majorVersion >= 13;
}

QString inputBufferQuery(int majorVersion)
{
    return hasInputBufferView(majorVersion) ? QStringLiteral("session_input_buffer")
                                            : QStringLiteral("session_input_buffer_dbcc");
}

QString inputBufferSource(int majorVersion)
{
    return hasInputBufferView(majorVersion) ? QStringLiteral("sys.dm_exec_input_buffer")
                                            : QStringLiteral("DBCC INPUTBUFFER");
}

std::optional<Detail> fromResults(int sessionId, const QList<Rows>& results)
{
    // No result sets, or an empty first one, gives nothing, because there is no detail without the
    // session row.
    if (results.isEmpty() || results.first().rows.isEmpty())
        return std::nullopt;
    const Rows& session = results.first();
    const QVariantList& s = session.rows.first();
    Detail d;
    d.sessionId = sessionId;
    d.login = textOf(session, s, "LoginName");
    d.host = textOf(session, s, "HostName");
    d.program = textOf(session, s, "ProgramName");
    d.status = textOf(session, s, "Status");
    d.database = textOf(session, s, "DatabaseName");
    d.openTransactions = field(session, s, "OpenTransactions").toInt();
    d.loginTime = field(session, s, "LoginTime").toDateTime();
    d.lastRequestStart = field(session, s, "LastRequestStartTime").toDateTime();
    d.command = textOf(session, s, "Command");
    d.waitType = textOf(session, s, "WaitType");
    d.blockedBy = field(session, s, "BlockedBy").toInt();
    d.batchText = textOf(session, s, "BatchText");
    d.statementText = textOf(session, s, "StatementText");
    // Each later result set is read only if it came back, so a run that returned fewer sets leaves
    // those lists empty.
    if (results.size() > 1) {
        const Rows& locks = results[1];
        // Lock and the structs below are filled by aggregate initialization, which takes values in
        // member declaration order, so these values must follow each struct's member order.
        for (const QVariantList& row : locks.rows)
            d.locks.append(Lock{textOf(locks, row, "ResourceType"), textOf(locks, row, "RequestMode"),
                                textOf(locks, row, "RequestStatus"), textOf(locks, row, "DatabaseName"),
                                textOf(locks, row, "ObjectName"),
                                field(locks, row, "LockCount").toLongLong()});
    }
    if (results.size() > 2) {
        const Rows& t = results[2];
        for (const QVariantList& row : t.rows)
            d.transactions.append(Transaction{
                field(t, row, "TransactionID").toLongLong(), textOf(t, row, "TransactionName"),
                field(t, row, "BeginTime").toDateTime(), textOf(t, row, "TransactionType"),
                textOf(t, row, "TransactionState"), field(t, row, "IsUserTransaction").toBool(),
                field(t, row, "DatabaseCount").toInt(), field(t, row, "LogRecords").toLongLong(),
                field(t, row, "LogBytesUsed").toLongLong(), field(t, row, "LogBytesReserved").toLongLong()});
    }
    if (results.size() > 3) {
        const Rows& p = results[3];
        for (const QVariantList& row : p.rows)
            d.tempdb.append(TempdbPages{textOf(p, row, "Scope"),
                                        field(p, row, "UserObjectPages").toLongLong(),
                                        field(p, row, "UserObjectPagesFreed").toLongLong(),
                                        field(p, row, "InternalObjectPages").toLongLong(),
                                        field(p, row, "InternalObjectPagesFreed").toLongLong()});
    }
    return d;
}

void addInputBuffer(Detail& detail, const Rows& rows, const QString& source)
{
    // The source is recorded even when no row came back, so text then shows the source with (none)
    // rather than (not available).
    detail.inputBufferSource = source;
    if (rows.rows.isEmpty())
        return;
    const QVariantList& row = rows.rows.first();
    detail.inputBufferEvent = textOf(rows, row, "EventType");
    detail.inputBuffer = textOf(rows, row, "EventInfo");
}

QString bytesText(qint64 bytes)
{
    // The C locale keeps the decimal point a '.' whatever the user's locale: 1023 gives "1023
    // bytes", 1536 gives "1.5 KB", and 3145728 gives "3.0 MB".
    const QLocale c = QLocale::c();
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    if (bytes < 1024 * 1024)
        return c.toString(bytes / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return c.toString(bytes / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

QString text(const Detail& d)
{
    QString t = QStringLiteral("Session %1\n").arg(d.sessionId);
    t += QStringLiteral("Login:\t%1\nHost:\t%2\nProgram:\t%3\nStatus:\t%4\nDatabase:\t%5\n")
             .arg(orNone(d.login), orNone(d.host), orNone(d.program), orNone(d.status), orNone(d.database));
    t += QStringLiteral("Command:\t%1\nWait type:\t%2\nBlocked by:\t%3\n")
             .arg(orNone(d.command), orNone(d.waitType),
                  d.blockedBy > 0 ? QString::number(d.blockedBy) : QStringLiteral("(none)"));
    // The two times fill %1 and %2 in one call and the count fills %3 in the next, since the
    // multi-argument arg takes strings only.
    t += QStringLiteral("Login time:\t%1\nLast request start:\t%2\nOpen transactions:\t%3\n")
             .arg(timeText(d.loginTime), timeText(d.lastRequestStart))
             .arg(d.openTransactions);

    t += QStringLiteral("\nInput buffer");
    if (!d.inputBufferSource.isEmpty())
        t += QStringLiteral(" (%1%2)").arg(
            d.inputBufferSource,
            d.inputBufferEvent.isEmpty() ? QString() : QStringLiteral(", ") + d.inputBufferEvent);
    // (not available) appears when no source was recorded; (none) appears when a source was
    // recorded but the buffer is blank.
    t += QStringLiteral(":\n%1\n").arg(d.inputBufferSource.isEmpty() ? QStringLiteral("(not available)")
                                                                     : orNone(d.inputBuffer));

    t += QStringLiteral("\nLocks (%1):\n").arg(d.locks.size());
    if (d.locks.isEmpty())
        t += QStringLiteral("(none)\n");
    else
        t += QStringLiteral("Status\tResource\tMode\tDatabase\tObject\tCount\n");
    for (const Lock& l : d.locks)
        t += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
                 .arg(l.status, l.resourceType, l.mode, l.database, l.object)
                 .arg(l.count);

    t += QStringLiteral("\nOpen transactions (%1):\n").arg(d.transactions.size());
    if (d.transactions.isEmpty())
        t += QStringLiteral("(none)\n");
    // Each arg call fills the lowest remaining markers: the id takes %1, four strings take %2 to
    // %5, the record count takes %6, the two sizes take %7 and %8, and the database count takes
    // %9.
    for (const Transaction& x : d.transactions)
        t += QStringLiteral("%1 \"%2\", %3, %4, began %5, %6 log records, log used %7 (reserved %8), %9 "
                            "database(s)\n")
                 .arg(x.id)
                 .arg(x.name, x.user ? QStringLiteral("user") : QStringLiteral("system"),
                      x.type + u' ' + x.state, timeText(x.begin))
                 .arg(x.logRecords)
                 .arg(bytesText(x.logBytesUsed), bytesText(x.logBytesReserved))
                 .arg(x.databases);

    t += QStringLiteral("\ntempdb pages (allocated / freed):\n");
    // This section has no (none) line, so with no rows only its heading appears.
    for (const TempdbPages& p : d.tempdb)
        t += QStringLiteral("%1:\tuser objects %2 / %3, internal objects %4 / %5\n")
                 .arg(p.scope)
                 .arg(p.userObjects)
                 .arg(p.userObjectsFreed)
                 .arg(p.internalObjects)
                 .arg(p.internalObjectsFreed);

    t += QStringLiteral("\nStatement:\n%1\n").arg(orNone(d.statementText));
    t += QStringLiteral("\nBatch:\n%1\n").arg(orNone(d.batchText));
    return t;
}

} // namespace SessionDetail
