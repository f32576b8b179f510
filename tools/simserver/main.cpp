/*
 * Starts the simulated server on the loopback address, configured from the command line. Without
 * --model only @@VERSION requests get an answer, through a scripted text rule; with --model it
 * serves the workload model for the chosen release, requires one login, applies start-up faults by
 * passing the console's own command lines to FaultConsole::apply, then reads further commands from
 * standard input while the event loop keeps answering clients. An invalid option ends the program
 * with exit code 2 before it listens; failing to listen ends it with 1.
 */
#include "simmodel/modelserver.h"
#include "simserver/faultconsole.h"
#include "simserver/simserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>
#include <QUuid>

#include <cstdio>
#include <unistd.h>

// tolvane-simserver: a simulated SQL Server on 127.0.0.1 for trying clients by hand.
// Plain, it answers "SELECT @@VERSION" with a version banner and every other request
// with an empty success. With --model it serves the demo's workload model, so the
// program can watch it like a real server and a person or a test can stop, slow or
// break it from outside: by options at start, or by commands on standard input.
namespace {

// Each line is flushed with endl, so a test reading the process output sees every answer as soon
// as it is printed.
void printLine(const QString& text)
{
    QTextStream out(stdout);
    out << text << Qt::endl;
}

// Reads commands from standard input as they come; the server keeps answering meanwhile.
void listenToStandardInput(SimServer& server, QCoreApplication& app)
{
    // The notifier is a child of the application, so it lives for the whole run; each activation
    // reads one line of at most 1023 characters.
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&server, &app, notifier] {
        char buffer[1024];
        if (!std::fgets(buffer, sizeof buffer, stdin)) {
            // End of input: the server goes on until it is stopped.
            notifier->setEnabled(false);
            return;
        }
        const QString line = QString::fromLocal8Bit(buffer).trimmed();
        // quit is handled here rather than by the console because stopping needs the application;
        // any other line, an empty one included, gets the console's answer printed.
        if (line == u"quit") {
            app.quit();
            return;
        }
        printLine(FaultConsole::apply(server, line));
    });
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tolvane-simserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated SQL Server (TDS 7.2-7.4) on 127.0.0.1.\n"
                       "With --model, commands on standard input switch faults while clients are connected:\n"
                       "  hold N, slow MS, drop, refuse on|off, fail K [NUMBER[,CLASS] [TEXT]],\n"
                       "  fail-after K SETS [NUMBER[,CLASS] [TEXT]], restart [SECONDS], status, quit"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("TCP port (default 1433; 0 picks a free one)."),
                                        QStringLiteral("N"), QStringLiteral("1433"));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"),
                                           QStringLiteral("Log requests that nothing answered."));
    const QCommandLineOption modelOption(
        QStringLiteral("model"),
        QStringLiteral("Serve the demo's workload model (instance SIMULATED\\TOLVANE)."));
    const QCommandLineOption userOption(
        QStringLiteral("user"), QStringLiteral("The one login that may enter (default tolvane_demo)."),
        QStringLiteral("name"), QStringLiteral("tolvane_demo"));
    const QCommandLineOption passwordOption(
        QStringLiteral("password"),
        QStringLiteral("Its password (default: one made up and printed at start)."), QStringLiteral("text"));
    const QCommandLineOption holdOption(QStringLiteral("hold"),
                                        QStringLiteral("Hold every answer N seconds."), QStringLiteral("N"));
    const QCommandLineOption slowOption(QStringLiteral("slow"),
                                        QStringLiteral("Slow every answer by MS milliseconds."),
                                        QStringLiteral("MS"));
    const QCommandLineOption refuseOption(QStringLiteral("refuse-logins"),
                                          QStringLiteral("Refuse every login."));
    const QCommandLineOption failOption(
        QStringLiteral("fail"),
        QStringLiteral("Fail the next K batches (with --fail-number and --fail-text)."), QStringLiteral("K"));
    const QCommandLineOption failNumberOption(
        QStringLiteral("fail-number"), QStringLiteral("Server error number of --fail."), QStringLiteral("N"));
    const QCommandLineOption failTextOption(
        QStringLiteral("fail-text"), QStringLiteral("Server error text of --fail."), QStringLiteral("text"));
    const QCommandLineOption releaseOption(
        QStringLiteral("version"),
        QStringLiteral("The SQL Server release the model describes: 2005, 2008, 2012, 2014, 2016, 2017, 2019 "
                       "or 2022 (default). Its TDS version and version number follow."),
        QStringLiteral("year"), QStringLiteral("2022"));
    const QCommandLineOption encryptionOption(
        QStringLiteral("encryption"),
        QStringLiteral("TLS in PRELOGIN: offer (as SQL Server, the default), none, or require."),
        QStringLiteral("mode"), QStringLiteral("offer"));
    const QCommandLineOption certificateOption(
        QStringLiteral("certificate"),
        QStringLiteral(
            "Write the server's self-signed certificate (PEM) to this file, for clients to trust."),
        QStringLiteral("file"));
    parser.addOptions({portOption, verboseOption, modelOption, userOption, passwordOption, holdOption,
                       slowOption, refuseOption, failOption, failNumberOption, failTextOption,
                       releaseOption, encryptionOption, certificateOption});
    parser.process(app);

    bool portOk = false;
    // The port is parsed unsigned and checked against 65535 before it is narrowed to quint16 at
    // start; 0 passes and lets the system pick a port, which server.port() reports.
    const uint port = parser.value(portOption).toUInt(&portOk);
    QTextStream err(stderr);
    if (!portOk || port > 65535) {
        err << "tolvane-simserver: invalid port " << parser.value(portOption) << Qt::endl;
        return 2;
    }

    SimServer server;
    server.setVerbose(parser.isSet(verboseOption));
    const QString encryption = parser.value(encryptionOption);
    // Any value other than none, require or offer is rejected; offer keeps the server's default,
    // so it needs no call.
    if (encryption == u"none")
        server.setEncryption(SimEncryption::NotSupported);
    else if (encryption == u"require")
        server.setEncryption(SimEncryption::Required);
    else if (encryption != u"offer")
        return err << "tolvane-simserver: --encryption takes offer, none or require" << Qt::endl, 2;
    // The certificate is written before the server listens, so a client can be told to trust it
    // before connecting; a failed open or write ends the program.
    if (parser.isSet(certificateOption)) {
        QFile file(parser.value(certificateOption));
        if (!file.open(QIODevice::WriteOnly) || file.write(SimServer::certificatePem()) < 0) {
            err << "tolvane-simserver: cannot write " << file.fileName() << ": " << file.errorString()
                << Qt::endl;
            return 2;
        }
    }
    const bool model = parser.isSet(modelOption);
    QString password;
    if (model) {
        const std::optional<ModelRelease> release = modelRelease(parser.value(releaseOption));
        if (!release) {
            err << "tolvane-simserver: unknown release " << parser.value(releaseOption) << Qt::endl;
            return 2;
        }
        serveWorkloadModel(server, *release);
        // Without --password a random UUID becomes the password, printed once the server listens.
        password = parser.isSet(passwordOption) ? parser.value(passwordOption)
                                                : QUuid::createUuid().toString(QUuid::WithoutBraces);
        server.requireLogin(parser.value(userOption), password);
        // Options are the console's commands, given at start.
        const QList<std::pair<QCommandLineOption, QString>> startFaults{
            {holdOption, QStringLiteral("hold %1")}, {slowOption, QStringLiteral("slow %1")}};
        // hold and slow are turned into console commands so their values get the same checks; an
        // error line from apply aborts the start.
        for (const auto& [option, command] : startFaults)
            if (parser.isSet(option))
                if (const QString r = FaultConsole::apply(server, command.arg(parser.value(option)));
                    r.startsWith(u"error"))
                    return err << "tolvane-simserver: " << r << Qt::endl, 2;
        // refuse on always parses, so its answer is not checked.
        if (parser.isSet(refuseOption))
            FaultConsole::apply(server, QStringLiteral("refuse on"));
        // The fail options become one fail command, and a text without a number gets 50000 so the
        // text lands in the text position: --fail 2 --fail-text Boom becomes "fail 2 50000 Boom".
        // --fail-number and --fail-text without --fail are ignored.
        if (parser.isSet(failOption)) {
            QString command = QStringLiteral("fail ") + parser.value(failOption);
            if (parser.isSet(failNumberOption) || parser.isSet(failTextOption))
                command += u' ' + (parser.isSet(failNumberOption) ? parser.value(failNumberOption)
                                                                  : QStringLiteral("50000"));
            if (parser.isSet(failTextOption))
                command += u' ' + parser.value(failTextOption);
            if (const QString r = FaultConsole::apply(server, command); r.startsWith(u"error"))
                return err << "tolvane-simserver: " << r << Qt::endl, 2;
        }
    } else {
        // Only requests whose text contains @@VERSION in any case get the banner; every other
        // request falls through to the server's empty success.
        server.script().onText(
            [](const QString& text) { return text.contains(u"@@VERSION", Qt::CaseInsensitive); },
            SimResponse::result({{SimColumn::nVarChar(QStringLiteral("Server"), 300)},
                                 {{QStringLiteral("Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 "
                                                  "(X64) (simulated by Tolvane)")}}}));
    }
    // The port was checked above, so narrowing it to 16 bits keeps its value.
    if (!server.start(quint16(port))) {
        err << "tolvane-simserver: cannot listen on 127.0.0.1:" << port << ": " << server.errorString()
            << Qt::endl;
        return 1;
    }
    printLine(QStringLiteral("tolvane-simserver listening on 127.0.0.1:%1").arg(server.port()));
    // Login, password and faults are printed only for the model, the only mode that requires a
    // login and reads console commands.
    if (model) {
        printLine(QStringLiteral("login %1 password %2").arg(parser.value(userOption), password));
        printLine(FaultConsole::status(server));
        listenToStandardInput(server, app);
    }
    return app.exec();
}
