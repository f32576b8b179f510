// The release the activity model describes: its version number and the banner that
// @@VERSION returns.
#include "simmodel/activitymodel.h"

#include <QHash>

void ActivityModel::setMajorVersion(int major)
{
    m_major = major;
}

int ActivityModel::majorVersion() const
{
    return m_major;
}

QString ActivityModel::productVersion() const
{
    const int major = m_major;
    if (major == 9)
        return QStringLiteral("9.00.5000.00");
    if (major == 16)
        return QStringLiteral("16.0.4115.5");
    return QStringLiteral("%1.0.1000.6").arg(major);
}

QString ActivityModel::versionBanner() const
{
    static const QHash<int, QString> years{{9, "2005"},  {10, "2008"}, {11, "2012"}, {12, "2014"},
                                           {13, "2016"}, {14, "2017"}, {15, "2019"}, {16, "2022"}};
    // Four lines, as the server writes it: release and build, build date, copyright, and
    // the edition with the platform.
    return QStringLiteral("Microsoft SQL Server %1 - %2 (X64)\n"
                          "\tSIMULATED instance for trying Tolvane: no real server behind it\n"
                          "\tTolvane simulator on loopback (TDS 7.4)\n"
                          "\t%3 on the Tolvane simulator")
        .arg(years.value(m_major, QStringLiteral("vNext")), productVersion(),
             m_major <= 9 ? QStringLiteral("Standard Edition (64-bit)")
                          : QStringLiteral("Developer Edition (64-bit)"));
}
