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
    const QString wanted = name.startsWith(u'@') ? name : u'@' + name;
    for (const SimParameter& p : parameters) {
        if (p.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return p.value;
    }
    return {};
}
