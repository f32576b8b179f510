#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What the collector runs with: from an INI file (--config), then the command line,
// which wins where both say something.
//
//   [Collector]
//   Interval=5
//   History=/var/lib/tolvane-collector/Tolvane.db
//   MetricsListen=127.0.0.1:9464
//
//   [Instances]
//   sales=/etc/tolvane/sales.txt
//   stock=/etc/tolvane/stock.txt
//
// Each instance is a connection profile as the window saves it; a relative path is read
// from the configuration file's folder. The name on the left names it in the log.
struct CollectorConfig {
    struct Instance {
        QString name;
        QString profilePath;
    };

    QList<Instance> instances;
    int intervalSeconds = 5;
    QString history;       // a file path, or postgresql://user@host:port/database
    QString metricsListen; // empty: no metrics server

    static constexpr int MinimumInterval = 1;
    static constexpr int MaximumInterval = 3600;
};

// What the command line asks for: a configuration to run, or help or the version to
// print, or the error that stops the program (exit code 2).
struct CollectorCommand {
    enum class Action { Run, Help, Version, Fail };
    Action action = Action::Run;
    CollectorConfig config;
    QString text; // the help text or the error
};

// Reads arguments (without the program's name) and the configuration file they name.
// Every problem is a clear one-line error: an unknown option, a missing value, an
// unreadable or malformed file, an interval that is not a whole number of seconds in
// range, no instance or no history.
CollectorCommand parseCollectorCommand(const QStringList& arguments);
