#include "views/chartrefresher.h"

#include "sampling/columnstore.h"
#include "sampling/decimation.h"
#include "sampling/memtable.h"
#include "views/chartpage.h"
#include "views/timeserieschart.h"

#include <QPointer>
#include <QTabWidget>
#include <QThread>

#include <vector>

struct ChartRefresher::Job {
    quint64 generation = 0;
    PageId page = PageId::Glance;
    QList<QPointer<TimeSeriesChart>> charts;
    std::vector<int> widths;
    TableSnapshot snapshot;
    QList<QList<QPointF>> points;
    bool hasRows = false;
    bool failed = false;

    void decimateAll()
    {
        points.clear();
        points.reserve(qsizetype(snapshot.series.size()));
        for (size_t i = 0; i < snapshot.series.size(); ++i)
            points.append(decimate(snapshot.times, snapshot.series[i], double(snapshot.firstTime),
                                   double(snapshot.lastTime), widths[i]));
        // The copy is no longer needed; free it on the worker rather than on the GUI thread.
        snapshot.times = {};
        snapshot.series = {};
    }
};

ChartRefresher::ChartRefresher(MemTable* samples, MemTable* waits, QObject* parent)
    : QObject(parent)
    , m_samples(samples)
    , m_waits(waits)
    , m_worker(QStringLiteral("ChartRefresh"))
{}

// A refresh in flight reads only its own copy; the runner lets it end before it goes.
ChartRefresher::~ChartRefresher() = default;

void ChartRefresher::addPage(ChartPage* page)
{
    m_pages.insert(page->pageId(), page);
}

ChartPage* ChartRefresher::page(PageId id) const
{
    return m_pages.value(id);
}

void ChartRefresher::setSelectedPage(std::function<std::optional<PageId>()> selectedPage)
{
    m_selectedPage = std::move(selectedPage);
}

void ChartRefresher::setPageControl(QTabWidget* pageControl)
{
    QPointer<QTabWidget> tabs(pageControl);
    setSelectedPage([this, tabs]() -> std::optional<PageId> {
        QWidget* current = tabs ? tabs->currentWidget() : nullptr;
        for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it)
            if (current && it.value() && (current == it.value() || current->isAncestorOf(it.value())))
                return it.key();
        return std::nullopt;
    });
    // A page brought to the front is drawn from the tables at once rather than at the
    // next sample. Queued: by then the page has its size, which the points are reduced to.
    connect(pageControl, &QTabWidget::currentChanged, this, &ChartRefresher::refreshSelectedPage,
            Qt::QueuedConnection);
}

void ChartRefresher::refreshSelectedPage()
{
    const std::optional<PageId> selected = m_selectedPage ? m_selectedPage() : std::nullopt;
    if (selected && m_pages.value(*selected))
        refreshGraph();
}

// The GUI thread's part: which charts, how wide, and a copy of their columns. nullptr when
// the selected page has no time-series charts ("Wait Detail" among them).
std::shared_ptr<ChartRefresher::Job> ChartRefresher::prepare()
{
    const std::optional<PageId> selected = m_selectedPage ? m_selectedPage() : std::nullopt;
    ChartPage* page = selected ? m_pages.value(*selected).data() : nullptr;
    if (!page)
        return nullptr;
    auto job = std::make_shared<Job>();
    job->generation = ++m_generation;
    job->page = *selected;
    const MemTable* table = page->definition().source == ChartCatalog::Source::Waits ? m_waits : m_samples;
    std::vector<int> columns;
    const int timeColumn = table ? table->columnIndex(u"collection_time") : -1;
    for (qsizetype i = 0; i < page->charts().size(); ++i) {
        job->charts.append(page->charts()[i]);
        job->widths.push_back(page->charts()[i]->plotWidth());
        columns.push_back(table ? table->columnIndex(page->fields()[i]) : -1);
    }
    if (table && timeColumn >= 0) {
        job->snapshot = table->snapshot(timeColumn, columns);
        job->hasRows = !job->snapshot.times.empty();
    } else {
        // No table: every chart shows no points.
        job->snapshot.series.assign(columns.size(), {});
    }
    return job;
}

bool ChartRefresher::startRefreshGraph()
{
    if (m_worker.isRunning())
        return false;
    std::shared_ptr<Job> job = prepare();
    if (!job) {
        finish(nullptr);
        return true;
    }
    m_worker.start(
        this,
        [job] {
            try {
                job->decimateAll();
            } catch (...) {
                // Ends this refresh quietly; the next sampling step starts a new one.
                job->failed = true;
                job->points.clear();
            }
            return job;
        },
        [this](const std::shared_ptr<Job>& done) { deliver(done); });
    return true;
}

void ChartRefresher::refreshGraph()
{
    std::shared_ptr<Job> job = prepare();
    if (job)
        job->decimateAll();
    finish(job);
}

void ChartRefresher::deliver(const std::shared_ptr<Job>& job)
{
    if (job->failed) {
        Q_EMIT refreshFailed(job->page);
        return;
    }
    // A refresh on the GUI thread that ran meanwhile drew newer rows; keep those.
    if (job->generation < m_drawnGeneration)
        return;
    finish(job);
}

void ChartRefresher::finish(const std::shared_ptr<Job>& job)
{
    if (job) {
        m_drawnGeneration = job->generation;
        qint64 xMin = job->snapshot.firstTime;
        qint64 xMax = job->snapshot.lastTime;
        // A single time still gets an axis around it.
        if (job->hasRows && xMin == xMax) {
            xMin -= 30000;
            xMax += 30000;
        }
        for (qsizetype i = 0; i < job->charts.size(); ++i)
            if (TimeSeriesChart* chart = job->charts[i])
                chart->setPoints(job->points.value(i), xMin, xMax);
    }
    if (m_samples)
        m_samples->setDisplayUpdatesEnabled(false);
    if (job)
        Q_EMIT refreshed(job->page);
}
