#include "views/bandedgrid.h"

#include "views/displayformat.h"
#include "views/grouprowsmodel.h"
#include "views/headerstrip.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

#include <limits>

namespace {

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

} // namespace

BandedGrid::BandedGrid(QWidget* parent)
    : QWidget(parent)
    , m_view(new QTableView(this))
    , m_frozen(new QTableView(m_view))
    , m_bands(new HeaderStrip(m_view, this))
    , m_footer(new HeaderStrip(m_view, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bands);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);
    m_bands->hide();
    m_footer->hide();

    const int rowHeight = fontMetrics().height() + 6;
    setUpView(m_view, rowHeight);
    setUpView(m_frozen, rowHeight);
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
    m_view->viewport()->installEventFilter(this);
    m_frozen->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionClicked, this, &BandedGrid::headerClicked);
    connect(m_frozen->horizontalHeader(), &QHeaderView::sectionClicked, this, &BandedGrid::headerClicked);
    auto repaint = [this] {
        m_bands->update();
        m_footer->update();
    };
    connect(header, &QHeaderView::sectionResized, this, [this, repaint](int column, int, int size) {
        if (column < fixedColumns())
            m_frozen->setColumnWidth(column, size);
        updateFrozen();
        repaint();
    });
    connect(header, &QHeaderView::geometriesChanged, this, [this, repaint] {
        updateFrozen();
        repaint();
    });
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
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
    QAbstractItemModel* shown = model;
    if (m_sorter) {
        m_sorter->setSourceModel(model);
        shown = m_sorter;
    }
    if (m_grouper) {
        m_grouper->setSourceModel(shown);
        shown = m_grouper;
    }
    m_view->setModel(shown);
    m_frozen->setModel(shown);
    m_frozen->setSelectionModel(m_view->selectionModel());
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, &BandedGrid::updateStrips);
        connect(model, &QAbstractItemModel::rowsInserted, this, &BandedGrid::updateStrips);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &BandedGrid::updateStrips);
        connect(model, &QAbstractItemModel::dataChanged, this, &BandedGrid::updateStrips);
        connect(model, &QAbstractItemModel::modelReset, this, &BandedGrid::updateFrozen);
    }
    if (QItemSelectionModel* selection = m_view->selectionModel())
        connect(selection, &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex& current) { Q_EMIT currentRowChanged(sourceRow(current)); });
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
    for (int i = 0; i < widths.size(); ++i)
        if (widths[i] > 0)
            m_view->setColumnWidth(i, widths[i]);
}

void BandedGrid::setSortingEnabled(bool enabled)
{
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
    setModel(m_source);
    m_view->setSortingEnabled(enabled);
    m_frozen->setSortingEnabled(enabled);
    // Unsorted until the user clicks a header.
    if (enabled) {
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
        row = m_grouper->sourceRow(row);
        if (row < 0)
            return -1;
    }
    return m_sorter ? m_sorter->mapToSource(m_sorter->index(row, 0)).row() : row;
}

void BandedGrid::setGroupColumn(int column)
{
    if (column < 0) {
        delete m_grouper;
        m_grouper = nullptr;
    } else {
        if (!m_grouper) {
            m_grouper = new GroupRowsModel(this);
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
        m_view->setSpan(r, 0, 1, columns);
        m_frozen->setSpan(r, 0, 1, columns);
    }
}

int BandedGrid::currentRow() const
{
    return sourceRow(m_view->currentIndex());
}

QString BandedGrid::footerText(int column) const
{
    const QAbstractItemModel* m = m_source;
    if (!m)
        return {};
    for (const Footer& f : m_footerList) {
        if (f.column != column)
            continue;
        const int rows = m->rowCount();
        if (f.kind == Summary::Count)
            return QLocale().toString(rows);
        double sum = 0, lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
        int n = 0;
        for (int r = 0; r < rows; ++r) {
            const QVariant v = m->index(r, column).data(Qt::EditRole);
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
        return DisplayFormat::format(result, f.format.isEmpty() ? QStringLiteral("###,##0.##") : f.format);
    }
    return {};
}

void BandedGrid::setColumnHidden(int column, bool hidden)
{
    m_view->setColumnHidden(column, hidden);
    if (column < fixedColumns())
        m_frozen->setColumnHidden(column, hidden);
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
    return m_bandList.first().firstColumn + m_bandList.first().columnCount;
}

void BandedGrid::updateStrips()
{
    QList<HeaderStrip::Cell> bands;
    for (qsizetype i = 0; i < m_bandList.size(); ++i) {
        const Band& b = m_bandList[i];
        bands.append({b.firstColumn, b.columnCount, b.caption, true, i == 0 && m_frozenActive});
    }
    m_bands->setCells(bands);

    QList<HeaderStrip::Cell> footers;
    for (const Footer& f : m_footerList)
        footers.append(
            {f.column, 1, footerText(f.column), true, m_frozenActive && f.column < fixedColumns()});
    m_footer->setCells(footers);
}

void BandedGrid::updateFrozen()
{
    int fixed = m_view->model() ? fixedColumns() : 0;
    int width = 0;
    for (int c = 0; c < fixed; ++c)
        if (!m_view->isColumnHidden(c))
            width += m_view->columnWidth(c);
    // A first band that takes most of the view would leave nothing to scroll: it scrolls too.
    if (width == 0 || width > m_view->viewport()->width() * 2 / 3)
        fixed = 0;
    const bool wasFrozen = m_frozenActive;
    m_frozenActive = fixed > 0;
    if (wasFrozen != m_frozenActive)
        updateStrips();
    if (!m_frozenActive) {
        m_frozen->hide();
        return;
    }
    const int columns = m_view->model()->columnCount();
    for (int c = 0; c < columns; ++c) {
        const bool inBand = c < fixed;
        m_frozen->setColumnHidden(c, !inBand || m_view->isColumnHidden(c));
        if (inBand)
            m_frozen->setColumnWidth(c, m_view->columnWidth(c));
    }
    m_frozen->show();
    m_view->viewport()->stackUnder(m_frozen);
    const int frame = m_view->frameWidth();
    m_frozen->horizontalHeader()->setFixedHeight(m_view->horizontalHeader()->height());
    m_frozen->setGeometry(frame, frame, width,
                          m_view->viewport()->height() + m_view->horizontalHeader()->height());
    m_frozen->verticalScrollBar()->setValue(m_view->verticalScrollBar()->value());
}

QMenu* BandedGrid::createHeaderMenu()
{
    auto* menu = new QMenu(this);
    QAbstractItemModel* shown = m_view->model();
    if (!shown)
        return menu;
    auto addColumn = [this, menu, shown](int c) {
        QAction* a = menu->addAction(shown->headerData(c, Qt::Horizontal).toString());
        a->setCheckable(true);
        a->setChecked(!m_view->isColumnHidden(c));
        connect(a, &QAction::toggled, this, [this, c](bool on) { setColumnHidden(c, !on); });
    };
    if (m_bandList.isEmpty()) {
        for (int c = 0; c < shown->columnCount(); ++c)
            addColumn(c);
        return menu;
    }
    for (qsizetype b = 0; b < m_bandList.size(); ++b) {
        const Band& band = m_bandList[b];
        QAction* whole = menu->addAction(band.caption.trimmed());
        QFont bold = whole->font();
        bold.setBold(true);
        whole->setFont(bold);
        whole->setCheckable(true);
        bool anyShown = false;
        for (int c = band.firstColumn; c < band.firstColumn + band.columnCount; ++c)
            anyShown |= !m_view->isColumnHidden(c);
        whole->setChecked(anyShown);
        connect(whole, &QAction::toggled, this, [this, b](bool on) { setBandHidden(int(b), !on); });
        for (int c = band.firstColumn; c < band.firstColumn + band.columnCount && c < shown->columnCount();
             ++c)
            addColumn(c);
        menu->addSeparator();
    }
    return menu;
}

bool BandedGrid::showClippedText(QTableView* view, const QPoint& viewportPos, const QPoint& globalPos)
{
    const QModelIndex index = view->indexAt(viewportPos);
    if (!index.isValid())
        return false;
    const QString text = index.data(Qt::DisplayRole).toString();
    const int room = view->visualRect(index).width() - 8;
    if (text.isEmpty() || m_view->fontMetrics().horizontalAdvance(text) <= room) {
        QToolTip::hideText();
        return true;
    }
    // A long text (a batch, a plan) is shown in part; the memos show it whole.
    constexpr int MaxTipChars = 2000;
    QToolTip::showText(globalPos, text.size() > MaxTipChars ? text.left(MaxTipChars) + u'…' : text, m_view);
    return true;
}

bool BandedGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ContextMenu &&
        (watched == m_view->horizontalHeader() || watched == m_frozen->horizontalHeader())) {
        QMenu* menu = createHeaderMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    if (event->type() == QEvent::ToolTip &&
        (watched == m_view->viewport() || watched == m_frozen->viewport())) {
        auto* help = static_cast<QHelpEvent*>(event);
        QTableView* view = watched == m_view->viewport() ? m_view : m_frozen;
        if (showClippedText(view, help->pos(), help->globalPos()))
            return true;
    }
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
