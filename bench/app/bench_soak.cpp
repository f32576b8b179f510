// A long run of the demo at a 1-second refresh interval: the program itself, started as a
// user would start it (offscreen), watched from outside. Every minute it prints the
// program's resident memory, the CPU time it used in that minute and the lines its log
// gained. Once the in-memory table is full (after the display duration), memory should
// stay flat.
//
//   bench_soak [--minutes N] [--duration MINUTES]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace {

long rssKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// User plus system CPU seconds so far.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold blanks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) / ticks;
}

int logLines(const QString& path)
{
    QFile log(path);
    return log.open(QIODevice::ReadOnly) ? int(log.readAll().count('\n')) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption minutesOption(QStringLiteral("minutes"), QStringLiteral("How long to run."),
                                           QStringLiteral("N"), QStringLiteral("15"));
    const QCommandLineOption durationOption(QStringLiteral("duration"),
                                            QStringLiteral("Display duration in minutes (the table is full after it)."),
                                            QStringLiteral("M"), QStringLiteral("5"));
    parser.addOptions({minutesOption, durationOption});
    parser.addHelpOption();
    parser.process(app);
    const int minutes = parser.value(minutesOption).toInt();
    const int duration = parser.value(durationOption).toInt();

    QTemporaryDir home;
    QFile ini(QDir(home.path()).filePath(QStringLiteral("Tolvane.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write(QStringLiteral("[SQL Activity Settings]\r\nnRefreshInterval.Text=1\r\nnDuration.Text=%1\r\n")
                  .arg(duration)
                  .toLatin1());
    ini.close();

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOLVANE_HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(TOLVANE_PROGRAM), {QStringLiteral("--demo")});
    if (!program.waitForStarted())
        return 1;
    const qint64 pid = program.processId();
    const QString logPath = QDir(home.path()).filePath(QStringLiteral("Tolvane.log"));

    std::printf("soak: tolvane --demo, refresh 1 s, display duration %d min, %d min\n", duration, minutes);
    std::printf("%6s %10s %12s %10s\n", "minute", "RSS (MB)", "CPU s/min", "log lines");
    std::fflush(stdout);
    double cpuBefore = cpuSeconds(pid);
    int linesBefore = 0;
    long fullRss = -1;
    long lowest = 0;
    long highest = 0;
    for (int minute = 1; minute <= minutes; ++minute) {
        QThread::sleep(60);
        if (program.state() != QProcess::Running) {
            std::printf("the program ended early (exit code %d)\n", program.exitCode());
            return 1;
        }
        const long rss = rssKb(pid);
        const double cpu = cpuSeconds(pid);
        // A process that ended but was not reaped yet has no memory figure.
        if (rss < 0 || cpu < 0) {
            std::printf("the program ended after %d minutes\n", minute - 1);
            return 1;
        }
        const int lines = logLines(logPath);
        std::printf("%6d %10.1f %12.2f %10d\n", minute, rss / 1024.0, cpu - cpuBefore, lines - linesBefore);
        std::fflush(stdout);
        cpuBefore = cpu;
        linesBefore = lines;
        // The table is full one minute after the display duration.
        if (minute > duration) {
            if (fullRss < 0)
                fullRss = lowest = highest = rss;
            lowest = std::min(lowest, rss);
            highest = std::max(highest, rss);
        }
    }
    if (fullRss >= 0)
        std::printf("RSS once the table was full: %.1f to %.1f MB (spread %.1f MB)\n", lowest / 1024.0,
                    highest / 1024.0, (highest - lowest) / 1024.0);
    program.terminate();
    if (!program.waitForFinished(5000))
        program.kill();
    return 0;
}
