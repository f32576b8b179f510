#include "app/appwiring.h"
#include "app/connectsequence.h"
#include "app/mainpages.h"
#include "app/mainwindow.h"
#include "app/splashwindow.h"
#include "app/tolvaneapplication.h"
#include "connection/freetdsconfig.h"
#include "settings/logerror.h"
#include "views/database/databasepages.h"
#include "views/database/databasetoolbar.h"

#include <QComboBox>
#include <QCommandLineParser>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

// Brings the named page (of any level) to the front.
void showPage(MainWindow& main, const QString& page)
{
    if (const std::optional<PageId> id = PageIds::fromObjectName(page))
        main.pages()->showPage(*id);
}

// Shows the named page (of any level) and saves a picture of the window after a
// while, then quits: how we look at pages without a person at the screen.
void scheduleScreenshot(MainWindow& main, const QString& file, const QString& page, int delayMs)
{
    // The page comes to the front once start-up has picked the first pages, so the
    // samples taken during the delay land on it.
    QTimer::singleShot(std::min(delayMs / 2, 1000), &main, [&main, page] { showPage(main, page); });
    QTimer::singleShot(delayMs, &main, [&main, file] {
        main.grab().save(file);
        main.setConfirm([](const QString&, const QString&, QMessageBox::Icon) { return QMessageBox::Yes; });
        QApplication::quit();
    });
}

// The "Execute Query" of the named page: its own toolbar's, or that of the page that
// holds it ("Database Usage" above its analysis pages).
QToolButton* executeButton(MainWindow& main, const QString& page)
{
    for (std::optional<PageId> id = PageIds::fromObjectName(page); id; id = PageIds::parent(*id))
        for (QToolButton* button : main.pages()->page(*id)->findChildren<QToolButton*>())
            if (button->text() == QLatin1String("Execute Query"))
                return button;
    return nullptr;
}

// True when the command line asks for --help or --version.
bool asksOnlyForText(QCommandLineParser& parser, int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    parser.parse(args);
    return parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("version"));
}

} // namespace

int main(int argc, char** argv)
{
    // The name alone: a display name would be appended to every window's caption.
    QApplication::setApplicationName(QStringLiteral("Tolvane"));
    // TOLVANE_VERSION and TOLVANE_APP_ID come from packaging/CMakeLists.txt.
    QApplication::setApplicationVersion(QStringLiteral(TOLVANE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(TOLVANE_APP_ID));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tolvane, a monitor for Microsoft SQL Server"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save a picture of the window to <file> and quit."),
                                        QStringLiteral("file"));
    const QCommandLineOption page(QStringLiteral("page"),
                                  QStringLiteral("The page to show for --screenshot."),
                                  QStringLiteral("name"), QStringLiteral("tbGlance"));
    const QCommandLineOption delay(QStringLiteral("delay"),
                                   QStringLiteral("Milliseconds before --screenshot."), QStringLiteral("ms"),
                                   QStringLiteral("3000"));
    const QCommandLineOption execute(
        QStringLiteral("execute"),
        QStringLiteral("Once connected, show the --page and press its \"Execute Query\"."));
    const QCommandLineOption demo(
        QStringLiteral("demo"),
        QStringLiteral("Monitor a simulated SQL Server instance started in-process."));
    const QCommandLineOption size(
        QStringLiteral("size"), QStringLiteral("The window's size, such as 800x600, instead of the default."),
        QStringLiteral("WxH"));
    const QCommandLineOption database(
        QStringLiteral("database"),
        QStringLiteral("Once connected, the database \"Database Usage\" analyses (with --execute)."),
        QStringLiteral("name"));
    parser.addOptions({demo, screenshot, page, delay, size, execute, database});

    // These two print and quit; a core application answers them without a display.
    if (asksOnlyForText(parser, argc, argv)) {
        QCoreApplication core(argc, argv);
        if (parser.isSet(QStringLiteral("version")))
            parser.showVersion();
        parser.showHelp();
    }

    // Before any thread: it sets FREETDSCONF for the FreeTDS driver.
    FreeTdsConfig::install();
    TolvaneApplication app(argc, argv);
    parser.process(app);

    AppWiring wiring;
    MainWindow& mainWindow = *wiring.mainWindow();
    if (parser.isSet(demo)) {
        try {
            wiring.useDemoServer();
        } catch (const std::exception& e) {
            logError(QString::fromLocal8Bit(e.what()));
        }
    }

    if (parser.isSet(size)) {
        const QStringList wh = parser.value(size).split(QLatin1Char('x'));
        if (wh.size() == 2 && wh[0].toInt() > 0 && wh[1].toInt() > 0)
            mainWindow.resize(wh[0].toInt(), wh[1].toInt());
    }
    if (parser.isSet(execute))
        QObject::connect(wiring.connectSequence(), &ConnectSequence::connected, &mainWindow,
                         [&mainWindow, &wiring, name = parser.value(page), db = parser.value(database)] {
                             if (!db.isEmpty())
                                 wiring.databasePages()->toolbar()->databaseBox()->setEditText(db);
                             showPage(mainWindow, name);
                             if (QToolButton* button = executeButton(mainWindow, name))
                                 button->click();
                         });
    if (parser.isSet(screenshot))
        scheduleScreenshot(mainWindow, parser.value(screenshot), parser.value(page),
                           parser.value(delay).toInt());
    else
        mainWindow.showSplashForAWhile();
    mainWindow.show();
    return app.exec();
}
