/*
 * Builds the summary page: a toolbar with the instance, the date range and the grouping above a
 * HistoryResultPane, with a HistoryQueryWorker running the average query. runQuery clears the pane
 * and starts the worker, whose result goes into the pane. queryFinished follows only once the pane
 * reports its chart drawn, or at once on failure. m_awaitingChart spans those two steps and counts
 * as running, so no new query starts before the chart is up.
 */
#include "views/history/summaryhistorypage.h"

#include "history/historyqueries.h"
#include "history/historyqueryworker.h"
#include "history/historystore.h"
#include "views/history/historycolumns.h"
#include "views/history/historyresultpane.h"
#include "views/history/historytoolbar.h"
#include "views/history/instancebox.h"
#include "views/timeserieschart.h"

#include <QComboBox>

#include <utility>

// The pane is created without a parent; layOutPage adds it to this page's layout, which reparents
// it.
SummaryHistoryPage::SummaryHistoryPage(HistoryStore* store, QAbstractItemModel* instances, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_instance(nullptr)
    , m_from(nullptr)
    , m_until(nullptr)
    , m_average(nullptr)
    , m_pane(new HistoryResultPane(HistoryColumns::summary(), QStringLiteral("AVG(SQLCPUUsage)"),
                                   {QStringLiteral("collection_time")}))
    , m_worker(new HistoryQueryWorker(this))
{
    setObjectName(QStringLiteral("cxTabSheet12"));
    QToolBar* bar = HistoryToolbar::create(this);
    QToolButton* saveGrid =
        HistoryToolbar::addButton(bar, QStringLiteral("btnExportAverage"), QStringLiteral("Save grid view"),
                                  HistoryToolbar::saveGridIcon());
    saveGrid->setText(QStringLiteral("New"));
    QToolButton* saveChart =
        HistoryToolbar::addButton(bar, QStringLiteral("BtnInsertImage1"), QStringLiteral("Save chart"),
                                  HistoryToolbar::saveChartIcon());
    m_instance = new InstanceBox(instances, bar);
    m_instance->setObjectName(QStringLiteral("sSQLInstanceAvg"));
    m_instance->setFixedWidth(179);
    bar->addWidget(m_instance);
    HistoryToolbar::addLabel(bar, QStringLiteral("From date: "));
    m_from = HistoryToolbar::addDate(bar, QStringLiteral("dAVGStart"));
    HistoryToolbar::addLabel(bar, QStringLiteral("Until date: "));
    m_until = HistoryToolbar::addDate(bar, QStringLiteral("dAVGEnd"));
    HistoryToolbar::addLabel(bar, QStringLiteral("Average: "));
    m_average = new QComboBox(bar);
    m_average->setObjectName(QStringLiteral("cbAverage"));
    // The entries are the groupings' texts; runQuery maps the chosen text back with grouping().
    for (const AverageGrouping& g : HistoryQueries::averageGroupings())
        m_average->addItem(g.entry);
    // The default grouping is selected only if its text matches one of the entries just added.
    m_average->setCurrentText(HistoryQueries::defaultGrouping());
    m_average->setFixedWidth(128);
    m_average->setMaxVisibleItems(12);
    bar->addWidget(m_average);
    QToolButton* execute = HistoryToolbar::addButton(
        bar, QStringLiteral("RzToolButton5"), QStringLiteral("Execute Query"), HistoryToolbar::executeIcon());
    m_pane->setObjectName(QStringLiteral("DBGridAVGPerf"));
    m_pane->chart()->setObjectName(QStringLiteral("DBChartAverage"));

    // A narrow window puts "Until date: " and what follows on a second row.
    HistoryToolbar::layOutPage(this, bar, m_pane, 5);
    // The range starts as today through the next day.
    resetDates(QDate::currentDate());

    connect(execute, &QToolButton::clicked, this, &SummaryHistoryPage::runQuery);
    connect(m_worker, &HistoryQueryWorker::finished, this, [this](const HistoryResult& result) {
        // The query is finished when its chart is drawn too.
        m_awaitingChart = true;
        m_pane->setResult(result);
    });
    connect(m_pane, &HistoryResultPane::chartDrawn, this, [this] {
        // exchange clears the flag, so chartDrawn from a later header click does not repeat
        // queryFinished.
        if (std::exchange(m_awaitingChart, false))
            Q_EMIT queryFinished();
    });
    // A failure leaves no chart to wait for, so queryFinished follows the error at once.
    connect(m_worker, &HistoryQueryWorker::failed, this, [this](const QString& message) {
        Q_EMIT errorOccurred(message);
        Q_EMIT queryFinished();
    });
    HistoryToolbar::onSaveWithRows(saveGrid, m_pane, [this] { Q_EMIT saveGridRequested(); });
    HistoryToolbar::onSaveWithRows(saveChart, m_pane, [this] { Q_EMIT saveChartRequested(); });
}

void SummaryHistoryPage::resetDates(const QDate& today)
{
    m_from->setDate(today);
    m_until->setDate(today.addDays(1));
}

bool SummaryHistoryPage::isQueryRunning() const
{
    // A query counts as running until its chart is drawn, not only while the worker runs.
    return m_worker->isRunning() || m_awaitingChart;
}

void SummaryHistoryPage::runQuery()
{
    const AverageGrouping grouping = HistoryQueries::grouping(m_average->currentText());
    const QString instance = m_instance->currentText();
    // An empty instance name, a closed store or a query in progress makes the click do nothing.
    if (instance.isEmpty() || !m_store->isOpen() || isQueryRunning())
        return;
    // The draw that clear triggers emits chartDrawn while m_awaitingChart is false, so it does not
    // end the new query.
    m_pane->clear();
    m_worker->startAverage(m_store->location(), instance, m_from->date(), m_until->date(), grouping);
}
