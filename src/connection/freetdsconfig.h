#pragma once

#include <QString>

struct ConnectionSettings;

// FreeTDS 1.3's ODBC driver checks a server's certificate only when a freetds.conf
// section names the authorities to check it against ("ca file"); a connection string
// cannot. The program keeps a file of its own with one such section per checked server
// and names it to FreeTDS with FREETDSCONF for the whole process. For every server
// without a section there, FreeTDS goes on to the user's and the system's files as before.
namespace FreeTdsConfig {

// Makes the program's file in a private folder and points FREETDSCONF at it; the text
// of a file that FREETDSCONF named before heads the new one. Call once, before any other
// thread runs: it changes the environment. Returns the file's path, empty when it could
// not be made (checked connections then fail with a clear error).
QString install();

// The name of the section that checks the certificate for these settings. Throws
// TolvaneError when the server text is not a host name or address (with an optional
// \instance) or the authorities' file name holds characters a freetds.conf line cannot.
QString sectionName(const ConnectionSettings& settings);

// Writes that section into the program's file unless it is there already. Throws
// TolvaneError as sectionName does, and when the file is missing or cannot be written.
void writeSection(const ConnectionSettings& settings);

} // namespace FreeTdsConfig
