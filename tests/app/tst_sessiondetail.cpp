// The session detail pane and the deadlock history against the simulated instance, through
// the real client stack. Detail: what reaches the server (the session id only as the bound
// @session_id, on the analysis connection), what the pane shows and copies for the head of
// a blocking chain, the input buffer's source by server version, and a login without VIEW
// SERVER STATE. Deadlocks: the list and tree from the event file, the ring buffer when the
// file target is missing, no query on a server without Extended Events, and the .xdl file.
#include "app/activitycontroller.h"
#include "app/appwiring.h"
#include "app/connectsequence.h"
#include "app/datamodule.h"
#include "app/deadlockcontroller.h"
#include "app/mainpages.h"
#include "app/mainwindow.h"
#include "app/sessiondetailcontroller.h"
#include "simapp.h"
#include "simmodel/workloadmodel.h"
#include "simserver/simserver.h"
#include "sql/deadlockgraph.h"
#include "sql/sqlresource.h"
#include "views/bandedgrid.h"
#include "views/sessions/allsessionspage.h"
#include "views/sessions/blockingpage.h"
#include "views/sessions/deadlockpage.h"
#include "views/sessions/sessiondetailpane.h"
#include "workerwait.h"

#include <QClipboard>
#include <QDirIterator>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

// Each test calls start() with a server major version, which builds a fresh model and program.
// Data-driven rows run the same test once per version.
class TestSessionDetail final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        // Both are dropped so that the next start() builds a model with its own version,
        // permission and file-target settings.
        m_sim.reset();
        m_model.reset();
    }

    void paneShowsTheHeadOfAChainAndCopiesIt()
    {
        // In m_chain the head of the blocking chain is last, as start()'s search requires, and the
        // first entry is a waiter.
        QVERIFY(start(16));
        const int head = m_chain.last();
        AllSessionsPage* page = m_sim->app().allSessionsPage();
        m_sim->app().activity()->runAllSessions();
        QVERIFY(WorkerWait::until([page] { return !page->rows().rows.isEmpty(); }));
        showPage(PageId::AllSessions);
        // The second login is taken to be the analysis connection's, and every session-detail
        // request below must carry its session id.
        QCOMPARE(m_sim->server().logins().size(), 2);
        const int analysisSession = m_sim->server().logins()[1].sessionId;
        // Clearing the log here leaves only the requests that focusing the head causes for the
        // loop that follows.
        m_sim->server().clearLog();
        focusRow(page->grid(), page->rows(), "SessionID", head);
        SessionDetailPane* pane = page->detailPane();
        QVERIFY2(WorkerWait::until([pane] { return pane->hasDetail(); }), qPrintable(pane->headline()));
        QVERIFY(WorkerWait::until([this] { return !m_sim->app().sessionDetail()->isRunning(); }));

        // Both reads went as sp_executesql with the id bound, on the analysis connection.
        QStringList markers;
        for (const SimRequest& r : m_sim->server().requests()) {
            if (!r.marker().startsWith(QLatin1String("Session")))
                continue;
            markers << r.marker();
            QCOMPARE(r.kind, SimRequest::Kind::Rpc);
            QCOMPARE(r.parameter(QStringLiteral("@session_id")).toInt(), head);
            // The id must not appear anywhere in the statement text; it reaches the server only as
            // the bound parameter.
            QVERIFY(!r.text.contains(QString::number(head)));
            QCOMPARE(r.sessionId, analysisSession);
        }
        // The order is fixed: the input buffer is read before the detail query.
        QCOMPARE(markers, (QStringList{"SessionInputBufferQry", "SessionDetailQry"}));

        // The head sits in its open transaction, holding the locks its waiters want.
        const QString copied = pane->copyText();
        QVERIFY(pane->headline().startsWith(QStringLiteral("Session %1 · ").arg(head)));
        QVERIFY2(copied.contains(QLatin1String("Open transactions (1):")), qPrintable(copied));
        QVERIFY(copied.contains(QLatin1String("\"user_transaction\"")));
        // A lock line is tab-separated. Here the head holds an exclusive KEY lock that has been
        // granted.
        QVERIFY(copied.contains(QLatin1String("GRANT\tKEY\tX\t")));
        QVERIFY(copied.contains(QLatin1String("(sys.dm_exec_input_buffer, Language Event)")));
        QVERIFY(copied.contains(QLatin1String("BEGIN TRAN")));
        QVERIFY(copied.contains(QLatin1String("tempdb pages")));
        // Copy puts exactly that on the clipboard.
        pane->findChild<QToolButton*>(QStringLiteral("btnCopySessionDetail"))->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);

        // The waiter: blocked, waiting for its lock, its whole statement shown.
        focusRow(page->grid(), page->rows(), "SessionID", m_chain.first());
        // The pane loads the newly focused session asynchronously, so the test waits until the
        // copy text belongs to the first waiter before checking it.
        QVERIFY(WorkerWait::until([pane, this] {
            return pane->copyText().startsWith(QStringLiteral("Session %1\n").arg(m_chain.first()));
        }));
        // m_chain[1] is the session that the first waiter waits on.
        QVERIFY(pane->copyText().contains(QStringLiteral("Blocked by:\t%1").arg(m_chain[1])));
        QVERIFY(pane->copyText().contains(QLatin1String("WAIT\tKEY\t")));
    }

    void blockingCellsChooseTheirSide()
    {
        QVERIFY(start(16));
        BlockingPage* page = m_sim->app().blockingPage();
        page->findChild<QObject*>("chkBlockSave")->setProperty("checked", false);
        m_sim->app().activity()->runBlocking();
        QVERIFY(WorkerWait::until([page] { return !page->rows().rows.isEmpty(); }));
        showPage(PageId::Blocking);
        QTableView* view = page->grid()->view();
        // The lambda finds a column by its header caption and returns -1 when none matches. An
        // index with column -1 is invalid, so the selection would not move, and the session checks
        // below would fail.
        const auto columnOf = [view](const QString& caption) {
            for (int c = 0; c < view->model()->columnCount(); ++c)
                if (view->model()->headerData(c, Qt::Horizontal).toString() == caption)
                    return c;
            return -1;
        };
        // The row of the waiter on the head.
        int row = -1;
        const int blocker = fieldIndex(page->rows().fields, u"blocking_spid");
        // The loop stops at the first view row whose blocking_spid is the head. Each view row is
        // mapped through sourceRow because the view's order need not be the order of the rows.
        for (int r = 0; r < view->model()->rowCount() && row < 0; ++r)
            if (page->rows()
                    .rows[page->grid()->sourceRow(view->model()->index(r, 0))]
                    .value(blocker)
                    .toInt() == m_chain.last())
                row = r;
        QVERIFY(row >= 0);
        // The pane follows the side of the clicked cell: the blocking column selects the head, and
        // the blocked column selects the waiter.
        view->setCurrentIndex(view->model()->index(row, columnOf(QStringLiteral("Blocking spid"))));
        QCOMPARE(page->detailPane()->session().toInt(), m_chain.last());
        view->setCurrentIndex(view->model()->index(row, columnOf(QStringLiteral("Blocked spid"))));
        QVERIFY(page->detailPane()->session().toInt() != m_chain.last());
        QVERIFY(WorkerWait::until([page] { return page->detailPane()->hasDetail(); }));
    }

    void inputBufferFollowsTheServerVersion_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QString>("source");
        // The major numbers 12 and 13 are the versions named in each row. Only 13 and later read
        // the input buffer through the view.
        QTest::newRow("2014: DBCC") << 12 << "SessionInputBufferDbccQry"
                                    << "DBCC INPUTBUFFER";
        QTest::newRow("2016: the view") << 13 << "SessionInputBufferQry"
                                        << "sys.dm_exec_input_buffer";
    }
    void inputBufferFollowsTheServerVersion()
    {
        QFETCH(int, major);
        QFETCH(QString, marker);
        QFETCH(QString, source);
        QVERIFY(start(major));
        QSignalSpy status(m_sim->app().sessionDetail(), &SessionDetailController::statusMessage);
        AllSessionsPage* page = m_sim->app().allSessionsPage();
        m_sim->app().activity()->runAllSessions();
        QVERIFY(WorkerWait::until([page] { return !page->rows().rows.isEmpty(); }));
        showPage(PageId::AllSessions);
        m_sim->server().clearLog();
        focusRow(page->grid(), page->rows(), "SessionID", m_chain.last());
        QVERIFY(WorkerWait::until([page] { return page->detailPane()->hasDetail(); }));
        QStringList sent;
        for (const SimRequest& r : m_sim->server().requests())
            if (r.marker().startsWith(QLatin1String("SessionInput")))
                sent << r.marker();
        // Both input-buffer markers begin with "SessionInput", so this compare proves that exactly
        // one was sent and that it was the one for this version.
        QCOMPARE(sent, QStringList{marker});
        QVERIFY(page->detailPane()->copyText().contains(QStringLiteral("Input buffer (%1").arg(source)));
        QVERIFY(page->detailPane()->copyText().contains(QLatin1String("BEGIN TRAN")));
        // Before 2016 the status bar says why, and the server would refuse the view.
        QCOMPARE(!status.isEmpty(), major < 13);
        if (major < 13) {
            QVERIFY(status.first().first().toString().contains(QLatin1String("DBCC INPUTBUFFER")));
            // The request is built by hand as the view query would send it, for session 57, and
            // given straight to the model. The model answering with error 208 shows that this
            // version would refuse it.
            SimRequest view;
            view.kind = SimRequest::Kind::Rpc;
            view.text = SqlResource::text(QStringLiteral("session_input_buffer"));
            view.parameters = {{QStringLiteral("@session_id"), 57, false}};
            const std::optional<SimResponse> refused = m_model->respond(view);
            QVERIFY(refused && refused->error && refused->error->number == 208);
        }
    }

    void withoutViewServerStateBothSayWhatIsMissing()
    {
        QVERIFY(start(16));
        // The permission is withdrawn after start() has connected, so only the pane's read and the
        // deadlock read meet the refusal.
        m_model->setViewServerState(false);
        AllSessionsPage* page = m_sim->app().allSessionsPage();
        showPage(PageId::AllSessions);
        // The session is set directly on the pane rather than through a grid, since no list is
        // loaded.
        page->detailPane()->setSession(m_chain.last());
        QVERIFY2(WorkerWait::until([page] {
                     return page->detailPane()->headline().contains(QLatin1String("VIEW SERVER STATE"));
                 }),
                 qPrintable(page->detailPane()->headline()));
        QVERIFY(!page->detailPane()->hasDetail());

        DeadlockPage* deadlocks = m_sim->app().deadlockPage();
        m_sim->app().deadlocks()->run();
        QVERIFY(WorkerWait::until([this] { return !m_sim->app().deadlocks()->isRunning(); }));
        QVERIFY2(deadlocks->message().contains(QLatin1String("VIEW SERVER STATE")),
                 qPrintable(deadlocks->message()));
        QVERIFY(deadlocks->deadlocks().isEmpty());
    }

    void deadlocksFromTheEventFileOrTheRingBuffer_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<bool>("fileTarget");
        QTest::addColumn<QString>("source");
        // Version 16 reads the event file when the target exists and falls back to the ring buffer
        // when it does not. Version 10 reads the ring buffer even though a file target is set.
        QTest::newRow("2022, event file") << 16 << true << "event_file";
        QTest::newRow("2022, no file target") << 16 << false << "ring_buffer";
        QTest::newRow("2008: ring buffer only") << 10 << true << "ring_buffer";
    }
    void deadlocksFromTheEventFileOrTheRingBuffer()
    {
        QFETCH(int, major);
        QFETCH(bool, fileTarget);
        QFETCH(QString, source);
        QVERIFY(start(major));
        m_model->setDeadlockFileTarget(fileTarget);
        QSignalSpy status(m_sim->app().deadlocks(), &DeadlockController::statusMessage);
        DeadlockPage* page = m_sim->app().deadlockPage();
        m_sim->app().deadlocks()->run();
        QVERIFY(WorkerWait::until([this] { return !m_sim->app().deadlocks()->isRunning(); }));
        const QList<DeadlockGraph>& all = page->deadlocks();
        QVERIFY2(!all.isEmpty(), qPrintable(page->message()));
        if (source == QLatin1String("ring_buffer")) {
            // The ring buffer gives at most RingBufferDeadlocks graphs, and the event file gives
            // more. The count therefore tells which source was read, and one status message
            // accompanies the fallback.
            QVERIFY(all.size() <= ActivityModel::RingBufferDeadlocks);
            QCOMPARE(status.size(), 1);
        } else {
            QVERIFY(all.size() > ActivityModel::RingBufferDeadlocks);
            QCOMPARE(status.size(), 0);
        }
        for (qsizetype i = 0; i < all.size(); ++i) {
            const DeadlockGraph& d = all[i];
            QVERIFY2(d.isValid(), qPrintable(d.error));
            QCOMPARE(d.source, source);
            QCOMPARE(d.processes.size(), 2);
            QCOMPARE(d.resources.size(), 2);
            QVERIFY(!d.victimsText().isEmpty() && d.sessionsText().contains(d.victimsText()));
            // The victim is the cheaper rollback.
            const auto& [first, second] = std::pair{d.processes[0], d.processes[1]};
            // The victim is the process with the smaller logUsed. On a tie the first process is
            // the victim, because the compare is <=.
            QCOMPARE(first.victim, first.logUsed <= second.logUsed);
            QCOMPARE(second.victim, !first.victim);
            // The list is in order from newest to oldest, so each time is at most the one before
            // it.
            if (i > 0)
                QVERIFY(all[i - 1].time >= d.time); // newest first
        }

        // The selected one as a tree: its processes, the victim marked, then the resources
        // with who holds and who wants them.
        QTreeWidget* tree = page->tree();
        QCOMPARE(tree->topLevelItemCount(), 2);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Processes (2)"));
        int victims = 0;
        for (int i = 0; i < 2; ++i)
            victims += tree->topLevelItem(0)->child(i)->text(0).endsWith(QLatin1String("(victim)"));
        QCOMPARE(victims, 1);
        // Under the first resource, the holder comes first and the waiter second.
        const QTreeWidgetItem* resource = tree->topLevelItem(1)->child(0);
        QVERIFY(resource->child(0)->text(0).startsWith(QLatin1String("Held by session")));
        QVERIFY(resource->child(1)->text(0).startsWith(QLatin1String("Wanted by session")));

        // Saved as .xdl: the graph as the server gave it, in UTF-8.
        page->findChild<QToolButton*>(QStringLiteral("btnSaveDeadlock"))->click();
        // The search descends into subdirectories of Export, so the test does not depend on which
        // subfolder the save chooses.
        QDirIterator files(m_sim->dataPath(QStringLiteral("Export")), {QStringLiteral("*.xdl")}, QDir::Files,
                           QDirIterator::Subdirectories);
        QVERIFY(files.hasNext());
        QFile file(files.next());
        QVERIFY(file.fileName().endsWith(QLatin1String("_Deadlock.xdl")) ||
                file.fileName().contains(QLatin1String("Deadlock")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The file must hold the current graph's XML byte for byte, encoded as UTF-8.
        QCOMPARE(bytes, page->current()->xml.toUtf8());
        QVERIFY(bytes.startsWith("<deadlock>"));
    }

    void readingTheDeadlocksCanBeCancelled()
    {
        QVERIFY(start(16));
        // A server that takes its time over the event files.
        m_sim->server().script().onMarker("DeadlockHistoryQry",
                                          SimResponse::result(SimResultSet{}).delayed(20000));
        DeadlockPage* page = m_sim->app().deadlockPage();
        auto* cancel = page->findChild<QToolButton*>(QStringLiteral("btnCancelDeadlocks"));
        // The cancel button is enabled only while a read is running.
        QVERIFY(!cancel->isEnabled());
        m_sim->app().deadlocks()->run();
        QVERIFY(cancel->isEnabled());
        // Once the server has the batch, the statement is running.
        QVERIFY(WorkerWait::until([this] {
            for (const SimRequest& r : m_sim->server().requests())
                if (r.marker() == QLatin1String("DeadlockHistoryQry"))
                    return true;
            return false;
        }));
        cancel->click();
        QVERIFY(WorkerWait::until([this] { return !m_sim->app().deadlocks()->isRunning(); }, 10000));
        QVERIFY2(page->message().contains(QLatin1String("cancelled")), qPrintable(page->message()));
        QVERIFY(!cancel->isEnabled());
        // The connection goes on.
        QVERIFY(m_sim->dm().analysisConnection().isOpen());
    }

    void noDeadlockQueryBeforeExtendedEvents()
    {
        QVERIFY(start(9));
        QSignalSpy status(m_sim->app().deadlocks(), &DeadlockController::statusMessage);
        m_sim->server().clearLog();
        m_sim->app().deadlocks()->run();
        // The size is checked straight after run() without any wait, so the message is emitted
        // synchronously when the version is too old.
        QCOMPARE(status.size(), 1);
        QVERIFY(status.first().first().toString().contains(QLatin1String("SQL Server 2008")));
        // The test waits for the connection to go idle before scanning, so any request that run()
        // had sent would already be in the log.
        QVERIFY(WorkerWait::idle(m_sim->dm().analysisConnection()));
        for (const SimRequest& r : m_sim->server().requests())
            QVERIFY(r.marker() != QLatin1String("DeadlockHistoryQry"));
    }

    void aGraphThatIsNoDeadlockSaysSo_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("error");
        // A truncated or empty text fails as malformed XML, while well-formed XML with another
        // root element fails as no deadlock graph.
        QTest::newRow("cut short") << "<deadlock><victim-list>"
                                   << "not well-formed";
        QTest::newRow("empty") << ""
                               << "not well-formed";
        QTest::newRow("another element") << "<event name=\"x\"/>"
                                         << "no deadlock graph";
    }
    void aGraphThatIsNoDeadlockSaysSo()
    {
        QFETCH(QString, xml);
        QFETCH(QString, error);
        // Parsing needs no server: the graph comes straight from the text.
        const DeadlockGraph graph = parseDeadlockGraph(xml);
        QVERIFY(!graph.isValid());
        QVERIFY2(graph.error.contains(error), qPrintable(graph.error));
    }

private:
    // Starts the program against the model at a moment inside a blocking episode whose
    // head sits idle in an open transaction it began by a batch (the loader, session 72,
    // or the Management Studio user, 53), not the agent job, which is busy in a procedure.
    bool start(int major)
    {
        // The model is created fresh and kept in m_model, so each test can change its version,
        // permission or file target even after the server holds it.
        m_sim = std::make_unique<SimApp>();
        m_model = std::make_shared<WorkloadModel>();
        m_model->setMajorVersion(major);
        // The predicate accepts a chain of at least two sessions whose head is session 72 or 53.
        const auto idleHeadChain = [this](const QDateTime& at) {
            const QList<int> chain = m_model->activity().blockingChain(at);
            return chain.size() >= 2 && (chain.last() == 72 || chain.last() == 53);
        };
        // The search steps one second at a time through at most six hours from now, which is no
        // more than 21600 steps, and returns false if no such moment is found.
        QDateTime t = QDateTime::currentDateTime();
        const QDateTime until = t.addSecs(6 * 3600);
        while (t < until && !idleHeadChain(t))
            t = t.addSecs(1);
        m_chain = m_model->activity().blockingChain(t);
        if (!idleHeadChain(t))
            return false;
        // The model's clock is frozen at the chosen moment, so the same chain stands for the whole
        // test.
        m_model->setClock([t] { return t; });
        m_sim->server().setResponder(m_model);
        if (!m_sim->start())
            return false;
        // The panes read only what is in sight: the window is shown, and once shown it runs
        // the start-up again, which ends before the test goes on.
        MainWindow* window = m_sim->app().mainWindow();
        QSignalSpy shown(window, &MainWindow::formShown);
        // The window is given a fixed size before it is shown.
        window->resize(1216, 784);
        window->show();
        // The test waits first for formShown and then for the second connect sequence to end. A
        // timeout in either wait makes start() fail.
        if (!shown.wait() ||
            !WorkerWait::until([this] { return !m_sim->app().connectSequence()->isRunning(); }))
            return false;
        // Success requires the analysis connection to be open, because every detail and deadlock
        // read uses it.
        return m_sim->dm().analysisConnection().isOpen();
    }

    void showPage(PageId page) { m_sim->app().mainWindow()->pages()->showPage(page); }

    static void focusRow(BandedGrid* grid, const GridRows& rows, const char* field, int id)
    {
        QTableView* view = grid->view();
        const int column = fieldIndex(rows.fields, QString::fromLatin1(field));
        for (int r = 0; r < view->model()->rowCount(); ++r) {
            const int row = grid->sourceRow(view->model()->index(r, 0));
            // Rows that sourceRow cannot map give -1 and are skipped before rows.rows is indexed.
            if (row >= 0 && rows.rows[row].value(column).toInt() == id) {
                view->setCurrentIndex(view->model()->index(r, 0));
                return;
            }
        }
        // QFAIL reports the failure from inside this helper when no visible row holds the id.
        QFAIL("no row holds the session");
    }

    std::unique_ptr<SimApp> m_sim;
    std::shared_ptr<WorkloadModel> m_model;
    // The chain runs from a waiter toward the head, and the head is last.
    QList<int> m_chain;
};

QTEST_MAIN(TestSessionDetail)
#include "tst_sessiondetail.moc"
