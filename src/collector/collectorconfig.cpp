/*
 * Builds a CollectorConfig from command-line arguments: an optional INI file is read first, then
 * command-line options override its values, then the merged result is checked for instances, a
 * history, readable profiles and unique names. Every problem becomes a one-line error in a Fail
 * command instead of an exception; help and version requests return before any checking.
 */
#include "collector/collectorconfig.h"

#include "settings/inifile.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace {

const QString Section = QStringLiteral("Collector");
const QString InstancesSection = QStringLiteral("Instances");

// Accepts a trimmed whole number from MinimumInterval to MaximumInterval, so ' 10 ' gives 10 while
// '0', '3601' or '5.5' fail; on failure seconds stays untouched and the error quotes the text as
// given, prefixed with origin (a file path or --interval).
bool readInterval(const QString& text, const QString& origin, int& seconds, QString& error)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < CollectorConfig::MinimumInterval || value > CollectorConfig::MaximumInterval) {
        error = QStringLiteral("%1: the interval must be a whole number of seconds from %2 to %3, not '%4'")
                    .arg(origin)
                    .arg(CollectorConfig::MinimumInterval)
                    .arg(CollectorConfig::MaximumInterval)
                    .arg(text);
        return false;
    }
    seconds = value;
    return true;
}

// The instance name a profile path suggests: its file name without the extension.
QString nameOf(const QString& path)
{
    const QString base = QFileInfo(path).completeBaseName();
    // A name with no base, such as the path '/etc/x/.txt', falls back to the whole path.
    return base.isEmpty() ? path : base;
}

bool readConfigFile(const QString& path, CollectorConfig& config, QString& error)
{
    const QFileInfo info(path);
    // A missing, folder or unreadable path is an error rather than an empty configuration.
    if (!info.isFile() || !info.isReadable()) {
        error = QStringLiteral("cannot read the configuration file %1").arg(path);
        return false;
    }
    IniFile ini;
    ini.setFileName(path);
    const QDir folder = info.absoluteDir();
    const QStringList known{QStringLiteral("Interval"), QStringLiteral("History"),
                            QStringLiteral("MetricsListen")};
    // Any key in [Collector] outside the three known ones, compared case-insensitively, rejects
    // the whole file, so a misspelt key is not silently ignored.
    for (const QString& key : ini.keys(Section)) {
        if (!known.contains(key, Qt::CaseInsensitive)) {
            error = QStringLiteral("%1: unknown key '%2' in [%3] (known: %4)")
                        .arg(path, key, Section, known.join(u", "));
            return false;
        }
    }
    // Interval is read only when present; otherwise the default of 5 seconds stays.
    if (ini.hasKey(Section, QStringLiteral("Interval")) &&
        !readInterval(ini.readString(Section, QStringLiteral("Interval")), path, config.intervalSeconds,
                      error))
        return false;
    config.history = ini.readString(Section, QStringLiteral("History")).trimmed();
    // A value containing '://' is a database location and is kept as given; a relative file path
    // is resolved against the configuration file's folder, not the working directory.
    if (!config.history.isEmpty() && !config.history.contains(QStringLiteral("://")))
        config.history = folder.absoluteFilePath(config.history);
    config.metricsListen = ini.readString(Section, QStringLiteral("MetricsListen")).trimmed();
    for (const QString& name : ini.keys(InstancesSection)) {
        const QString profile = ini.readString(InstancesSection, name).trimmed();
        if (profile.isEmpty()) {
            error = QStringLiteral("%1: instance '%2' names no profile file").arg(path, name);
            return false;
        }
        // absoluteFilePath leaves an absolute profile path unchanged and joins a relative one to
        // the configuration's folder; name clashes are checked after the command line is applied.
        config.instances.append({name, folder.absoluteFilePath(profile)});
    }
    return true;
}

} // namespace

CollectorCommand parseCollectorCommand(const QStringList& arguments)
{
    CollectorCommand command;
    // Marks the command failed with the error and returns a copy, so each failure path can return
    // fail(...) directly.
    auto fail = [&command](const QString& error) {
        command.action = CollectorCommand::Action::Fail;
        command.text = error;
        return command;
    };

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Samples SQL Server instances around the clock into the Tolvane history."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help."));
    const QCommandLineOption versionOption(QStringLiteral("version"), QStringLiteral("Show the version."));
    const QCommandLineOption configOption(
        QStringLiteral("config"), QStringLiteral("The configuration file (INI)."), QStringLiteral("file"));
    const QCommandLineOption profileOption(
        QStringLiteral("profile"),
        QStringLiteral("A connection profile as the window saves it; once per instance. Replaces the "
                       "configuration file's instances."),
        QStringLiteral("file"));
    const QCommandLineOption intervalOption(QStringLiteral("interval"),
                                            QStringLiteral("Seconds between samples (default 5)."),
                                            QStringLiteral("seconds"));
    const QCommandLineOption historyOption(
        QStringLiteral("history"),
        QStringLiteral("Where samples go: a Tolvane.db file, or postgresql://user@host:port/database."),
        QStringLiteral("location"));
    const QCommandLineOption metricsOption(
        QStringLiteral("metrics-listen"),
        QStringLiteral("Serve /metrics for Prometheus at address:port (loopback when no address is given)."),
        QStringLiteral("address"));
    parser.addOptions({helpOption, versionOption, configOption, profileOption, intervalOption, historyOption,
                       metricsOption});

    // QCommandLineParser treats the first element as the program name, so one is prepended to the
    // name-less arguments.
    if (!parser.parse(QStringList{QStringLiteral("tolvane-collector")} + arguments))
        return fail(parser.errorText());
    // Help and version come before any validation, so they work without a configuration file or
    // instances.
    if (parser.isSet(helpOption)) {
        command.action = CollectorCommand::Action::Help;
        command.text = parser.helpText();
        return command;
    }
    if (parser.isSet(versionOption)) {
        command.action = CollectorCommand::Action::Version;
        return command;
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    CollectorConfig& config = command.config;
    QString error;
    if (parser.isSet(configOption)) {
        const QStringList files = parser.values(configOption);
        // values() lists every occurrence, so a repeated --config is rejected rather than one file
        // silently winning.
        if (files.size() > 1)
            return fail(QStringLiteral("--config is given more than once"));
        if (!readConfigFile(files.first(), config, error))
            return fail(error);
    }
    if (parser.isSet(profileOption)) {
        // Any --profile replaces the file's instances entirely; each is named by its file name and
        // resolved against the working directory.
        config.instances.clear();
        for (const QString& path : parser.values(profileOption))
            config.instances.append({nameOf(path), QFileInfo(path).absoluteFilePath()});
    }
    // For a repeated --interval the last value wins.
    if (parser.isSet(intervalOption) &&
        !readInterval(parser.values(intervalOption).constLast(), QStringLiteral("--interval"),
                      config.intervalSeconds, error))
        return fail(error);
    // Unlike History= in the file, a --history path is left relative here.
    if (parser.isSet(historyOption))
        config.history = parser.values(historyOption).constLast().trimmed();
    if (parser.isSet(metricsOption))
        config.metricsListen = parser.values(metricsOption).constLast().trimmed();

    if (config.instances.isEmpty())
        return fail(QStringLiteral(
            "no instance to sample: give --profile FILE or an [Instances] section in --config"));
    if (config.history.isEmpty())
        return fail(QStringLiteral("no history: give --history FILE or History= in --config"));
    for (const CollectorConfig::Instance& instance : config.instances) {
        const QFileInfo profile(instance.profilePath);
        if (!profile.isFile() || !profile.isReadable())
            return fail(QStringLiteral("instance %1: cannot read the profile %2")
                            .arg(instance.name, instance.profilePath));
        for (const CollectorConfig::Instance& other : config.instances)
            if (&other != &instance && other.name == instance.name)
                return fail(QStringLiteral("two instances are named %1").arg(instance.name));
    }
    return command;
}
