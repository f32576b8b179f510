// The program's pages against the workload model alone, nothing scripted: every field a
// session grid shows must come back from the server's answer, or the grid shows a blank
// column; and a blocking run must leave the analysis connection fit for the index pages.
#include "app/activitycontroller.h"
#include "app/appwiring.h"
#include "app/datamodule.h"
#include "simapp.h"
#include "views/gridmodel.h"
#include "views/sessions/activesessionspage.h"
#include "views/sessions/allsessionspage.h"
#include "views/sessions/blockingpage.h"
#include "views/sessions/sessioncolumns.h"
#include "workerwait.h"

#include <QCheckBox>
#include <QTest>

// Runs each session page against the simulator's workload model with nothing scripted, then checks
// that every column of the page's layout binds to a field of the rows the page received. The data
// function gives four rows, and the test picks the run and the layout for each one. It waits for
// both connections to go idle and requires an empty log before matching columns. Each data row
// gets a fresh SimApp from init.
class TestModelPages final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_sim = std::make_unique<SimApp>();
        QVERIFY(m_sim->start());
        QVERIFY(m_sim->dm().analysisConnection().isOpen());
        QVERIFY2(m_sim->log().isEmpty(), m_sim->log().constData());
    }
    void cleanup() { m_sim.reset(); }

    void sessionGridsShowOnlyFieldsTheServerReturns_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("active sessions") << "active";
        QTest::newRow("active sessions with plans") << "plans";
        QTest::newRow("all sessions") << "all";
        QTest::newRow("blocking") << "blocking";
    }

    void sessionGridsShowOnlyFieldsTheServerReturns()
    {
        QFETCH(QString, page);
        AppWiring& app = m_sim->app();
        const GridRows* rows = nullptr;
        const GridLayout* layout = nullptr;
        if (page == u"active" || page == u"plans") {
            // The active page serves two rows: the checkbox is on only for "plans", so both states
            // of chkIncludePlan are covered.
            app.activeSessionsPage()->findChild<QCheckBox*>("chkIncludePlan")->setChecked(page == u"plans");
            app.activity()->runActiveSessions();
            rows = &app.activeSessionsPage()->rows();
            layout = &SessionColumns::activeSessions();
        } else if (page == u"all") {
            app.activity()->runAllSessions();
            rows = &app.allSessionsPage()->rows();
            layout = &SessionColumns::allSessions();
        } else {
            app.activity()->runBlocking();
            rows = &app.blockingPage()->rows();
            layout = &SessionColumns::blocking();
        }
        // Both connections must be idle, since the page's work may run on either one.
        QVERIFY(WorkerWait::idle(m_sim->dm().monitorConnection()));
        QVERIFY(WorkerWait::idle(m_sim->dm().analysisConnection()));
        QVERIFY2(m_sim->log().isEmpty(), m_sim->log().constData());
        // Rows must have fields, so the page did get an answer before its columns are matched.
        QVERIFY(!rows->fields.isEmpty());
        // The check below shows that a column with no matching field gets a negative index.
        const QList<int> bound = bindColumns(layout->columns, rows->fields);
        for (qsizetype i = 0; i < bound.size(); ++i) {
            // The failure message names the missing field and every field the server returned.
            QVERIFY2(bound[i] >= 0, qPrintable(QStringLiteral("%1 is not among %2")
                                                   .arg(layout->columns[i].field, rows->fields.join(u", "))));
        }
    }

private:
    std::unique_ptr<SimApp> m_sim;
};

QTEST_MAIN(TestModelPages)
#include "tst_modelpages.moc"
