/*
 * Reads a test marker from a request's first line, finds request parameters by name and gives an
 * error number its class.
 */
#include "simserver/simtypes.h"

#include <QRegularExpression>

QString SimRequest::marker() const
{
    static const QRegularExpression first(QStringLiteral(R"(^\s*--\s*tolvane:\s*(\S+))"));
    const auto match = first.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

QVariant SimRequest::parameter(const QString& name) const
{
    // A name without '@' gets one, so "id" and "@ID" both find "@id"; the first match wins and a
    // missing parameter yields a null QVariant.
    const QString wanted = name.startsWith(u'@') ? name : u'@' + name;
    for (const SimParameter& p : parameters) {
        if (p.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return p.value;
    }
    return {};
}

int SimFaults::severityOf(int number)
{
    switch (number) {
    case 1205: // chosen as the deadlock victim
        return 13;
    case 4060: // cannot open the login's database
        return 11;
    case 18456: // login failed
        return 14;
    case 942: // database offline
        return 14;
    default:
        return 16;
    }
}
