// The session pages' tools against the simulated instance. Ending a session: what the user
// is asked, what reaches the server, the sessions the program refuses to end, a login
// without the permission, the log line, and the chain that moves on once its head is gone.
// Finding: the filter box, the toggles for system and sleeping sessions, and Ctrl+C.
// The blocking tree, and the auto refresh of "Active Sessions".
#include "app/activitycontroller.h"
#include "app/appwiring.h"
#include "app/connectsequence.h"
#include "app/datamodule.h"
#include "app/samplingcycle.h"
#include "app/sessionkiller.h"
#include "app/startupsequence.h"
#include "simapp.h"
#include "simmodel/workloadmodel.h"
#include "simserver/scriptedresponder.h"
#include "simserver/simserver.h"
#include "views/bandedgrid.h"
#include "views/sessions/activesessionspage.h"
#include "views/sessions/allsessionspage.h"
#include "views/sessions/blockingpage.h"
#include "views/sessions/blockingtreeview.h"
#include "views/sessions/sessionkillmenu.h"
#include "workerwait.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace {

// The ids a session grid shows in a field.
QList<int> idsIn(const GridRows& rows, const char* field)
{
    // The ids come back in the grid's row order, with one entry for each row.
    QList<int> ids;
    // The column is looked up by name, so the order of the grid's fields does not matter. If a row
    // is shorter than the column, QList::value gives an empty QVariant and that id reads as 0.
    const int column = fieldIndex(rows.fields, QString::fromLatin1(field));
    for (const QVariantList& row : rows.rows)
        ids.append(row.value(column).toInt());
    return ids;
}

} // namespace

// A Qt Test class in which each private slot is one test. Qt Test calls init before each test and
// cleanup after it, so every test starts with a new simulated app, a new workload model and empty
// prompt records.
class TestSessionTools final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // A new SimApp and model are made for each test, so no kill or scripted response carries
        // over into the next test.
        m_sim = std::make_unique<SimApp>();
        m_model = std::make_shared<WorkloadModel>();
        // A moment inside a blocking episode, held there.
        QDateTime t = QDateTime::currentDateTime();
        const QDateTime until = t.addSecs(600);
        // The loop steps forward one second at a time for at most 600 seconds. It stops at the
        // first moment whose blocking chain holds two or more sessions. If there is no such
        // moment, the QVERIFY below fails the test.
        while (t < until && m_model->activity().blockingChain(t).size() < 2)
            t = t.addSecs(1);
        // In the chain, last() is the head that blocks the others and the element before it is its
        // direct waiter. Index 0 is the session that is most deeply blocked, as the blocking tree
        // test walks it.
        m_chain = m_model->activity().blockingChain(t);
        QVERIFY(m_chain.size() >= 2);
        // The lambda holds t by value, so the model reports that same instant to every query for
        // the whole test.
        m_model->setClock([t] { return t; });
        m_server = &m_sim->server();
        // The model is set as the responder before start(), so whatever start() sends is answered
        // from the frozen episode.
        m_server->setResponder(m_model);
        QVERIFY(m_sim->start());
        m_app = &m_sim->app();
        QVERIFY(m_app->dm()->analysisConnection().isOpen());
        // The tests use m_logins[0] as the monitoring connection and m_logins[1] as the analysis
        // connection, which is where KILL statements are expected.
        m_logins = m_server->logins();
        QCOMPARE(m_logins.size(), 2);
        m_asked.clear();
        m_told.clear();
        m_answer = true;
        // Both prompts are replaced, so no real dialog opens. The first records the question and
        // answers it with m_answer. The second records each message the user would be told.
        m_app->sessionKiller()->setPrompts(
            [this](const KillStatement::Candidate& c) {
                m_asked.append(c);
                return m_answer;
            },
            [this](const QString& text) { m_told.append(text); });
    }
    // m_server and m_app point into m_sim. They are valid only between init and cleanup, and the
    // next init sets them again.
    void cleanup()
    {
        m_sim.reset();
        m_model.reset();
    }

    void killFromAllSessionsAsksThenEndsTheSessionAndLogsIt()
    {
        // The head is the session at the top of the chain, so it is certain to be listed among all
        // sessions.
        const int head = m_chain.last();
        AllSessionsPage* page = m_app->allSessionsPage();
        m_app->activity()->runAllSessions();
        // Filling the page runs on a worker, so the test waits until rows arrive before it looks
        // for the head.
        QVERIFY(WorkerWait::until([page] { return !page->rows().rows.isEmpty(); }));
        QVERIFY(idsIn(page->rows(), "SessionID").contains(head));

        // Clearing the log means only the batches sent by the kill are counted below.
        m_server->clearLog();
        // The entry is matched by its exact text, including the ellipsis character. A change in
        // the menu's wording makes this return null.
        QAction* action =
            menuAction(page->grid(), "SessionID", head, QStringLiteral("Kill session %1…").arg(head));
        QVERIFY(action);
        action->trigger();
        // The kill runs asynchronously, so the checks wait until the killer has finished.
        QVERIFY(WorkerWait::until([this] { return !m_app->sessionKiller()->isRunning(); }));

        QCOMPARE(m_asked.size(), 1);
        const KillStatement::Candidate& asked = m_asked.first();
        QCOMPARE(asked.sessionId, head);
        QVERIFY(!asked.login.isEmpty() && !asked.host.isEmpty() && !asked.program.isEmpty());
        QVERIFY(!asked.status.isEmpty() && !asked.database.isEmpty());
        // No message should have been shown. If one was, its text is printed when the check fails.
        QVERIFY2(m_told.isEmpty(), qPrintable(m_told.join('\n')));

        // The statement is the number the program wrote, on the analysis connection.
        QStringList kills;
        // Every KILL batch must have come from the analysis session, m_logins[1].
        for (const SimRequest& r : m_server->batches())
            if (r.text.startsWith(QLatin1String("KILL"))) {
                kills.append(r.text);
                QCOMPARE(r.sessionId, m_logins[1].sessionId);
            }
        // Exactly one KILL is expected, formed as "KILL" plus the id. For example, head 57 gives
        // "KILL 57".
        QCOMPARE(kills, QStringList{QStringLiteral("KILL %1").arg(head)});

        const QByteArray log = m_sim->log();
        // The log must hold an INFO line naming the session, together with the host and login the
        // user was asked about.
        QVERIFY2(log.contains("[INFO]") &&
                     log.contains(QStringLiteral("Killed session %1").arg(head).toUtf8()) &&
                     log.contains(asked.host.toUtf8()) && log.contains(asked.login.toUtf8()),
                 log.constData());
        // The list is taken again, without the session.
        QVERIFY(WorkerWait::until([page, head] { return !idsIn(page->rows(), "SessionID").contains(head); }));
    }

    void killingTheHeadLetsItsWaiterMoveOn()
    {
        const int head = m_chain.last();
        // The waiter is the second-to-last element of the chain, the session the head blocks
        // directly.
        const int waiter = m_chain[m_chain.size() - 2];
        BlockingPage* page = m_app->blockingPage();
        // The box is found by its object name. A renamed widget makes findChild return null here.
        page->findChild<QObject*>("chkBlockSave")->setProperty("checked", false);
        m_app->activity()->runBlocking();
        QVERIFY(WorkerWait::until([page] { return !page->rows().rows.isEmpty(); }));
        QVERIFY(idsIn(page->rows(), "blocking_spid").contains(head));

        QAction* action = menuAction(page->grid(), "blocking_spid", head,
                                     QStringLiteral("Kill blocking session %1…").arg(head));
        QVERIFY(action);
        action->trigger();
        QVERIFY(WorkerWait::until([this] { return !m_app->sessionKiller()->isRunning(); }));
        // The page takes its rows again after the kill. The test waits until the head is no longer
        // listed as a blocker.
        QVERIFY(
            WorkerWait::until([page, head] { return !idsIn(page->rows(), "blocking_spid").contains(head); }));
        // The session it blocked directly must no longer appear as blocked.
        QVERIFY(!idsIn(page->rows(), "blocked_spid").contains(waiter));
    }

    void refusesSystemSessionsAndItsOwnConnections_data()
    {
        QTest::addColumn<int>("which"); // 0: a system session, 1 and 2: the program's connections
        QTest::addColumn<QString>("word");
        QTest::newRow("system session") << 0 << "system session";
        QTest::newRow("monitoring connection") << 1 << "Tolvane's own";
        QTest::newRow("analysis connection") << 2 << "Tolvane's own";
    }
    void refusesSystemSessionsAndItsOwnConnections()
    {
        QFETCH(int, which);
        QFETCH(QString, word);
        // Index 0 uses the fixed id 3 from the "system session" row. Indexes 1 and 2 map to
        // m_logins[0] and m_logins[1].
        const int id = which == 0 ? 3 : m_logins[which - 1].sessionId;
        m_server->clearLog();
        m_app->sessionKiller()->kill(QVariant(id));
        QVERIFY(WorkerWait::until([this] { return !m_app->sessionKiller()->isRunning(); }));
        // The refusal comes before any question: nothing is asked, exactly one message is shown,
        // and no KILL is sent.
        QVERIFY(m_asked.isEmpty());
        QCOMPARE(m_told.size(), 1);
        QVERIFY2(m_told.first().contains(word), qPrintable(m_told.first()));
        for (const SimRequest& r : m_server->batches())
            QVERIFY(!r.text.startsWith(QLatin1String("KILL")));
    }

    void answeringNoOrLackingThePermissionKillsNothing_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("mayKill");
        QTest::addColumn<QString>("told");
        // An empty "told" means no message is expected at all.
        QTest::newRow("No") << false << true << QString();
        QTest::newRow("no permission") << true << false << "ALTER ANY CONNECTION";
    }
    // In both rows the user is asked once. After "No" nothing is told. Without the permission, the
    // user answers yes and is then told about ALTER ANY CONNECTION. Either way, the model still
    // has the session and the All Sessions list still shows it.
    void answeringNoOrLackingThePermissionKillsNothing()
    {
        QFETCH(bool, answer);
        QFETCH(bool, mayKill);
        QFETCH(QString, told);
        m_answer = answer;
        // This sets whether the simulated server grants the login the right to end sessions.
        m_model->setMayKill(mayKill);
        const int head = m_chain.last();
        m_app->sessionKiller()->kill(QVariant(head));
        QVERIFY(WorkerWait::until([this] { return !m_app->sessionKiller()->isRunning(); }));
        QCOMPARE(m_asked.size(), 1);
        // The expected message count is 0 for the "No" row and 1 for the row without permission.
        QCOMPARE(m_told.size(), told.isEmpty() ? 0 : 1);
        if (!told.isEmpty())
            QVERIFY2(m_told.first().contains(told), qPrintable(m_told.first()));
        QVERIFY(!m_sim->log().contains("Killed session"));
        QVERIFY(!m_model->activity().isGone(head, QDateTime::currentDateTime()));
        m_app->activity()->runAllSessions();
        QVERIFY(WorkerWait::until([this] { return !m_app->allSessionsPage()->rows().rows.isEmpty(); }));
        QVERIFY(idsIn(m_app->allSessionsPage()->rows(), "SessionID").contains(head));
    }

    // The question box is built directly, without being shown. Enter and Esc both resolve to No.
    // With one open transaction, the text must warn that the work rolls back.
    void theQuestionDefaultsToNo()
    {
        KillStatement::Candidate c;
        c.sessionId = 61;
        c.openTransactions = 1;
        // The box has no parent, so the unique_ptr owns and deletes it.
        std::unique_ptr<QMessageBox> box(SessionKillMenu::createQuestion(nullptr, c));
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
        QCOMPARE(box->escapeButton(), box->button(QMessageBox::No));
        QVERIFY(box->text().contains(QLatin1String("rolls back")));
    }

    void allSessionsFilterAndTogglesNarrowTheList()
    {
        AllSessionsPage* page = m_app->allSessionsPage();
        m_app->activity()->runAllSessions();
        QVERIFY(WorkerWait::until([page] { return !page->rows().rows.isEmpty(); }));
        BandedGrid* grid = page->grid();
        // Each visible view row is mapped through sourceRow to its index in page->rows(), so the
        // filters are checked against the data itself.
        const auto shownRows = [grid] {
            QList<int> rows;
            for (int r = 0; r < grid->view()->model()->rowCount(); ++r)
                rows << grid->sourceRow(grid->view()->model()->index(r, 0));
            return rows;
        };
        const auto field = [page](int row, const char* name) {
            return page->rows()
                .rows[row]
                .value(fieldIndex(page->rows().fields, QString::fromLatin1(name)))
                .toString();
        };
        const qsizetype all = page->rows().rows.size();
        QCOMPARE(shownRows().size(), all);
        QVERIFY(shownRows().contains(0)); // the list starts with the system sessions

        // Hiding system sessions leaves some rows, but fewer than all. Every row left has
        // UserProcess equal to "User".
        page->hideSystemBox()->setChecked(true);
        QVERIFY(!shownRows().isEmpty() && shownRows().size() < all);
        for (int row : shownRows())
            QCOMPARE(field(row, "UserProcess"), QStringLiteral("User"));
        // A session counts as sleeping when both TaskState and Command are empty, so every row
        // still shown has at least one of them.
        page->hideSleepingBox()->setChecked(true);
        for (int row : shownRows())
            QVERIFY(!field(row, "TaskState").isEmpty() || !field(row, "Command").isEmpty());

        // The head of the chain, often asleep in its open transaction: hidden while it sleeps,
        // found again by its login once the sleepers show.
        const int head = m_chain.last();
        QString login;
        bool sleeping = false;
        // This reads the id from column 0, as idsShown does.
        for (int row = 0; row < page->rows().rows.size(); ++row)
            if (page->rows().rows[row].value(0).toInt() == head) {
                login = field(row, "Login");
                sleeping = field(row, "TaskState").isEmpty() && field(row, "Command").isEmpty();
            }
        QVERIFY(!login.isEmpty());
        // The head is visible exactly when it is not sleeping.
        QCOMPARE(idsShown(grid, page->rows()).contains(head), !sleeping);
        page->hideSleepingBox()->setChecked(false);
        // The filter is typed in upper case. Every row it leaves must have the same login when
        // compared in upper case.
        grid->filterBox()->setText(login.toUpper());
        QVERIFY(idsShown(grid, page->rows()).contains(head));
        for (int row : shownRows())
            QCOMPARE(field(row, "Login").toUpper(), login.toUpper());
        // Escape in the filter box clears its text.
        QTest::keyClick(grid->filterBox(), Qt::Key_Escape);
        QCOMPARE(grid->filterBox()->text(), QString());

        // Ctrl+C: the selected rows under their captions, tab-separated.
        grid->view()->setFocus();
        // With row 0 selected, Ctrl+C must copy two lines: a caption line starting with "Session"
        // and a tab, then one data line with the same number of tab-separated cells.
        grid->view()->selectRow(0);
        QTest::keyClick(grid->view(), Qt::Key_C, Qt::ControlModifier);
        const QStringList lines = QGuiApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith(QLatin1String("Session\t")));
        QCOMPARE(lines[1].split('\t').size(), lines[0].split('\t').size());
    }

    void blockingTreeShowsTheChainUnderItsHead()
    {
        BlockingPage* page = m_app->blockingPage();
        page->findChild<QObject*>("chkBlockSave")->setProperty("checked", false);
        m_app->activity()->runBlocking();
        QVERIFY(WorkerWait::until([page] { return !page->rows().rows.isEmpty(); }));
        const QStandardItemModel* model = page->tree()->model();
        // The tree holds exactly one top-level item, the head of the chain.
        QCOMPARE(model->rowCount(), 1);
        const QModelIndex head = model->index(0, 0);
        QCOMPARE(head.data().toString(), QString::number(m_chain.last()));
        // Column 1 holds the number of sessions below the head. For example, a chain of three
        // gives 2.
        QCOMPARE(head.siblingAtColumn(1).data().toInt(), int(m_chain.size() - 1));
        QVERIFY(!head.siblingAtColumn(3).data().toString().isEmpty()); // status
        QCOMPARE(head.siblingAtColumn(4).data().toString(), QStringLiteral("1"));
        QVERIFY(!head.siblingAtColumn(5).data().toString().isEmpty()); // login
        // The chain hangs below, the most blocked session deepest.
        QModelIndex at = head;
        // The walk goes from index size-2 down to 0, checking for one child at each level. For a
        // chain [a, b, c], c is at the top, b is its child and a is the grandchild.
        for (int depth = int(m_chain.size()) - 2; depth >= 0; --depth) {
            QCOMPARE(model->rowCount(at), 1);
            at = model->index(0, 0, at);
            QCOMPARE(at.data().toString(), QString::number(m_chain[depth]));
        }
    }

    void activeSessionsRefreshEveryFewTicksWhenAsked()
    {
        ActiveSessionsPage* page = m_app->activeSessionsPage();
        // One tick runs a sampling cycle, then waits until sampling has ended and the monitoring
        // connection is idle, so the counts taken afterwards are settled.
        const auto tick = [this] {
            m_app->cycle()->runTick();
            QVERIFY(WorkerWait::until([this] { return !m_app->cycle()->isSampling(); }));
            QVERIFY(WorkerWait::idle(m_app->dm()->monitorConnection()));
        };
        // This counts the batches marked "ActiveQuery" since the last clearLog.
        const auto runs = [this] {
            int n = 0;
            for (const SimRequest& r : m_server->batches())
                n += r.marker() == QLatin1String("ActiveQuery");
            return n;
        };
        m_server->clearLog();
        // Off unless asked.
        QCOMPARE(page->autoRefreshTicks(), 0);
        for (int i = 0; i < 3; ++i)
            tick();
        QCOMPARE(runs(), 0);

        page->findChild<QCheckBox*>("chkAutoRefresh")->setChecked(true);
        // With a refresh every two ticks, tick 1 sends nothing, tick 2 sends the first run and
        // tick 4 sends the second.
        page->findChild<QSpinBox*>("spnRefreshTicks")->setValue(2);
        tick();
        QCOMPARE(runs(), 0);
        tick();
        QCOMPARE(runs(), 1);
        QVERIFY(!page->rows().rows.isEmpty());
        tick();
        tick();
        QCOMPARE(runs(), 2);

        // While the analysis connection is busy, the due refresh waits for a free tick.
        m_server->script().onMarker("BlockingQry", SimResponse::result(SimResultSet{}).delayed(1500));
        m_app->activity()->runBlocking();
        QVERIFY(WorkerWait::until([this] { return m_app->dm()->analysisConnection().isBusy(); }));
        tick();
        tick();
        // A refresh falls due during these two ticks, but none runs while the connection is busy.
        QCOMPARE(runs(), 2);
        QVERIFY(WorkerWait::idle(m_app->dm()->analysisConnection()));
        tick();
        // The first tick after the connection goes idle runs the refresh that was held back.
        QCOMPARE(runs(), 3);
    }

private:
    // This returns the ids of the visible rows, skipping any view row whose sourceRow is negative.
    QList<int> idsShown(BandedGrid* grid, const GridRows& rows) const
    {
        QList<int> ids;
        for (int r = 0; r < grid->view()->model()->rowCount(); ++r)
            if (const int row = grid->sourceRow(grid->view()->model()->index(r, 0)); row >= 0)
                ids << rows.rows[row].value(0).toInt();
        return ids;
    }
    // The row menu's entry of the grid's row whose field holds the id.
    QAction* menuAction(BandedGrid* grid, const char* field, int id, const QString& text)
    {
        QTableView* view = grid->view();
        for (int r = 0; r < view->model()->rowCount(); ++r) {
            const int row = grid->sourceRow(view->model()->index(r, 0));
            const GridRows& rows = rowsOf(grid);
            const int column = fieldIndex(rows.fields, QString::fromLatin1(field));
            if (row < 0 || rows.rows[row].value(column).toInt() != id)
                continue;
            view->setCurrentIndex(view->model()->index(r, 0));
            QMenu* menu = grid->createRowMenu();
            menu->deleteLater();
            for (QAction* a : menu->actions())
                if (a->text() == text)
                    return a;
        }
        return nullptr;
    }
    const GridRows& rowsOf(BandedGrid* grid) const
    {
        // The page's rows are chosen by comparing grid pointers. Any other grid falls through to
        // Active Sessions.
        if (grid == m_app->allSessionsPage()->grid())
            return m_app->allSessionsPage()->rows();
        if (grid == m_app->blockingPage()->grid())
            return m_app->blockingPage()->rows();
        return m_app->activeSessionsPage()->rows();
    }

    std::unique_ptr<SimApp> m_sim;
    std::shared_ptr<WorkloadModel> m_model;
    SimServer* m_server = nullptr; // the fixture's
    AppWiring* m_app = nullptr;
    QList<SimLogin> m_logins;
    // This is the blocking chain fixed in init, with the head last.
    QList<int> m_chain;
    // These are the candidates the confirmation prompt was asked about, in order.
    QList<KillStatement::Candidate> m_asked;
    // These are the messages the user would have been told.
    QStringList m_told;
    // This is the answer the confirmation prompt returns. init resets it to yes.
    bool m_answer = true;
};

// QTEST_MAIN supplies main() and the application object that the widgets and clipboard need.
// Because the Q_OBJECT class is declared in this .cpp, the moc output is included below.
QTEST_MAIN(TestSessionTools)
#include "tst_sessiontools.moc"
