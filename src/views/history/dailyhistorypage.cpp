/*
 * Runs the Daily history query and shows its result. runQuery hands the store's location, the
 * chosen instance and the date range to a worker. The worker's result goes to the result pane. The
 * page emits queryFinished only once the pane reports its chart drawn, or straight after an error.
 * m_awaitingChart links those two stages, and isQueryRunning reports either one, so a new query
 * cannot start while the last chart is still pending.
 */
#include "views/history/dailyhistorypage.h"

#include "history/historyqueryworker.h"
#include "history/historystore.h"
#include "views/bandedgrid.h"
#include "views/history/historycolumns.h"
#include "views/history/historyresultpane.h"
#include "views/history/historytoolbar.h"
#include "views/history/instancebox.h"
#include "views/timeserieschart.h"

#include <QTableView>

#include <utility>

DailyHistoryPage::DailyHistoryPage(HistoryStore* store, QAbstractItemModel* instances, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_worker(new HistoryQueryWorker(this))
    , m_instance(nullptr)
    , m_from(nullptr)
    , m_until(nullptr)
    , m_execute(nullptr)
    , m_pane(new HistoryResultPane(HistoryColumns::daily(), QStringLiteral("SQLCPUUsage"),
                                   {QStringLiteral("SQLInstance"), QStringLiteral("collection_time")}))
{
    setObjectName(QStringLiteral("cxTabSheet11"));
    QToolBar* bar = HistoryToolbar::create(this);
    QToolButton* saveGrid =
        HistoryToolbar::addButton(bar, QStringLiteral("btnExportDaily"), QStringLiteral("Save grid view"),
                                  HistoryToolbar::saveGridIcon());
    QToolButton* saveChart = HistoryToolbar::addButton(
        bar, QStringLiteral("BtnInsertImage"), QStringLiteral("Save chart"), HistoryToolbar::saveChartIcon());
    m_instance = new InstanceBox(instances, bar);
    m_instance->setObjectName(QStringLiteral("sSQLInstanceDaily"));
    m_instance->setFixedWidth(179);
    bar->addWidget(m_instance);
    HistoryToolbar::addLabel(bar, QStringLiteral("From date: "));
    m_from = HistoryToolbar::addDate(bar, QStringLiteral("dStartDate"));
    HistoryToolbar::addLabel(bar, QStringLiteral("Until date: "));
    m_until = HistoryToolbar::addDate(bar, QStringLiteral("dEndDate"));
    m_execute = HistoryToolbar::addButton(bar, QStringLiteral("BtnExecute"), QStringLiteral("Execute Query"),
                                          HistoryToolbar::executeIcon());
    m_pane->setObjectName(QStringLiteral("DBGridDaily"));
    m_pane->chart()->setObjectName(QStringLiteral("DBChartDaily"));

    // A narrow window puts "Until date: " and what follows on a second row.
    HistoryToolbar::layOutPage(this, bar, m_pane, 5);
    resetDates(QDate::currentDate());

    connect(m_execute, &QToolButton::clicked, this, &DailyHistoryPage::runQuery);
    HistoryToolbar::onSaveWithRows(saveGrid, m_pane, [this] { Q_EMIT saveGridRequested(); });
    HistoryToolbar::onSaveWithRows(saveChart, m_pane, [this] { Q_EMIT saveChartRequested(); });
    connect(m_worker, &HistoryQueryWorker::finished, this, &DailyHistoryPage::showResult);
    connect(m_pane, &HistoryResultPane::chartDrawn, this, [this] {
        // std::exchange clears the flag as it tests it, so a later redraw without a new result
        // emits nothing more.
        if (std::exchange(m_awaitingChart, false))
            Q_EMIT queryFinished();
    });
    // A failure also ends the query for listeners waiting on queryFinished; the chart flag is
    // never set on this path.
    connect(m_worker, &HistoryQueryWorker::failed, this, [this](const QString& message) {
        Q_EMIT errorOccurred(message);
        Q_EMIT queryFinished();
    });
}

DailyHistoryPage::~DailyHistoryPage() = default;

void DailyHistoryPage::resetDates(const QDate& today)
{
    m_from->setDate(today);
    // The end date is the next day, so the range covers all of today.
    m_until->setDate(today.addDays(1));
}

bool DailyHistoryPage::isQueryRunning() const
{
    return m_worker->isRunning() || m_awaitingChart;
}

void DailyHistoryPage::runQuery()
{
    const QString instance = m_instance->currentText();
    // These cases return silently, with no signal emitted.
    if (instance.isEmpty() || !m_store->isOpen() || isQueryRunning())
        return;
    // Clearing first empties the grid while the new query runs.
    m_pane->clear();
    m_worker->start(m_store->location(), instance, m_from->date(), m_until->date());
}

void DailyHistoryPage::showResult(const HistoryResult& result)
{
    // The query is finished when its chart is drawn too.
    m_awaitingChart = true;
    // The flag is set before this call so that a chartDrawn emitted from inside setResult still
    // finds it set and ends the query.
    m_pane->setResult(result);
}

QString DailyHistoryPage::currentInstance() const
{
    const HistoryResult& result = m_pane->result();
    const int column = result.columnIndex(QStringLiteral("SQLInstance"));
    // An empty result, or one without the SQLInstance column, gives an empty name.
    if (result.isEmpty() || column < 0)
        return {};
    const QModelIndex current = m_pane->grid()->view()->currentIndex();
    // The view's current row number is used directly as the result row; with no current index, row
    // 0 is used.
    const int row = current.isValid() ? current.row() : 0;
    return result.value(row, column).toString();
}
