/*
 * Shows a history result as a grid below a chart of one column over time, and reduces the charted
 * column on a job thread. setResult and clear first move the old result and grid rows into lists
 * that the next drawing job captures. They then bump the result generation and call draw. draw
 * numbers each request and starts no job while m_drawer reports one running. A finished job
 * redraws when its number is stale, so the newest request is the one shown. Row times are parsed
 * once per result and cached in m_times, taken from the first job that still matches the current
 * result generation.
 */
#include "views/history/historyresultpane.h"

#include "core/jobrunner.h"
#include "sampling/decimation.h"
#include "views/bandedgrid.h"
#include "views/timeserieschart.h"

#include <QDateTime>
#include <QHeaderView>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <utility>

namespace {

// Marks a row whose time cell is missing or cannot be parsed; drawColumn skips such rows. The
// smallest qint64 keeps it apart from any time computed from a four-digit year.
constexpr qint64 NoTime = std::numeric_limits<qint64>::min();

// Reads count decimal digits starting at from as a number, or -1 if any of them is not 0 to 9. For
// example, "12:07" read from 3 with count 2 gives 7. The caller must keep from + count within s.
int digits(QStringView s, int from, int count)
{
    int n = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c - u'0');
    }
    return n;
}

// Stored times are "yyyy-MM-dd HH:mm:ss" in the server's local time. A local date-time
// conversion is costly, so it is done once per hour of the day and minutes and seconds
// are added to it.
class TimeReader final {
public:
    qint64 read(const QVariant& v)
    {
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().toMSecsSinceEpoch();
        const QString text = v.toString();
        // Only the fixed separator positions are checked here; characters after the nineteenth are
        // ignored.
        if (text.size() < 19 || text[4] != u'-' || text[7] != u'-' || text[13] != u':' || text[16] != u':')
            return NoTime;
        const QStringView s(text);
        const int y = digits(s, 0, 4), mo = digits(s, 5, 2), d = digits(s, 8, 2);
        const int h = digits(s, 11, 2), mi = digits(s, 14, 2), sec = digits(s, 17, 2);
        if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || sec < 0)
            return NoTime;
        // Packs year, month, day and hour into one number. Year Y, month 3, day 5, hour 14 gives
        // Y*1000000 + 30514. Consecutive rows in the same hour then reuse m_base without a new
        // conversion.
        const qint64 key = ((qint64(y) * 100 + mo) * 100 + d) * 100 + h;
        if (key != m_key) {
            const QDateTime hour(QDate(y, mo, d), QTime(h, 0));
            // An impossible date or hour, such as month 13, gives NoTime and leaves the cache as
            // it was.
            if (!hour.isValid())
                return NoTime;
            m_key = key;
            m_base = hour.toMSecsSinceEpoch();
        }
        // Minutes and seconds are added in milliseconds; 7 minutes 30 seconds adds 450000.
        return m_base + (qint64(mi) * 60 + sec) * 1000;
    }

private:
    // No packed key is negative, so the first text read always converts.
    qint64 m_key = -1;
    qint64 m_base = 0;
};

// Gives one entry per row, in row order, so index i in drawColumn is row i. A negative column
// gives NoTime for every row, and the chart then has no points.
std::vector<qint64> readTimes(const HistoryResult& result, int column)
{
    std::vector<qint64> times;
    times.reserve(size_t(result.rowCount()));
    // A single reader serves all rows so that its hour cache carries from row to row.
    TimeReader reader;
    for (int row = 0; row < result.rowCount(); ++row)
        times.push_back(column >= 0 ? reader.read(result.value(row, column)) : NoTime);
    return times;
}

// The grid reads the result's cells where they are.
class ResultSource final : public GridSource {
public:
    explicit ResultSource(HistoryResult result)
        : m_result(std::move(result))
    {}
    int rowCount() const override { return m_result.rowCount(); }
    QVariant value(int row, int field) const override { return m_result.value(row, field); }

private:
    HistoryResult m_result;
};

// A job's answer: the reduced points, the time range they span (left at 0 when no row has a time),
// and the times it read or was given, which the GUI thread may cache.
struct DrawnColumn {
    QList<QPointF> points;
    qint64 from = 0;
    qint64 to = 0;
    std::shared_ptr<const std::vector<qint64>> times;
};

// One column as a chart of that many pixels shows it. Runs on the job thread over values
// the GUI thread never changes (a result's copies share them).
DrawnColumn drawColumn(const HistoryResult& rows, std::shared_ptr<const std::vector<qint64>> times,
                       int timeColumn, int column, int pixelWidth)
{
    DrawnColumn out;
    // The first job for a result gets no times and parses them. Later jobs reuse the shared
    // vector.
    if (!times)
        times = std::make_shared<const std::vector<qint64>>(readTimes(rows, timeColumn));
    out.times = times;
    std::vector<qint64> at;
    std::vector<double> values;
    at.reserve(times->size());
    values.reserve(times->size());
    for (size_t i = 0; i < times->size(); ++i) {
        // Rows without a time are dropped, and values is filled in step, so at[k] and values[k]
        // stay paired.
        if ((*times)[i] == NoTime)
            continue;
        at.push_back((*times)[i]);
        values.push_back(rows.number(int(i), column));
    }
    if (at.empty())
        return out;
    // The range comes from the smallest and largest time rather than the first and last row, so
    // the rows need not be sorted.
    const auto [lo, hi] = std::minmax_element(at.begin(), at.end());
    out.from = *lo;
    out.to = *hi;
    out.points = decimate(at, values, double(*lo), double(*hi), pixelWidth);
    return out;
}

} // namespace

HistoryResultPane::HistoryResultPane(const QList<GridColumn>& columns, const QString& initialField,
                                     const QStringList& notCharted, QWidget* parent)
    : QWidget(parent)
    , m_model(new GridModel(this))
    , m_grid(new BandedGrid)
    , m_chart(new TimeSeriesChart)
    , m_splitter(new QSplitter(Qt::Vertical, this))
    , m_initialField(initialField)
    , m_notCharted(notCharted)
    , m_chartField(initialField)
    , m_drawer(new JobRunner(QStringLiteral("HistoryChart"), this))
{
    m_model->setColumns(columns);
    m_grid->setModel(m_model);
    QList<int> widths;
    for (const GridColumn& c : columns)
        widths << c.width;
    m_grid->setColumnWidths(widths);
    m_model->setBoldHeaders(true);
    QHeaderView* header = m_grid->view()->horizontalHeader();
    header->setToolTip(tr("Click a column header to draw that column in the chart"));
    // Header clicks go to chooseColumn, which ignores the columns in notCharted.
    connect(m_grid, &BandedGrid::headerClicked, this, &HistoryResultPane::chooseColumn);

    TimeSeriesChart::Look look;
    look.markNewest = false;
    look.background = Qt::black;
    look.title = Qt::yellow;
    look.labels = Qt::white;
    look.area = QColor(0x2e, 0xc4, 0x5a);
    look.grid = QColor(0x3a, 0x3a, 0x3a);
    m_chart->setLook(look);
    m_chart->setChartTitle(promptTitle());

    // addWidget reparents the chart and grid, created without a parent, to the splitter.
    m_splitter->addWidget(m_chart);
    m_splitter->addWidget(m_grid);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({382, 204});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
}

QString HistoryResultPane::promptTitle()
{
    return QStringLiteral("(click the data column header to draw the chart)");
}

QString HistoryResultPane::chartTitle() const
{
    return m_chart->chartTitle();
}

void HistoryResultPane::retireResult()
{
    // Months of samples hold a million texts: the next drawing job lets go of them on its
    // thread, not the window's.
    m_retired.append(std::exchange(m_result, HistoryResult()));
    // The grid's rows are retired as well, since their ResultSource holds its own copy of the old
    // result.
    m_retiredRows.append(m_model->rows());
}

void HistoryResultPane::setResult(const HistoryResult& result)
{
    retireResult();
    m_result = result;
    // The grid reads through a ResultSource holding a copy of result, next to m_result.
    m_model->setRows(GridRows{result.columns, {}, std::make_shared<ResultSource>(result)});
    // A new result starts at its first row and first column, where the time is.
    m_grid->view()->scrollToTop();
    m_grid->view()->horizontalScrollBar()->setValue(0);
    // The cached times belong to the old result. Bumping the generation stops a job still running
    // for it from storing its times.
    m_times.reset();
    ++m_resultGeneration;
    // Each new result goes back to the initial field, even if another column was chosen. The title
    // changes only if that field is among the columns.
    m_chartField = m_initialField;
    const QList<GridColumn>& columns = m_model->columns();
    for (const GridColumn& c : columns)
        if (c.field == m_initialField)
            m_chart->setChartTitle(c.caption);
    draw();
}

void HistoryResultPane::clear()
{
    // Unlike setResult, this keeps m_chartField and the title. draw then runs against the
    // default-constructed m_result that retireResult leaves.
    retireResult();
    m_model->clear();
    m_times.reset();
    ++m_resultGeneration;
    draw();
}

void HistoryResultPane::chooseColumn(int column)
{
    // A field listed in m_notCharted, compared ignoring case, leaves the chart and its title
    // unchanged.
    const QString field = m_model->fieldName(column);
    for (const QString& skip : m_notCharted)
        if (field.compare(skip, Qt::CaseInsensitive) == 0)
            return;
    m_chartField = field;
    m_chart->setChartTitle(m_model->headerData(column, Qt::Horizontal).toString());
    draw();
}

int HistoryResultPane::fieldIndex(const QString& name) const
{
    // An empty name gives -1 without a lookup, so an empty chart field draws nothing.
    if (name.isEmpty())
        return -1;
    return ::fieldIndex(m_result.columns, name);
}

void HistoryResultPane::draw()
{
    // Every request takes a new number, including those that return early below, so a job that
    // answers later finds itself stale.
    const quint64 generation = ++m_drawGeneration;
    const int column = fieldIndex(m_chartField);
    // With nothing to draw, the chart is blanked at once and chartDrawn is still emitted,
    // synchronously, so a caller waiting on it is not left waiting.
    if (column < 0 || m_result.isEmpty()) {
        m_chart->setPoints({});
        Q_EMIT chartDrawn();
        return;
    }
    // The job in hand delivers first; its answer then starts the newest request.
    if (m_drawer->isRunning())
        return;
    // This may be -1; every row then reads as NoTime and the answer has no points.
    const int timeColumn = fieldIndex(QStringLiteral("collection_time"));
    const int width = m_chart->plotWidth();
    const quint64 resultGeneration = m_resultGeneration;
    m_drawer->start(
        this,
        [retired = std::exchange(m_retired, {}), retiredRows = std::exchange(m_retiredRows, {}),
         result = m_result, times = m_times, timeColumn, column,
         width] { return drawColumn(result, times, timeColumn, column, width); },
        [this, generation, resultGeneration](DrawnColumn drawn) {
            // Times are kept only if the result has not changed since the job started.
            if (resultGeneration == m_resultGeneration)
                m_times = drawn.times;
            // A newer request came in while this job ran, and draw starts it now, using any times
            // just cached.
            if (generation != m_drawGeneration) {
                draw();
                return;
            }
            if (drawn.points.isEmpty())
                m_chart->setPoints({});
            else
                m_chart->setPoints(drawn.points, drawn.from, drawn.to);
            Q_EMIT chartDrawn();
        });
}
