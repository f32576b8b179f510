/*
 * Turns INI text into bounded whole numbers and maps two settings structs onto their INI keys.
 * spinValueFromText does the parsing for ActivitySettings::load and for other readers.
 * ConnectionSetting reads and writes its three strings as they are, and applyDefaults fills in
 * empty times.
 */
#include "settings/programsettings.h"

#include "settings/inifile.h"

#include <algorithm>

int spinValueFromText(const QString& text, int minimum, int maximum, int current)
{
    bool ok = false;
    // The 64-bit parse lets a number too big for int still clamp: "99999" in 1..720 gives 720, and
    // " 7 " gives 7. "abc" or an empty text keeps current.
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return current;
    return int(std::clamp<qlonglong>(value, minimum, maximum));
}

void ActivitySettings::load(const IniFile& ini)
{
    using namespace SettingKeys;
    // hasKey keeps an absent key from being treated as bad text. Either way the current value
    // stays.
    if (ini.hasKey(ActivitySection, RefreshKey))
        refreshInterval = spinValueFromText(ini.readString(ActivitySection, RefreshKey), RefreshMin,
                                            RefreshMax, refreshInterval);
    if (ini.hasKey(ActivitySection, DurationKey))
        duration = spinValueFromText(ini.readString(ActivitySection, DurationKey), DurationMin, DurationMax,
                                     duration);
}

void ActivitySettings::save(IniFile& ini) const
{
    using namespace SettingKeys;
    ini.writeString(ActivitySection, RefreshKey, QString::number(refreshInterval));
    ini.writeString(ActivitySection, DurationKey, QString::number(duration));
}

ConnectionSetting ConnectionSetting::read(const IniFile& ini)
{
    using namespace SettingKeys;
    ConnectionSetting s;
    s.connectionFile = ini.readString(ConnectionSection, ConnectionFileKey);
    s.startTime = ini.readString(ConnectionSection, StartTimeKey);
    s.endTime = ini.readString(ConnectionSection, EndTimeKey);
    return s;
}

void ConnectionSetting::applyDefaults()
{
    if (startTime.isEmpty())
        startTime = DefaultStart;
    if (endTime.isEmpty())
        endTime = DefaultEnd;
}

void ConnectionSetting::write(IniFile& ini) const
{
    using namespace SettingKeys;
    ini.writeString(ConnectionSection, ConnectionFileKey, connectionFile);
    // End time is written before start time, which gives a file without the section its key order.
    ini.writeString(ConnectionSection, EndTimeKey, endTime);
    ini.writeString(ConnectionSection, StartTimeKey, startTime);
}
