// Pictures of the session detail pane and the deadlock history over a simulated server held
// inside a blocking episode, for looking at them without a person at the screen:
//
//   xvfb-run -a -s '-screen 0 1216x784x24' session_detail_preview [folder]
//   (default /tmp; writes session-detail-all.png, session-detail-active.png,
//    session-detail-blocking.png and deadlocks.png)
#include "app/activitycontroller.h"
#include "app/appwiring.h"
#include "app/connectsequence.h"
#include "app/deadlockcontroller.h"
#include "app/mainpages.h"
#include "app/mainwindow.h"
#include "app/startupsequence.h"
#include "connection/freetdsconfig.h"
#include "previewwindow.h"
#include "simmodel/workloadmodel.h"
#include "simserver/simserver.h"
#include "simstartup.h"
#include "views/bandedgrid.h"
#include "views/sessions/activesessionspage.h"
#include "views/sessions/allsessionspage.h"
#include "views/sessions/blockingpage.h"
#include "views/sessions/deadlockpage.h"
#include "views/sessions/sessiondetailpane.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

using PreviewWindow::grabScreen;
using PreviewWindow::settle;

// Focuses the row of the grid whose field holds the session.
void focusSession(BandedGrid* grid, const GridRows& rows, const char* field, int id)
{
    QTableView* view = grid->view();
    const int column = fieldIndex(rows.fields, QString::fromLatin1(field));
    for (int r = 0; r < view->model()->rowCount(); ++r) {
        const int row = grid->sourceRow(view->model()->index(r, 0));
        if (row >= 0 && rows.rows[row].value(column).toInt() == id) {
            view->setCurrentIndex(view->model()->index(r, 0));
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    FreeTdsConfig::install();
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp");
    QTemporaryDir home;
    qputenv("TOLVANE_HOME", home.path().toLocal8Bit());

    const PreviewWindow::BlockingEpisode episode = PreviewWindow::modelInBlockingEpisode(3);
    const auto& model = episode.model;
    const QList<int>& chain = episode.chain;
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
    settle(1000);
    MainPages* pages = window.pages();

    // All Sessions, the head of the chain in focus.
    pages->showPage(PageId::AllSessions);
    AllSessionsPage* all = wiring.allSessionsPage();
    wiring.activity()->runAllSessions();
    settle(5000, [&] { return !all->rows().rows.isEmpty(); });
    focusSession(all->grid(), all->rows(), "SessionID", chain.last());
    settle(5000, [&] { return all->detailPane()->hasDetail(); });
    settle(500);
    bool ok = grabScreen(QDir(folder).filePath(QStringLiteral("session-detail-all.png")));

    // Active Sessions, its detail tab, a blocked session with its locks in front.
    pages->showPage(PageId::ActiveSessions);
    ActiveSessionsPage* active = wiring.activeSessionsPage();
    wiring.activity()->runActiveSessions();
    settle(5000, [&] { return !active->rows().rows.isEmpty(); });
    active->findChild<QTabWidget*>(QStringLiteral("SessionTextTabs"))->setCurrentWidget(active->detailPane());
    focusSession(active->grid(), active->rows(), "SessionID", chain.first());
    settle(5000, [&] {
        return active->detailPane()->hasDetail() && active->detailPane()->session() == chain.first();
    });
    active->detailPane()->findChild<QTabWidget*>(QStringLiteral("SessionDetailTabs"))->setCurrentIndex(3);
    settle(500);
    ok = grabScreen(QDir(folder).filePath(QStringLiteral("session-detail-active.png"))) && ok;

    // SQL Blocking, the blocking side of the first row.
    pages->showPage(PageId::Blocking);
    BlockingPage* blocking = wiring.blockingPage();
    blocking->findChild<QObject*>("chkBlockSave")->setProperty("checked", false);
    wiring.activity()->runBlocking();
    settle(5000, [&] { return !blocking->rows().rows.isEmpty(); });
    QTableView* view = blocking->grid()->view();
    view->setCurrentIndex(view->model()->index(0, 5));
    settle(5000, [&] { return blocking->detailPane()->hasDetail(); });
    settle(500);
    ok = grabScreen(QDir(folder).filePath(QStringLiteral("session-detail-blocking.png"))) && ok;

    // Deadlocks, the newest selected.
    pages->showPage(PageId::Deadlocks);
    wiring.deadlocks()->run();
    settle(5000, [&] { return !wiring.deadlocks()->isRunning(); });
    settle(500);
    ok = grabScreen(QDir(folder).filePath(QStringLiteral("deadlocks.png"))) && ok;
    return ok ? 0 : 1;
}
