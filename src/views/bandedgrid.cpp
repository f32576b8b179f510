/*
 * A table widget with a filter box on top, an optional strip of band captions, and a footer strip
 * of summaries below. The caller's model passes through RowFilterModel, then an optional sort
 * proxy, then an optional grouping model, and the main view and an overlaid frozen view both show
 * the outermost of these while sharing one selection model. The frozen view lies over the main
 * view's left edge and repeats the fixed first band's leading columns, so they stay put while the
 * rest scroll; updateFrozen keeps its widths, hidden columns and geometry in step. sourceRow maps
 * a shown row back through each layer, and one event filter handles copy, Escape, menus, tooltips
 * and resizes for the child widgets.
 */
#include "views/bandedgrid.h"

#include "views/displayformat.h"
#include "views/gridmodel.h"
#include "views/grouprowsmodel.h"
#include "views/headerstrip.h"
#include "views/rowfiltermodel.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// Both views get the same read-only, cell-selecting setup and row height, so their rows line up
// when the frozen view is drawn over the main one.
void setUpView(QTableView* view, int rowHeight)
{
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setAlternatingRowColors(true);
    view->setWordWrap(false);
    view->verticalHeader()->setDefaultSectionSize(rowHeight);
    view->verticalHeader()->setVisible(false);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setSectionsClickable(true);
}

// A caption as a menu shows it: an ampersand is text, not a shortcut's mark.
QString mnemonicFree(QString text)
{
    // "R&D" becomes "R&&D", which a menu shows as "R&D" with no shortcut.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

// The frozen view is a child of the main view so that updateFrozen can place it over the main
// viewport's left edge.
BandedGrid::BandedGrid(QWidget* parent)
    : QWidget(parent)
    , m_view(new QTableView(this))
    , m_frozen(new QTableView(m_view))
    , m_bands(new HeaderStrip(m_view, this))
    , m_footer(new HeaderStrip(m_view, this))
    , m_filter(new RowFilterModel(this))
    , m_filterBox(new QLineEdit(this))
    , m_filterBar(new QHBoxLayout)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_filterBox->setObjectName(QStringLiteral("gridFilter"));
    m_filterBox->setPlaceholderText(QStringLiteral("Filter"));
    m_filterBox->setToolTip(
        QStringLiteral("Shows the rows with this text in a shown column; Escape clears it"));
    m_filterBox->setClearButtonEnabled(true);
    m_filterBox->setMaximumWidth(260);
    m_filterBox->installEventFilter(this);
    m_filterBar->setContentsMargins(2, 2, 2, 2);
    m_filterBar->addWidget(m_filterBox);
    m_filterBar->addStretch(1);
    layout->addLayout(m_filterBar);
    // The filter asks the main view which columns are hidden, so only text in a shown column lets
    // a row through.
    m_filter->setColumnShown([this](int column) { return !m_view->isColumnHidden(column); });
    connect(m_filterBox, &QLineEdit::textChanged, m_filter, &RowFilterModel::setText);
    layout->addWidget(m_bands);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);
    m_bands->hide();
    m_footer->hide();

    // The row height is six pixels above the font height: a 15-pixel font gives 21-pixel rows in
    // both views.
    const int rowHeight = fontMetrics().height() + 6;
    setUpView(m_view, rowHeight);
    setUpView(m_frozen, rowHeight);
    // By pixel, so that every column can be scrolled out from under the fixed band.
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The frozen view takes no focus and has no scroll bars: keys and scrolling go to the main
    // view, and the vertical position is mirrored by the connections below.
    m_frozen->setFocusPolicy(Qt::NoFocus);
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_frozen->setFrameShape(QFrame::NoFrame);
    m_frozen->hide();

    QHeaderView* header = m_view->horizontalHeader();
    header->setContextMenuPolicy(Qt::DefaultContextMenu);
    header->installEventFilter(this);
    m_frozen->horizontalHeader()->installEventFilter(this);
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    m_frozen->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionClicked, this, &BandedGrid::headerClicked);
    connect(m_frozen->horizontalHeader(), &QHeaderView::sectionClicked, this, &BandedGrid::headerClicked);
    auto repaint = [this] {
        m_bands->update();
        m_footer->update();
    };
    connect(header, &QHeaderView::sectionResized, this, [this, repaint](int column, int, int size) {
        // A column the user sized keeps its width.
        if (!m_fittingColumns && !m_fittingFrozen && QApplication::mouseButtons() != Qt::NoButton)
            m_fittedColumns.remove(column);
        // The width a fixed band's column has unless the band must give some up to fit.
        if (!m_fittingFrozen && column < fixedColumns()) {
            // Band widths are indexed by column; a slot not yet known holds -1 until updateFrozen
            // reads the view's width into it.
            if (m_bandWidths.size() <= column)
                m_bandWidths.resize(column + 1, -1);
            m_bandWidths[column] = size;
        }
        // A held column's copy in the frozen view follows the main view's width.
        if (column < m_frozenColumns)
            m_frozen->setColumnWidth(column, size);
        updateFrozen();
        repaint();
    });
    connect(header, &QHeaderView::geometriesChanged, this, [this, repaint] {
        updateFrozen();
        repaint();
    });
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    // Each vertical scroll bar drives the other; setValue with an unchanged value emits nothing,
    // which ends the round trip.
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, m_frozen->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(m_frozen->verticalScrollBar(), &QScrollBar::valueChanged, m_view->verticalScrollBar(),
            &QScrollBar::setValue);
}

BandedGrid::~BandedGrid() = default;

void BandedGrid::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        m_view->horizontalHeader()->setFont(font());
        m_frozen->horizontalHeader()->setFont(font());
        updateFrozen();
    }
    QWidget::changeEvent(event);
}

void BandedGrid::setModel(QAbstractItemModel* model)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = model;
    m_filter->setSourceModel(model);
    // The chain is filter, then sorter, then grouper, each only when present; the views get the
    // outermost one, or nothing when the model is null.
    QAbstractItemModel* shown = model ? m_filter : nullptr;
    if (m_sorter) {
        m_sorter->setSourceModel(shown);
        shown = m_sorter;
    }
    if (m_grouper) {
        m_grouper->setSourceModel(shown);
        shown = m_grouper;
    }
    m_view->setModel(shown);
    m_frozen->setModel(shown);
    // This must come after both setModel calls, because setting a model gives a view a new
    // selection model of its own.
    m_frozen->setSelectionModel(m_view->selectionModel());
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, &BandedGrid::updateStrips);
        connect(model, &QAbstractItemModel::rowsInserted, this, &BandedGrid::updateStrips);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &BandedGrid::updateStrips);
        connect(model, &QAbstractItemModel::dataChanged, this, &BandedGrid::updateStrips);
        // After a reset the fitted columns may only widen, so a data refresh never makes a column
        // jump narrower.
        connect(model, &QAbstractItemModel::modelReset, this, [this] { fitColumns(false); });
        connect(model, &QAbstractItemModel::modelReset, this, &BandedGrid::updateFrozen);
    }
    // The signal carries the caller's row, or -1 for a group heading.
    if (QItemSelectionModel* selection = m_view->selectionModel())
        connect(selection, &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex& current) { Q_EMIT currentRowChanged(sourceRow(current)); });
    // A new model starts with new header sections: the widths are set again.
    m_bandWidths.clear();
    applyColumnWidths();
    updateStrips();
    updateFrozen();
}

void BandedGrid::setBands(const QList<Band>& bands)
{
    m_bandList = bands;
    updateStrips();
    updateFrozen();
}

void BandedGrid::setFirstBandFixed(bool fixed)
{
    m_firstBandFixed = fixed;
    updateStrips();
    updateFrozen();
}

void BandedGrid::setFooters(const QList<Footer>& footers)
{
    m_footerList = footers;
    updateStrips();
}

void BandedGrid::setColumnWidths(const QList<int>& widths)
{
    m_columnWidths = widths;
    m_fittedColumns.clear();
    // A width of zero or less asks for fitting: with {120, 0, -1} column 0 is set to 120 and
    // columns 1 and 2 are fitted.
    for (int i = 0; i < widths.size(); ++i)
        if (widths[i] <= 0)
            m_fittedColumns.insert(i);
    applyColumnWidths();
}

void BandedGrid::applyColumnWidths()
{
    for (int i = 0; i < m_columnWidths.size(); ++i)
        if (m_columnWidths[i] > 0)
            m_view->setColumnWidth(i, m_columnWidths[i]);
    // Here the fitted columns may shrink as well as grow.
    fitColumns(true);
}

void BandedGrid::fitColumns(bool mayNarrow)
{
    const QAbstractItemModel* m = m_view->model();
    if (!m || m_fittedColumns.isEmpty())
        return;
    // The values of so many rows tell a column's typical width; a long text (a batch, a
    // path) is cut at the widest width a fitted column takes, its tooltip shows it whole.
    constexpr int SampleRows = 200;
    constexpr int WidestFit = 260;
    constexpr int Narrowest = 40;
    QHeaderView* header = m_view->horizontalHeader();
    const QFontMetrics metrics(m_view->font());
    const int padding = 2 * m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 8;
    // The flag tells the sectionResized handler that these width changes come from fitting and not
    // from the user.
    m_fittingColumns = true;
    for (int c : std::as_const(m_fittedColumns)) {
        if (c >= m->columnCount())
            continue;
        int values = 0;
        // At most SampleRows rows from the top are measured; grouper headings are skipped and not
        // counted toward the sample.
        for (int r = 0, sampled = 0; r < m->rowCount() && sampled < SampleRows; ++r) {
            if (m_grouper && m_grouper->isHeading(r))
                continue;
            ++sampled;
            const QModelIndex index = m->index(r, c);
            QFont font = m_view->font();
            // A cell's own font role is merged over the view's font, so a bold cell is measured
            // bold.
            if (const QVariant role = index.data(Qt::FontRole); role.isValid())
                font = role.value<QFont>().resolve(font);
            const QFontMetrics cell = font == m_view->font() ? metrics : QFontMetrics(font);
            values =
                std::max(values, cell.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + padding);
        }
        // Worked example: measured 420 with a hint of 60 gives max(40, 60, 260) = 260; measured 25
        // with a hint of 30 gives 40.
        const int width = std::max({Narrowest, header->sectionSizeHint(c), std::min(values, WidestFit)});
        // When mayNarrow is set, any differing width is applied; otherwise only a wider fit is, so
        // a column the user widened stays as it is.
        if (mayNarrow ? width != m_view->columnWidth(c) : width > m_view->columnWidth(c))
            m_view->setColumnWidth(c, width);
    }
    m_fittingColumns = false;
}

void BandedGrid::setSortingEnabled(bool enabled)
{
    // Asking for the state already in force does nothing.
    if (enabled == (m_sorter != nullptr))
        return;
    if (enabled) {
        m_sorter = new QSortFilterProxyModel(this);
        m_sorter->setSortRole(Qt::EditRole);
        m_sorter->setSortCaseSensitivity(Qt::CaseInsensitive);
    } else {
        delete m_sorter;
        m_sorter = nullptr;
    }
    // Rebuilds the proxy chain with or without the sorter.
    setModel(m_source);
    m_view->setSortingEnabled(enabled);
    m_frozen->setSortingEnabled(enabled);
    // Unsorted until the user clicks a header.
    if (enabled) {
        // A section of -1 shows no sort indicator.
        m_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        m_frozen->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    }
}

int BandedGrid::sourceRow(const QModelIndex& viewIndex) const
{
    if (!viewIndex.isValid())
        return -1;
    int row = viewIndex.row();
    if (m_grouper) {
        // Rows map from the outside in: grouper, then sorter, then filter; a grouper heading has
        // no source row and gives -1. Only the row matters, so column 0 indexes each proxy.
        row = m_grouper->sourceRow(row);
        if (row < 0)
            return -1;
    }
    if (m_sorter)
        row = m_sorter->mapToSource(m_sorter->index(row, 0)).row();
    return row < 0 ? -1 : m_filter->mapToSource(m_filter->index(row, 0)).row();
}

void BandedGrid::setRowFilter(std::function<bool(int row)> test)
{
    m_filter->setRowTest(std::move(test));
}

void BandedGrid::refilter()
{
    m_filter->refilter();
}

void BandedGrid::addFilterWidget(QWidget* widget)
{
    // Inserted before the trailing stretch, so added widgets line up after the filter box from
    // left to right.
    m_filterBar->insertWidget(m_filterBar->count() - 1, widget);
}

QString BandedGrid::selectedRowsText() const
{
    const QAbstractItemModel* m = m_view->model();
    const QItemSelectionModel* selection = m_view->selectionModel();
    if (!m || !selection || !selection->hasSelection())
        return {};
    QList<int> rows;
    for (const QModelIndex& index : selection->selectedIndexes())
        if (!rows.contains(index.row()) && sourceRow(index) >= 0)
            rows.append(index.row());
    if (rows.isEmpty())
        return {};
    std::sort(rows.begin(), rows.end());
    const QHeaderView* header = m_view->horizontalHeader();
    QList<int> columns;
    // Columns follow their visual order after any dragging, and hidden ones are left out.
    for (int v = 0; v < header->count(); ++v)
        if (const int c = header->logicalIndex(v); c >= 0 && !m_view->isColumnHidden(c))
            columns.append(c);
    // A tab or a line break inside a value would split it into cells or rows of its own.
    const auto cell = [](QString text) {
        for (QChar& ch : text)
            if (ch == QLatin1Char('\t') || ch == QLatin1Char('\n') || ch == QLatin1Char('\r'))
                ch = QLatin1Char(' ');
        return text;
    };
    QStringList lines;
    QStringList captions;
    for (int c : columns)
        captions.append(cell(m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()));
    lines.append(captions.join(QLatin1Char('\t')));
    for (int r : rows) {
        QStringList values;
        for (int c : columns)
            values.append(cell(m->index(r, c).data(Qt::DisplayRole).toString()));
        lines.append(values.join(QLatin1Char('\t')));
    }
    // Example: columns A and B with rows x, y and z, w give "A\tB\nx\ty\nz\tw\n", ending in a line
    // break.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void BandedGrid::copySelectedRows()
{
    // With nothing selected the clipboard keeps what it holds.
    const QString text = selectedRowsText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void BandedGrid::setGroupColumn(int column)
{
    // A negative column removes grouping; any other column creates the grouper if needed and
    // groups by that column.
    if (column < 0) {
        delete m_grouper;
        m_grouper = nullptr;
    } else {
        if (!m_grouper) {
            m_grouper = new GroupRowsModel(this);
            // Every regrouping resets the grouper, which lays the heading spans out again.
            connect(m_grouper, &QAbstractItemModel::modelReset, this, &BandedGrid::updateGroupSpans);
        }
        m_grouper->setGroupColumn(column);
    }
    setModel(m_source);
    updateGroupSpans();
}

void BandedGrid::updateGroupSpans()
{
    m_view->clearSpans();
    m_frozen->clearSpans();
    if (!m_grouper)
        return;
    const int columns = m_grouper->columnCount();
    for (int r = 0; r < m_grouper->rowCount(); ++r) {
        if (!m_grouper->isHeading(r))
            continue;
        // A heading row spans every column in both views, so its text is not cut at the first
        // column.
        m_view->setSpan(r, 0, 1, columns);
        m_frozen->setSpan(r, 0, 1, columns);
    }
}

int BandedGrid::currentRow() const
{
    return sourceRow(m_view->currentIndex());
}

BandedGrid::Shown BandedGrid::shown() const
{
    Shown out;
    const QAbstractItemModel* m = m_view->model();
    if (!m)
        return out;
    const QHeaderView* header = m_view->horizontalHeader();
    QList<int> columns;
    // Captions and formats follow the shown columns in visual order; the bands are mapped to
    // positions in that list.
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (c >= 0 && c < m->columnCount() && !m_view->isColumnHidden(c))
            columns.append(c);
    }
    for (int c : columns) {
        out.captions.append(m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
        out.formats.append(m->headerData(c, Qt::Horizontal, GridModel::FormatRole).toString());
    }
    // A band covers the runs of its shown columns; a band with none shown is left out.
    for (const Band& band : m_bandList) {
        for (qsizetype i = 0; i < columns.size();) {
            const auto inBand = [&](qsizetype k) {
                return columns[k] >= band.firstColumn && columns[k] < band.firstColumn + band.columnCount;
            };
            if (!inBand(i)) {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < columns.size() && inBand(end))
                ++end;
            // Worked example: a band over columns 2 to 4, with column 3 hidden and shown columns
            // [0, 1, 2, 4, 5], gives one run at positions 2 and 3, so {caption, 2, 2}. A band
            // whose columns were dragged apart gives one entry per run.
            out.bands.append({band.caption, int(i), int(end - i)});
            i = end;
        }
    }
    const int rows = m->rowCount();
    out.rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QVariantList values;
        values.reserve(columns.size());
        if (m_grouper && m_grouper->isHeading(r)) {
            // A heading row keeps only its first cell's display text, padded with null values to
            // the row's width.
            values.append(m->index(r, 0).data(Qt::DisplayRole));
            values.resize(columns.size());
        } else {
            for (int c : columns)
                values.append(m->index(r, c).data(Qt::EditRole));
        }
        out.rows.append(std::move(values));
    }
    return out;
}

QString BandedGrid::footerText(int column) const
{
    // The rows the filter lets through.
    const QAbstractItemModel* m = m_source ? m_filter : nullptr;
    if (!m)
        return {};
    for (const Footer& f : m_footerList) {
        if (f.column != column)
            continue;
        const int rows = m->rowCount();
        // Count gives every filtered row, including rows whose cell in this column is empty.
        if (f.kind == Summary::Count)
            return QLocale().toString(rows);
        double sum = 0, lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
        int n = 0;
        for (int r = 0; r < rows; ++r) {
            const QVariant v = m->index(r, column).data(Qt::EditRole);
            // Null and invalid values are skipped. Worked example: 4, null, 8 give Sum 12, Average
            // 6, Min 4, Max 8, while Count gives 3.
            if (v.isNull() || !v.isValid())
                continue;
            const double d = v.toDouble();
            sum += d;
            lo = qMin(lo, d);
            hi = qMax(hi, d);
            ++n;
        }
        double result = 0;
        switch (f.kind) {
        case Summary::Sum:
            result = sum;
            break;
        case Summary::Average:
            // With no values in the column, Average, Min and Max all give 0.
            result = n ? sum / n : 0;
            break;
        case Summary::Min:
            result = n ? lo : 0;
            break;
        case Summary::Max:
            result = n ? hi : 0;
            break;
        case Summary::Count:
            break;
        }
        // Without a format of its own a footer uses "###,##0.##".
        return DisplayFormat::format(result, f.format.isEmpty() ? QStringLiteral("###,##0.##") : f.format);
    }
    return {};
}

void BandedGrid::setColumnHidden(int column, bool hidden)
{
    m_view->setColumnHidden(column, hidden);
    // The frozen view mirrors only the columns it holds.
    if (column < m_frozenColumns)
        m_frozen->setColumnHidden(column, hidden);
    // Which columns are shown changes what the filter text matches, so rows are tested again, but
    // only when a text is set.
    if (!m_filter->text().isEmpty())
        m_filter->refilter();
    updateFrozen();
    m_bands->update();
    m_footer->update();
}

void BandedGrid::setBandHidden(int band, bool hidden)
{
    if (band < 0 || band >= m_bandList.size())
        return;
    const Band& b = m_bandList[band];
    for (int c = b.firstColumn; c < b.firstColumn + b.columnCount; ++c)
        setColumnHidden(c, hidden);
}

bool BandedGrid::isColumnHidden(int column) const
{
    return m_view->isColumnHidden(column);
}

int BandedGrid::fixedColumns() const
{
    if (!m_firstBandFixed || m_bandList.isEmpty())
        return 0;
    // Every column before the end of the first band is fixed: a first band at 0 with 3 columns
    // fixes columns 0 to 2.
    return m_bandList.first().firstColumn + m_bandList.first().columnCount;
}

void BandedGrid::updateStrips()
{
    QList<HeaderStrip::Cell> bands;
    for (qsizetype i = 0; i < m_bandList.size(); ++i) {
        const Band& b = m_bandList[i];
        // A fixed band too wide to hold whole keeps its leading columns in place; the
        // caption goes over both parts.
        const int held = i == 0 ? std::clamp(m_frozenColumns - b.firstColumn, 0, b.columnCount) : 0;
        if (held > 0)
            bands.append({b.firstColumn, held, b.caption, true, true});
        if (held < b.columnCount)
            bands.append({b.firstColumn + held, b.columnCount - held, b.caption, true, false});
    }
    m_bands->setCells(bands);

    QList<HeaderStrip::Cell> footers;
    for (const Footer& f : m_footerList)
        footers.append({f.column, 1, footerText(f.column), true, f.column < m_frozenColumns});
    m_footer->setCells(footers);
}

void BandedGrid::updateFrozen()
{
    // Guards against re-entry: the setColumnWidth calls below raise sectionResized, and its
    // handler calls updateFrozen again.
    if (m_fittingFrozen)
        return;
    m_fittingFrozen = true;
    const int fixed = m_view->model() ? std::min(fixedColumns(), m_view->model()->columnCount()) : 0;
    // The fixed band may take up to two thirds of the viewport's width.
    const int room = m_view->viewport()->width() * 2 / 3;
    // A fixed band that would take most of the view gives up as much of its width beyond
    // its captions as it must to fit, and has it back when the view is wide again.
    if (fixed > 0 && m_view->isVisible() && room > 0) {
        QHeaderView* header = m_view->horizontalHeader();
        if (m_bandWidths.size() < fixed)
            m_bandWidths.resize(fixed, -1);
        int wanted = 0;
        int excess = 0;
        for (int c = 0; c < fixed; ++c) {
            // A fixed column's wanted width is read from the view the first time it is seen.
            if (m_bandWidths[c] < 0)
                m_bandWidths[c] = m_view->columnWidth(c);
            if (m_view->isColumnHidden(c))
                continue;
            wanted += m_bandWidths[c];
            // The excess is each column's width above its section size hint, which is what the
            // band can give up without cutting into its captions.
            excess += std::max(0, m_bandWidths[c] - header->sectionSizeHint(c));
        }
        const int need = std::max(0, wanted - room);
        for (int c = 0; c < fixed; ++c) {
            if (m_view->isColumnHidden(c))
                continue;
            const int spare = std::max(0, m_bandWidths[c] - header->sectionSizeHint(c));
            // Worked example: wanted 900 and room 600 give need 300; spares of 200 and 400 give
            // excess 600, so cuts of 100 and 200, rounded up so that together they reach need.
            // When need is at least excess, each column drops to its hint.
            const int cut = need == 0 || excess == 0 ? 0
                            : need >= excess         ? spare
                                                     : int((qint64(spare) * need + excess - 1) / excess);
            // The width is set only when it changes, which keeps the resize signals from firing to
            // no purpose.
            if (m_view->columnWidth(c) != m_bandWidths[c] - cut)
                m_view->setColumnWidth(c, m_bandWidths[c] - cut);
        }
    }
    // The band's columns stay in place as far as they fit into two thirds of the view; a
    // band still wider keeps its leading columns there and lets the others scroll.
    int held = 0;
    int width = 0;
    for (int c = 0; c < fixed; ++c) {
        if (m_view->isColumnHidden(c))
            continue;
        const int w = m_view->columnWidth(c);
        // The first shown column is held if it leaves 40 pixels of the viewport, and each later
        // one only while the total stays within room. Example: viewport 900, room 600, widths 300,
        // 250, 100: totals 300 and 550 fit, 650 does not, so two columns are held at width 550.
        if (width + w > (width == 0 ? m_view->viewport()->width() - 40 : room))
            break;
        width += w;
        held = c + 1;
    }
    const int wasHeld = m_frozenColumns;
    m_frozenColumns = held;
    m_frozenWidth = width;
    m_bands->setFixedRight(width);
    m_footer->setFixedRight(width);
    // The band strip's held and scrolling cells depend on the held count, so the strips are
    // rebuilt when it changes.
    if (wasHeld != m_frozenColumns)
        updateStrips();
    if (m_frozenColumns == 0) {
        m_frozen->hide();
        m_fittingFrozen = false;
        return;
    }
    const int columns = m_view->model()->columnCount();
    for (int c = 0; c < columns; ++c) {
        const bool inBand = c < m_frozenColumns;
        // The frozen view shows only the held columns that the main view also shows.
        m_frozen->setColumnHidden(c, !inBand || m_view->isColumnHidden(c));
        if (inBand)
            m_frozen->setColumnWidth(c, m_view->columnWidth(c));
    }
    m_frozen->show();
    // The main viewport is stacked under the frozen view, so the frozen view draws on top of it.
    m_view->viewport()->stackUnder(m_frozen);
    const int frame = m_view->frameWidth();
    m_frozen->horizontalHeader()->setFixedHeight(m_view->horizontalHeader()->height());
    // Placed inside the main view's frame at the top left, exactly as wide as the held columns and
    // tall enough for the header and the viewport.
    m_frozen->setGeometry(frame, frame, width,
                          m_view->viewport()->height() + m_view->horizontalHeader()->height());
    m_frozen->verticalScrollBar()->setValue(m_view->verticalScrollBar()->value());
    m_fittingFrozen = false;
}

QMenu* BandedGrid::createHeaderMenu()
{
    // The menu is parented to the grid; with no model it stays empty.
    auto* menu = new QMenu(this);
    QAbstractItemModel* shown = m_view->model();
    if (!shown)
        return menu;
    auto addColumn = [this, shown](QMenu* into, int c) {
        QAction* a = into->addAction(mnemonicFree(shown->headerData(c, Qt::Horizontal).toString()));
        a->setCheckable(true);
        a->setChecked(!m_view->isColumnHidden(c));
        connect(a, &QAction::toggled, this, [this, c](bool on) { setColumnHidden(c, !on); });
    };
    // A menu of every column of a wide grid would run off the screen: then each band, or
    // without bands each run of columns, gets a submenu of its own.
    constexpr int MostItemsInOneMenu = 24;
    if (m_bandList.isEmpty()) {
        const int columns = shown->columnCount();
        // Without bands, more than 24 columns are split into submenus of 20: 50 columns give
        // submenus for columns 0 to 19, 20 to 39 and 40 to 49, each titled with its first and last
        // caption.
        const int perMenu = columns > MostItemsInOneMenu ? 20 : columns;
        for (int first = 0; first < columns; first += perMenu) {
            const int last = std::min(columns, first + perMenu) - 1;
            QMenu* into = menu;
            if (perMenu < columns)
                into = menu->addMenu(mnemonicFree(shown->headerData(first, Qt::Horizontal).toString() +
                                                  QStringLiteral(" \u2026 ") +
                                                  shown->headerData(last, Qt::Horizontal).toString()));
            for (int c = first; c <= last; ++c)
                addColumn(into, c);
        }
        return menu;
    }
    // With bands, each band gets its own submenu once the columns plus the band items pass 24; 20
    // columns in 5 bands already make 25.
    const bool perBand = shown->columnCount() + m_bandList.size() > MostItemsInOneMenu;
    for (qsizetype b = 0; b < m_bandList.size(); ++b) {
        const Band& band = m_bandList[b];
        const QString caption = mnemonicFree(band.caption.trimmed());
        QMenu* into = perBand ? menu->addMenu(caption) : menu;
        QAction* whole = into->addAction(caption);
        QFont bold = whole->font();
        bold.setBold(true);
        whole->setFont(bold);
        whole->setCheckable(true);
        bool anyShown = false;
        for (int c = band.firstColumn; c < band.firstColumn + band.columnCount; ++c)
            anyShown |= !m_view->isColumnHidden(c);
        // A band's item is checked while any of its columns is shown; toggling it shows or hides
        // all of them.
        whole->setChecked(anyShown);
        connect(whole, &QAction::toggled, this, [this, b](bool on) { setBandHidden(int(b), !on); });
        if (perBand)
            into->addSeparator();
        for (int c = band.firstColumn; c < band.firstColumn + band.columnCount && c < shown->columnCount();
             ++c)
            addColumn(into, c);
        if (!perBand)
            menu->addSeparator();
    }
    return menu;
}

bool BandedGrid::showClippedText(QTableView* view, const QPoint& viewportPos, const QPoint& globalPos)
{
    // Returns true when the tooltip event has been dealt with, by showing or hiding the tip; false
    // lets the default tooltip handling run.
    const QModelIndex index = view->indexAt(viewportPos);
    if (!index.isValid())
        return false;
    // The model's own tooltip (a chain head's, a heading's) goes through as it is.
    if (!index.data(Qt::ToolTipRole).toString().isEmpty())
        return false;
    const QString text = index.data(Qt::DisplayRole).toString();
    // The text is measured with the main view's font, keeping 8 pixels of room for the cell's
    // margins.
    const int room = view->visualRect(index).width() - 8;
    if (text.isEmpty() || m_view->fontMetrics().horizontalAdvance(text) <= room) {
        QToolTip::hideText();
        return true;
    }
    // A long text (a batch, a plan) is shown in part; the memos show it whole.
    constexpr int MaxTipChars = 2000;
    // Tips longer than MaxTipChars are cut and end in an ellipsis.
    QToolTip::showText(globalPos, text.size() > MaxTipChars ? text.left(MaxTipChars) + u'…' : text, m_view);
    return true;
}

QMenu* BandedGrid::createRowMenu()
{
    auto* menu = new QMenu(this);
    // Handlers fill the menu for the current source row, which is -1 on a heading or with no
    // current row.
    Q_EMIT rowMenuRequested(currentRow(), menu);
    return menu;
}

bool BandedGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_view || watched == m_filterBox)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (watched == m_view && key->matches(QKeySequence::Copy)) {
            copySelectedRows();
            return true;
        }
        // Escape is taken only while the filter has text; otherwise the key goes on as usual.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
            !m_filterBox->text().isEmpty()) {
            m_filterBox->clear();
            return true;
        }
    }
    if (event->type() == QEvent::ContextMenu &&
        (watched == m_view->horizontalHeader() || watched == m_frozen->horizontalHeader())) {
        QMenu* menu = createHeaderMenu();
        // The popup deletes itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    if (event->type() == QEvent::ContextMenu &&
        (watched == m_view->viewport() || watched == m_frozen->viewport())) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        QTableView* view = watched == m_view->viewport() ? m_view : m_frozen;
        // The row clicked is the one the menu acts on, unless it is part of the selection.
        const QModelIndex index = view->indexAt(menuEvent->pos());
        // A right click on an unselected cell makes it current; a click inside the selection keeps
        // the selection, so the menu acts on it.
        if (index.isValid() && !m_view->selectionModel()->isSelected(index))
            m_view->setCurrentIndex(index);
        QMenu* menu = createRowMenu();
        // A menu that no handler filled is deleted without being shown.
        if (menu->isEmpty()) {
            delete menu;
        } else {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(menuEvent->globalPos());
        }
        return true;
    }
    if (event->type() == QEvent::ToolTip &&
        (watched == m_view->viewport() || watched == m_frozen->viewport())) {
        auto* help = static_cast<QHelpEvent*>(event);
        QTableView* view = watched == m_view->viewport() ? m_view : m_frozen;
        if (showClippedText(view, help->pos(), help->globalPos()))
            return true;
    }
    // A resized viewport changes the room for the fixed band, so the held columns are worked out
    // again.
    if (event->type() == QEvent::Resize && watched == m_view->viewport())
        updateFrozen();
    // The headers of both views keep the grid's font, whatever the style gives headers.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::Polish) {
        if (watched == m_view->horizontalHeader() && m_view->horizontalHeader()->font() != font())
            m_view->horizontalHeader()->setFont(font());
        if (watched == m_frozen->horizontalHeader() && m_frozen->horizontalHeader()->font() != font())
            m_frozen->horizontalHeader()->setFont(font());
    }
    return QWidget::eventFilter(watched, event);
}
