/*
 * Pure steps around ending a session: sessionNumber checks the id, statement writes the KILL text
 * from that number, and find picks the session's row from a query result. refusal and question
 * decide what the user sees, and failureMessage and logLine describe the outcome. None of them
 * talks to the server.
 */
#include "sql/killstatement.h"

namespace KillStatement {

namespace {

constexpr int MaxSessionId = 32767; // session ids are smallint

// Columns are matched by name without regard to case. A missing column or a short row gives an
// invalid QVariant, which reads as 0, false or an empty string in find.
QVariant field(const QStringList& fields, const QVariantList& row, const char* name)
{
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields[i].compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return row.value(i);
    return {};
}

QString orNone(const QString& text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("(none)") : text;
}

} // namespace

std::optional<int> sessionNumber(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    bool ok = false;
    qlonglong number = 0;
    // Only integer types and strings are accepted; a double, a bool or any other type gives
    // nothing, even for a whole value.
    switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        number = value.toLongLong(&ok);
        break;
    case QMetaType::QString: {
        // Digits only: no sign, blank, decimal point or anything after the number.
        const QString text = value.toString();
        // At most five characters, the width of 32767. "57" and "057" give 57, while "-5" and "
        // 57" give nothing; "40000" passes this check and fails the range check below.
        if (text.isEmpty() || text.size() > 5)
            return std::nullopt;
        for (QChar c : text)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        number = text.toLongLong(&ok);
        break;
    }
    default:
        return std::nullopt;
    }
    // Zero and negative ids are refused, as are ids above 32767.
    if (!ok || number < 1 || number > MaxSessionId)
        return std::nullopt;
    return int(number);
}

QString statement(int sessionId)
{
    return QStringLiteral("KILL %1").arg(sessionId);
}

std::optional<Candidate> find(const QStringList& fields, const QList<QVariantList>& rows, int sessionId)
{
    for (const QVariantList& row : rows) {
        // The first matching row is taken. An unreadable SessionID counts as 0, which no id from
        // sessionNumber equals.
        if (field(fields, row, "SessionID").toInt() != sessionId)
            continue;
        Candidate c;
        c.sessionId = sessionId;
        c.userProcess = field(fields, row, "IsUserProcess").toBool();
        c.ownProcess = field(fields, row, "IsOwnProcess").toBool();
        c.login = field(fields, row, "LoginName").toString();
        c.host = field(fields, row, "HostName").toString();
        c.program = field(fields, row, "ProgramName").toString();
        c.database = field(fields, row, "DatabaseName").toString();
        c.status = field(fields, row, "Status").toString();
        c.openTransactions = field(fields, row, "OpenTransactions").toInt();
        c.statement = field(fields, row, "StatementText").toString();
        return c;
    }
    return std::nullopt;
}

QString refusal(const Candidate& candidate)
{
    // The system check comes first, so a session that is both is reported as a system session. A
    // row without IsUserProcess reads false and is refused here.
    if (!candidate.userProcess)
        return QStringLiteral("Session %1 is a system session of SQL Server; it cannot be killed.")
            .arg(candidate.sessionId);
    if (candidate.ownProcess)
        return QStringLiteral("Session %1 is one of Tolvane's own connections; it is not killed.")
            .arg(candidate.sessionId);
    return {};
}

QString question(const Candidate& c)
{
    QString text = QStringLiteral("Kill session %1?\n\n").arg(c.sessionId);
    text += QStringLiteral("Login:\t%1\n").arg(orNone(c.login));
    text += QStringLiteral("Host:\t%1\n").arg(orNone(c.host));
    text += QStringLiteral("Program:\t%1\n").arg(orNone(c.program));
    text += QStringLiteral("Database:\t%1\n").arg(orNone(c.database));
    text += QStringLiteral("Status:\t%1\n").arg(orNone(c.status));
    text += QStringLiteral("Open transactions:\t%1\n").arg(c.openTransactions);
    // Runs of blanks and line breaks become single spaces, and the text is cut at 300 characters
    // with an ellipsis.
    QString shown = c.statement.simplified();
    if (shown.size() > 300)
        shown = shown.left(300) + QStringLiteral("…");
    text += QStringLiteral("Statement:\t%1\n\n").arg(orNone(shown));
    text +=
        c.openTransactions > 0
            ? QStringLiteral("Its open transaction rolls back: everything it has changed is undone, which "
                             "can take as long as the work took, and its locks are held until then.")
            : QStringLiteral("Whatever it is running now rolls back and its connection is closed.");
    return text;
}

QString failureMessage(int sessionId, const QString& serverError)
{
    // Either the error number or the wording of the message selects the explanation; any other
    // error is shown as the server gave it.
    if (serverError.contains(QLatin1String("6102")) ||
        serverError.contains(QLatin1String("permission to use the KILL"), Qt::CaseInsensitive))
        return QStringLiteral("Session %1 was not killed: this login may not end sessions. KILL needs the "
                              "ALTER ANY CONNECTION permission (or membership of sysadmin or processadmin).")
            .arg(sessionId);
    if (serverError.contains(QLatin1String("6106")) ||
        serverError.contains(QLatin1String("is not an active process"), Qt::CaseInsensitive))
        return QStringLiteral("Session %1 was not killed: it has already ended.").arg(sessionId);
    return QStringLiteral("Session %1 was not killed: %2").arg(sessionId).arg(serverError);
}

QString logLine(const Candidate& c)
{
    // The id gets its own arg call, since the multi-argument arg takes strings only; it fills %1,
    // and the next call fills %2 to %4.
    return QStringLiteral("Killed session %1 (login %2, host %3, program %4)")
        .arg(c.sessionId)
        .arg(orNone(c.login), orNone(c.host), orNone(c.program));
}

} // namespace KillStatement
