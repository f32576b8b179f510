#include "simserver/faultconsole.h"

#include "simserver/simserver.h"

#include <QStringList>

namespace FaultConsole {

namespace {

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

} // namespace

QString status(const SimServer& server)
{
    const SimFaults f = server.faults();
    return QStringLiteral("hold %1 s, slow %2 ms, logins %3, failing next %4 (error %5: %6)")
        .arg(f.holdSeconds)
        .arg(f.slowMs)
        .arg(f.refuseLogins ? QStringLiteral("refused") : QStringLiteral("accepted"))
        .arg(f.failBatches)
        .arg(f.failNumber)
        .arg(f.failText);
}

QString apply(SimServer& server, const QString& line)
{
    const QStringList words = line.trimmed().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return status(server);
    const QString command = words.first().toLower();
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
    } else if (command == u"fail" && words.size() >= 2) {
        if (!readNumber(words[1], 0, f.failBatches))
            return error(QStringLiteral("fail takes a count of batches"));
        if (words.size() >= 3 && !readNumber(words[2], 1, f.failNumber))
            return error(QStringLiteral("the error number must be a positive number"));
        if (words.size() >= 4)
            f.failText = words.mid(3).join(u' ');
    } else if (command == u"status" && words.size() == 1) {
        return status(server);
    } else {
        return error(QStringLiteral("unknown command '%1' (hold N, slow MS, drop, refuse on|off, "
                                    "fail K [NUMBER [TEXT]], status)")
                         .arg(line.trimmed()));
    }
    server.setFaults(f);
    return status(server);
}

} // namespace FaultConsole
