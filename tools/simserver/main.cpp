#include "simserver/simserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

// tolvane-simserver --port N: a simulated SQL Server on 127.0.0.1 for trying clients by
// hand. It answers "SELECT @@VERSION" with a version banner and every other request
// with an empty success.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tolvane-simserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated SQL Server (TDS 7.4) on 127.0.0.1"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("TCP port (default 1433)."),
                                        QStringLiteral("N"), QStringLiteral("1433"));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"),
                                           QStringLiteral("Log requests that nothing answered."));
    parser.addOption(portOption);
    parser.addOption(verboseOption);
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    QTextStream err(stderr);
    if (!portOk || port == 0 || port > 65535) {
        err << "tolvane-simserver: invalid port " << parser.value(portOption) << Qt::endl;
        return 2;
    }

    SimServer server;
    server.setVerbose(parser.isSet(verboseOption));
    server.script().onText(
        [](const QString& text) { return text.contains(u"@@VERSION", Qt::CaseInsensitive); },
        SimResponse::result({{SimColumn::nVarChar(QStringLiteral("Server"), 300)},
                             {{QStringLiteral("Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 "
                                              "(X64) (simulated by Tolvane)")}}}));
    if (!server.start(quint16(port))) {
        err << "tolvane-simserver: cannot listen on 127.0.0.1:" << port << ": " << server.errorString()
            << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << "tolvane-simserver listening on 127.0.0.1:" << server.port() << Qt::endl;
    return app.exec();
}
