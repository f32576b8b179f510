// Pictures of the session pages' row menu and the question asked before a kill, over a
// simulated server held inside a blocking episode, for looking at them without a person
// at the screen:
//
//   xvfb-run -a -s '-screen 0 1216x784x24' session_pages_preview [folder]
//   (default /tmp; writes blocking-tree.png, kill-menu.png, kill-question.png and
//    all-sessions-filter.png)

#include "app/activitycontroller.h"
#include "app/appwiring.h"
#include "app/connectsequence.h"
#include "app/mainpages.h"
#include "app/mainwindow.h"
#include "app/sessionkiller.h"
#include "app/startupsequence.h"
#include "connection/freetdsconfig.h"
#include "previewwindow.h"
#include "simmodel/workloadmodel.h"
#include "simserver/simserver.h"
#include "simstartup.h"
#include "views/bandedgrid.h"
#include "views/sessions/allsessionspage.h"
#include "views/sessions/blockingpage.h"
#include "views/sessions/sessionkillmenu.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

using PreviewWindow::grabScreen;
using PreviewWindow::settle;

} // namespace

int main(int argc, char** argv)
{
    FreeTdsConfig::install();
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp");
    QTemporaryDir home;
    qputenv("TOLVANE_HOME", home.path().toLocal8Bit());

    const PreviewWindow::BlockingEpisode episode = PreviewWindow::modelInBlockingEpisode(2);
    const auto& model = episode.model;
    SimServer server;
    server.setResponder(model);
    if (!server.start() || !pointStartupAtSimulator(home.path(), server.port()))
        return 1;

    AppWiring wiring;
    MainWindow& window = *wiring.mainWindow();
    window.resize(1216, 784);
    window.move(0, 0);
    window.show();
    wiring.startup()->run();
    settle(15000, [&] { return !wiring.connectSequence()->isRunning(); });

    MainPages* pages = window.pages();
    pages->showPage(PageId::Blocking);
    BlockingPage* blocking = wiring.blockingPage();
    wiring.activity()->runBlocking();
    settle(5000, [&] { return !blocking->rows().rows.isEmpty(); });

    settle(500);
    bool ok = grabScreen(QDir(folder).filePath(QStringLiteral("blocking-tree.png")));

    // The row menu over the head's row.
    QTableView* view = blocking->grid()->view();
    view->setCurrentIndex(view->model()->index(0, 0));
    QMenu* menu = blocking->grid()->createRowMenu();
    const QRect cell = view->visualRect(view->model()->index(0, 6));
    menu->popup(view->viewport()->mapToGlobal(cell.center()));
    settle(700);
    ok = grabScreen(QDir(folder).filePath(QStringLiteral("kill-menu.png"))) && ok;
    menu->close();
    delete menu;

    // The question, as the user gets it, answered No.
    wiring.sessionKiller()->setPrompts(
        [&](const KillStatement::Candidate& c) {
            QMessageBox* box = SessionKillMenu::createQuestion(&window, c);
            box->show();
            settle(700);
            ok = grabScreen(QDir(folder).filePath(QStringLiteral("kill-question.png"))) && ok;
            delete box;
            return false;
        },
        [](const QString& text) { std::printf("told: %s\n", qPrintable(text)); });
    const QList<int>& chain = episode.chain;
    wiring.sessionKiller()->kill(chain.last());
    settle(5000, [&] { return !wiring.sessionKiller()->isRunning(); });

    // All Sessions, user sessions only, filtered on a word, two rows selected.
    pages->showPage(PageId::AllSessions);
    AllSessionsPage* all = wiring.allSessionsPage();
    wiring.activity()->runAllSessions();
    settle(5000, [&] { return !all->rows().rows.isEmpty(); });
    all->hideSystemBox()->setChecked(true);
    all->grid()->filterBox()->setText(QStringLiteral("sales"));
    all->grid()->view()->selectRow(0);
    settle(700);
    ok = grabScreen(QDir(folder).filePath(QStringLiteral("all-sessions-filter.png"))) && ok;
    return ok ? 0 : 1;
}
