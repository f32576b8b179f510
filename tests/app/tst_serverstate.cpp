/*
 * Each test builds its own simulated program through start(), which fixes whether the workload
 * model grants VIEW SERVER STATE before anything connects; cleanup destroys it again. A test
 * drives the sampling cycle by hand, then waits through WorkerWait until the cycle has stopped
 * sampling and the connections are idle, and only then reads the page models, panel texts, the
 * simulated server's batches or the program's log. Without those waits the reads would race the
 * worker threads.
 */
#include "app/mainpages.h"
#include "app/mainwindow.h"
#include "simapp.h"
#include "views/groupedgridmodel.h"
#include "views/waitbarchart.h"
#include "views/waitdetailpage.h"
#include "workerwait.h"

#include <QComboBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

// The program started against the workload model: what it shows of the server's state
// (wait types outside the category table) and what it does when the login may not read
// that state at all.
class TestServerState final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // There is no init: start() builds the program. m_app and m_server point into m_sim and are
    // valid only until this reset.
    void cleanup() { m_sim.reset(); }

    void uncategorisedWaitsAreTheirOwnDetailGroup()
    {
        start(true);
        m_app->mainWindow()->pages()->showPage(PageId::WaitDetail);
        WaitDetailPage& page = *m_app->waitDetail();
        // Index 1 is taken to be the detail page. The check below confirms that the detail is the
        // selected page before the sample is taken, so the sample fills it.
        page.pageControl()->setCurrentIndex(1);
        QVERIFY(page.detailSelected());
        takeSample();

        // The summary, and so the bar chart, keeps its 16 categories.
        GridModel& summary = *page.summaryModel();
        // Sixteen rows is the category table as the summary shows it. The unlisted wait types must
        // not add a seventeenth row here or a seventeenth bar.
        QCOMPARE(summary.rowCount(), 16);
        QCOMPARE(page.barChart()->bars().size(), 16);
        for (int r = 0; r < summary.rowCount(); ++r)
            QVERIFY(summary.value(r, 0).toString() != QLatin1String("Uncategorised"));

        // Grouped by category, the unlisted wait types are one group, expanded.
        auto* groupBy = page.findChild<QComboBox*>(QStringLiteral("cbWaitDetailGroupBy"));
        QVERIFY(groupBy);
        // If no item has that text, findText returns -1 and the grouping does not change. The loop
        // below then finds no "Uncategorised" group, and the check on group fails.
        groupBy->setCurrentIndex(groupBy->findText(QStringLiteral("Wait Category")));
        GroupedGridModel& detail = *page.detailModel();
        QModelIndex group;
        QStringList categories;
        // Every top-level row must be a group header. The loop records each group's edit-role
        // value and keeps the index of the uncategorised group for the checks that follow.
        for (int r = 0; r < detail.rowCount(); ++r) {
            const QModelIndex g = detail.index(r, 0);
            QVERIFY(detail.isGroup(g));
            categories << g.data(Qt::EditRole).toString();
            if (categories.last() == QLatin1String("Uncategorised"))
                group = g;
        }
        QVERIFY2(group.isValid(), qPrintable(categories.join(", ")));
        QVERIFY(categories.size() > 2);
        QVERIFY(page.detailGrid()->isExpanded(group));
        // The display text adds the column caption before the value and a count in brackets after
        // it, unlike the edit-role text compared above.
        QVERIFY(group.data().toString().startsWith(QLatin1String("Wait Category: Uncategorised (")));
        QStringList types;
        for (int r = 0; r < detail.rowCount(group); ++r) {
            QCOMPARE(detail.value(detail.index(r, 0, group)).toString(), QStringLiteral("Uncategorised"));
            types << detail.value(detail.index(r, 1, group)).toString();
        }
        QVERIFY2(types.contains(QLatin1String("SOS_SCHEDULER_YIELD")), qPrintable(types.join(", ")));
        // An empty log shows that the unlisted wait types were shown without any error line.
        QVERIFY2(m_sim->log().isEmpty(), m_sim->log().constData());
    }

    void loginWithoutViewServerStateStartsNoSampling()
    {
        start(false);
        DataModule& dm = *m_app->dm();
        QVERIFY(WorkerWait::idle(dm.monitorConnection()));
        QVERIFY(WorkerWait::idle(dm.analysisConnection()));

        const QByteArray log = m_sim->log();
        // Exactly one line ends in CRLF, so the missing permission is reported once. The checks
        // below show that this line names the permission and the GRANT statement that would give
        // it.
        QCOMPARE(log.count("\r\n"), 1);
        QVERIFY2(log.contains("VIEW SERVER STATE"), log.constData());
        QVERIFY2(log.contains("GRANT VIEW SERVER STATE TO " + WorkloadModel::LoginName.toUtf8() + ";"),
                 log.constData());
        QVERIFY(m_app->mainWindow()->panelText(2).startsWith(QLatin1String("ERROR: ")));
        QVERIFY(!dm.monitorConnection().isOpen());
        QVERIFY(!dm.analysisConnection().isOpen());

        // Ticks find nothing to sample: no snapshot batch, no new log line.
        for (int i = 0; i < 3; ++i) {
            m_app->cycle()->runTick();
            QVERIFY(WorkerWait::until([this] { return !m_app->cycle()->isSampling(); }));
        }
        // Only batches are scanned: neither the snapshot query nor anything under the "MSScript1/"
        // markers may have reached the server.
        for (const SimRequest& r : m_server->batches()) {
            QVERIFY2(r.marker() != QLatin1String("zyn_sqlperfmonQry"), "a sample was taken");
            QVERIFY2(!r.marker().startsWith(QLatin1String("MSScript1/")),
                     "the session objects were installed");
        }
        QCOMPARE(m_sim->log().count("\r\n"), 1);
        QCOMPARE(m_app->mainWindow()->panelText(0), QStringLiteral("Not Connected"));
    }

private:
    void start(bool viewServerState)
    {
        m_sim = std::make_unique<SimApp>();
        // The permission is set on the model before start(), so the very first connect already
        // meets it.
        m_sim->model()->setViewServerState(viewServerState);
        QVERIFY(m_sim->start());
        m_app = &m_sim->app();
        m_server = &m_sim->server();
    }
    void takeSample()
    {
        m_app->cycle()->takeSample();
        QVERIFY(WorkerWait::until([this] { return !m_app->cycle()->isSampling(); }));
        // Waiting for the monitor connection to go idle as well lets the page models be filled
        // before the test reads them.
        QVERIFY(WorkerWait::idle(m_app->dm()->monitorConnection()));
    }

    std::unique_ptr<SimApp> m_sim;
    AppWiring* m_app = nullptr;
    SimServer* m_server = nullptr;
};

QTEST_MAIN(TestServerState)
#include "tst_serverstate.moc"
