#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// Ending a session with KILL: the number checked to be a session id and written by the
// program, never taken as text; what the server says about the session before it is
// ended; the sessions the program refuses to end; and what the user is told.
namespace KillStatement {

// A session id from a grid's cell: a whole number from 1 to 32767, else nothing.
std::optional<int> sessionNumber(const QVariant& value);
// "KILL 57".
QString statement(int sessionId);

// One row of the candidates query.
struct Candidate {
    int sessionId = 0;
    bool userProcess = false;
    bool ownProcess = false; // one of this program's connections
    QString login;
    QString host;
    QString program;
    QString database;
    QString status;
    int openTransactions = 0;
    QString statement;
};
// The session's row among the candidates query's rows, nothing when it has ended.
std::optional<Candidate> find(const QStringList& fields, const QList<QVariantList>& rows, int sessionId);

// Why the program will not end this session; empty when it may.
QString refusal(const Candidate& candidate);
// The question put to the user, naming everything about the session and what ends with it.
QString question(const Candidate& candidate);
// What the user is told when the server refused the KILL.
QString failureMessage(int sessionId, const QString& serverError);
// The line written to the program's log for a session ended.
QString logLine(const Candidate& candidate);

} // namespace KillStatement
