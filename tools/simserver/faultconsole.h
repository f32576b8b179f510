#pragma once

#include <QString>

class SimServer;

// One-line commands that switch a running simulated server's faults, read from its
// standard input so that a test or a person can trigger them mid-run:
//   hold N           every answer waits N seconds (0: off)
//   slow MS          every answer waits MS milliseconds more (0: off)
//   drop             closes every client connection now
//   refuse on|off    refuses logins, or lets them in again
//   fail K [NUMBER[,CLASS] [TEXT]]  the next K batches fail with server error NUMBER
//                    (of SQL Server's class for it, or CLASS) and TEXT; class 20 and
//                    more close the connection
//   fail-after K SETS [NUMBER[,CLASS] [TEXT]]  the same error comes after the first SETS
//                    result sets of each of the next K batches, and the rest follow
//   restart [S]      restarts the instance: connections drop, tempdb empties, counters
//                    start again, logins are refused for S seconds (3)
//   status           the faults in force
namespace FaultConsole {

// Applies one command; returns the line to answer with (it starts with "error: " for a
// command that was not understood, and changes nothing then).
QString apply(SimServer& server, const QString& line);

// The faults in force, as "status" prints them.
QString status(const SimServer& server);

} // namespace FaultConsole
