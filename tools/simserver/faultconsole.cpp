/*
 * Parses the fault console's one-line commands into the server's SimFaults and reports the faults
 * in force. apply copies the server's current faults, changes only the fields the command names,
 * and writes the copy back with setFaults only after every argument has parsed, so a rejected
 * command leaves the server untouched. drop and restart act on the server directly and return
 * without touching the faults.
 */
#include "simserver/faultconsole.h"

#include "simserver/simserver.h"

#include <QStringList>

namespace FaultConsole {

namespace {

// Accepts only a whole decimal number not below minimum, so "-1" with minimum 0 fails; on failure
// out is left as it was.
bool readNumber(const QString& text, int minimum, int& out)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < minimum)
        return false;
    out = value;
    return true;
}

QString error(const QString& why)
{
    return QStringLiteral("error: ") + why;
}

// "NUMBER" or "NUMBER,CLASS"; the class defaults to SQL Server's for the number.
bool readError(const QString& text, SimFaults& f)
{
    // The class is first taken from severityOf for the number and only then replaced by an
    // explicit class from 0 to 25: "50000,16" gives class 16, while "1205" alone takes
    // severityOf(1205). A second comma rejects the text.
    const QStringList parts = text.split(u',');
    if (parts.size() > 2 || !readNumber(parts[0], 1, f.failNumber))
        return false;
    f.failSeverity = SimFaults::severityOf(f.failNumber);
    if (parts.size() == 2) {
        int severity = 0;
        if (!readNumber(parts[1], 0, severity) || severity > 25)
            return false;
        f.failSeverity = severity;
    }
    return true;
}

} // namespace

QString status(const SimServer& server)
{
    const SimFaults f = server.faults();
    QString failing = QString::number(f.failBatches);
    if (f.failAfterSets > 0)
        failing += QStringLiteral(" after %1 result sets").arg(f.failAfterSets);
    return QStringLiteral("hold %1 s, slow %2 ms, logins %3, failing next %4 (error %5, class %6: %7)")
        .arg(f.holdSeconds)
        .arg(f.slowMs)
        .arg(f.refuseLogins ? QStringLiteral("refused") : QStringLiteral("accepted"))
        .arg(failing)
        .arg(f.failNumber)
        .arg(f.failSeverity)
        .arg(f.failText);
}

QString apply(SimServer& server, const QString& line)
{
    const QStringList words = line.trimmed().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return status(server);
    const QString command = words.first().toLower();
    // Works on a copy, so every branch that returns early never reaches setFaults.
    SimFaults f = server.faults();
    if (command == u"hold" && words.size() == 2) {
        if (!readNumber(words[1], 0, f.holdSeconds))
            return error(QStringLiteral("hold takes a number of seconds"));
    } else if (command == u"slow" && words.size() == 2) {
        if (!readNumber(words[1], 0, f.slowMs))
            return error(QStringLiteral("slow takes a number of milliseconds"));
    } else if (command == u"drop" && words.size() == 1) {
        server.dropSessions();
        return QStringLiteral("dropped every connection");
    } else if (command == u"refuse" && words.size() == 2 && (words[1] == u"on" || words[1] == u"off")) {
        f.refuseLogins = words[1] == u"on";
    } else if ((command == u"fail" && words.size() >= 2) || (command == u"fail-after" && words.size() >= 3)) {
        // fail-after has one extra word, the result-set count, so the optional error sits at index
        // 3 instead of 2. fail resets failAfterSets to 0, replacing an earlier fail-after.
        // Example: "fail-after 2 1 50000,16 Disk gone" gives 2 batches, 1 set, error 50000, class
        // 16, text "Disk gone".
        const bool after = command == u"fail-after";
        if (!readNumber(words[1], 0, f.failBatches))
            return error(QStringLiteral("%1 takes a count of batches").arg(command));
        f.failAfterSets = 0;
        if (after && !readNumber(words[2], 0, f.failAfterSets))
            return error(QStringLiteral("fail-after takes the number of result sets before the error"));
        const qsizetype numberAt = after ? 3 : 2;
        if (words.size() > numberAt && !readError(words[numberAt], f))
            return error(
                QStringLiteral("the error must be a positive number, optionally with its class (50000,16)"));
        // The text is rejoined with single spaces, so runs of spaces collapse; without text words
        // the previous failText stays.
        if (words.size() > numberAt + 1)
            f.failText = words.mid(numberAt + 1).join(u' ');
    } else if (command == u"restart" && words.size() <= 2) {
        // Seconds default to 3 and are passed on in milliseconds.
        int seconds = 3;
        if (words.size() == 2 && !readNumber(words[1], 0, seconds))
            return error(QStringLiteral("restart takes the seconds during which logins are refused"));
        server.restart(seconds * 1000);
        return QStringLiteral("restarted; logins refused for %1 s").arg(seconds);
    } else if (command == u"status" && words.size() == 1) {
        return status(server);
    } else {
        return error(
            QStringLiteral("unknown command '%1' (hold N, slow MS, drop, refuse on|off, "
                           "fail K [NUMBER[,CLASS] [TEXT]], fail-after K SETS [NUMBER[,CLASS] [TEXT]], "
                           "restart [SECONDS], status)")
                .arg(line.trimmed()));
    }
    server.setFaults(f);
    return status(server);
}

} // namespace FaultConsole
