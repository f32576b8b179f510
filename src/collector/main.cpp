/*
 * Runs the headless collector. It parses the command line and answers help, version and bad
 * arguments at once; otherwise it starts a Collector and runs Qt's event loop until a stop signal
 * arrives. Every log line, whether written here or through the log sink, goes to stderr as exactly
 * one line. On a stop signal the handler stops the collector first, then reports its sample count
 * and latency quantiles, then quits the loop.
 */
#include "collector/collector.h"
#include "collector/collectorconfig.h"
#include "collector/stopsignals.h"
#include "settings/logerror.h"

#include <QCoreApplication>
#include <QSqlDatabase>

#include <cstdio>

// tolvane-collector: samples SQL Server instances around the clock into the history,
// without a window. Logs one line per incident to stderr, which journald keeps.
namespace {

void writeLine(const QString& text)
{
    // Folds line breaks into " / " so that one message stays one log line; CRLF is replaced first
    // so that it does not become two separators.
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" / "))
        .replace(QLatin1Char('\n'), QLatin1String(" / "));
    const QByteArray bytes = (line + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tolvane-collector"));
    setLogSink([](const QString& message, bool error) {
        writeLine((error ? QStringLiteral("error: ") : QStringLiteral("info: ")) + message);
    });

    const CollectorCommand command = parseCollectorCommand(app.arguments().mid(1));
    switch (command.action) {
    case CollectorCommand::Action::Help:
        std::fputs(command.text.toLocal8Bit().constData(), stdout);
        return 0;
    case CollectorCommand::Action::Version:
        std::printf("tolvane-collector %s\n", TOLVANE_VERSION);
        return 0;
    case CollectorCommand::Action::Fail:
        writeLine(QStringLiteral("tolvane-collector: %1 (see --help)").arg(command.text));
        // Exit code 2 marks a usage error, distinct from the 1 returned when signals or the
        // collector cannot be set up.
        return 2;
    case CollectorCommand::Action::Run:
        break;
    }

    // Qt's SQL drivers are loaded once, here, before the writer's thread needs one.
    QSqlDatabase::drivers();
    StopSignals stopSignals;
    if (!stopSignals.isReady()) {
        writeLine(QStringLiteral("tolvane-collector: cannot catch SIGTERM"));
        return 1;
    }
    Collector collector(command.config);
    // The statistics are read after stop(), so they count every sample written before stopping.
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &app, [&collector, &app](int number) {
        logInfo(QStringLiteral("stopping on signal %1").arg(number));
        collector.stop();
        logInfo(QStringLiteral(
                    "stopped; %1 samples written to the history; latency per sample p50 %2 ms, p99 %3 ms")
                    .arg(collector.samplesAppended())
                    .arg(collector.latencyQuantileMs(0.5))
                    .arg(collector.latencyQuantileMs(0.99)));
        app.quit();
    });
    if (const QString error = collector.start(); !error.isEmpty()) {
        writeLine(QStringLiteral("tolvane-collector: %1").arg(error));
        return 1;
    }
    return app.exec();
}
