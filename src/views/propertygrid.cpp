#include "views/propertygrid.h"

#include "views/propertygridmodel.h"

#include <QHash>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <algorithm>
#include <functional>

namespace {

constexpr int DividerGrip = 4; // pixels either side of the column line that grab it
constexpr int CellPadding = 8; // a cell's text margins
constexpr int LeastCaption = 80;

// Row heights that follow the captions' wrapping and the multi-line values.
class PropertyGridDelegate final : public QStyledItemDelegate {
public:
    explicit PropertyGridDelegate(PropertyGrid* grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
    {}

    // A sample changes every value and the tree asks every row's height again: the heights
    // are kept per text and width, and a one-line value has the height of any other.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const PropertyGridModel* model = m_grid->gridModel();
        if (!model || model->isCategory(index))
            return QStyledItemDelegate::sizeHint(option, index);
        const int lines = index.column() == 1 ? model->linesOf(index) : 0;
        if (index.column() == 1 && lines <= 1) {
            if (!m_lineHeight.isValid())
                m_lineHeight = QStyledItemDelegate::sizeHint(option, index);
            return m_lineHeight;
        }
        const int width = index.column() == 0 ? std::max(20, m_grid->captionTextWidth(index))
                                              : std::max(20, m_grid->columnWidth(1) - CellPadding);
        const QString key = QString::number(index.column()) + QLatin1Char('/') + QString::number(width) +
                            QLatin1Char('/') + index.data().toString();
        if (const auto found = m_heights.constFind(key); found != m_heights.cend())
            return *found;
        if (m_heights.size() > 4096)
            m_heights.clear();
        QSize hint = QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QRect text = opt.fontMetrics.boundingRect(QRect(0, 0, width, 1 << 20),
                                                        Qt::TextWordWrap | Qt::AlignLeft, opt.text);
        if (index.column() == 0)
            hint.setHeight(std::max(hint.height(), text.height() + 4));
        else // a memo shows at least its lines, and all of its text as it wraps
            hint.setHeight(
                std::max({hint.height(), lines * opt.fontMetrics.lineSpacing() + 6, text.height() + 6}));
        m_heights.insert(key, hint);
        return hint;
    }

    // The font or style changed: every height is measured again.
    void forget()
    {
        m_heights.clear();
        m_lineHeight = QSize();
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // A memo's lines may start with tabs, as a version banner's do: they start flush.
        const PropertyGridModel* model = m_grid->gridModel();
        if (index.column() == 1 && model && model->linesOf(index) > 1) {
            // The delegate has turned the line breaks into line separators.
            const QString lineBreak(QChar::LineSeparator);
            option->text.replace(lineBreak + QLatin1Char('\t'), lineBreak);
        }
    }

private:
    PropertyGrid* m_grid;
    mutable QHash<QString, QSize> m_heights;
    mutable QSize m_lineHeight;
};

// Every row of the model, depth first, with its depth (0 for a top-level row).
void forEachRow(const QAbstractItemModel* model, const std::function<void(const QModelIndex&, int)>& visit,
                const QModelIndex& parent = {}, int depth = 0)
{
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex index = model->index(r, 0, parent);
        visit(index, depth);
        forEachRow(model, visit, index, depth + 1);
    }
}

} // namespace

PropertyGrid::PropertyGrid(QWidget* parent)
    : QTreeView(parent)
{
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setAlternatingRowColors(true);
    setIndentation(12);
    setWordWrap(true);
    setTextElideMode(Qt::ElideRight);
    setItemDelegate(new PropertyGridDelegate(this));
    header()->setStretchLastSection(false);
    header()->setMinimumSectionSize(20);
    header()->hide();
    viewport()->setMouseTracking(true);
}

void PropertyGrid::setGridModel(PropertyGridModel* model)
{
    m_model = model;
    setModel(model);
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        forgetMeasures();
        spanCategories();
        applyInitialExpansion();
        fitColumns();
    });
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, [this] {
            forgetMeasures();
            fitColumns();
        });
    // New values may be wider: the value column keeps room for them.
    connect(model, &QAbstractItemModel::dataChanged, this, &PropertyGrid::valuesChanged);
    forgetMeasures();
    spanCategories();
    applyInitialExpansion();
    fitColumns();
}

void PropertyGrid::setHeaderWidth(int pixels)
{
    m_headerWidth = std::max(20, pixels);
    fitColumns();
}

void PropertyGrid::setValueWidth(int pixels)
{
    m_valueWidth = std::max(0, pixels);
    fitColumns();
}

void PropertyGrid::setUserHeaderWidth(int pixels)
{
    m_userHeaderWidth = pixels < 0 ? -1 : std::max(LeastCaption / 2, pixels);
    fitColumns();
}

void PropertyGrid::applyInitialExpansion()
{
    if (!m_model)
        return;
    forEachRow(m_model, [this](const QModelIndex& index, int) {
        if (m_model->rowCount(index) > 0)
            setExpanded(index, m_model->initiallyExpanded(index));
    });
}

void PropertyGrid::spanCategories()
{
    if (!m_model)
        return;
    forEachRow(m_model, [this](const QModelIndex& index, int) {
        setFirstColumnSpanned(index.row(), index.parent(), m_model->isCategory(index));
    });
}

int PropertyGrid::depthOf(const QModelIndex& index) const
{
    int depth = 0;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++depth;
    return depth;
}

int PropertyGrid::captionTextWidth(const QModelIndex& index) const
{
    const int indent = indentation() * (depthOf(index) + (rootIsDecorated() ? 1 : 0));
    return columnWidth(0) - indent - CellPadding;
}

int PropertyGrid::captionsWidth() const
{
    if (!m_model)
        return 0;
    int widest = 0;
    const int roots = rootIsDecorated() ? 1 : 0;
    forEachRow(m_model, [&](const QModelIndex& index, int depth) {
        if (m_model->isCategory(index))
            return;
        QFont f = font();
        if (const QVariant role = index.data(Qt::FontRole); role.isValid())
            f = role.value<QFont>().resolve(font());
        const int text = QFontMetrics(f).horizontalAdvance(index.data().toString());
        widest = std::max(widest, text + indentation() * (depth + roots) + CellPadding);
    });
    return widest;
}

int PropertyGrid::valueTextWidth(const QModelIndex& row) const
{
    const QModelIndex value = row.siblingAtColumn(1);
    if (m_model->isCategory(row) || m_model->linesOf(value) > 1)
        return 0;
    QFont f = font();
    if (const QVariant role = value.data(Qt::FontRole); role.isValid())
        f = role.value<QFont>().resolve(font());
    return QFontMetrics(f).horizontalAdvance(value.data().toString()) + CellPadding;
}

int PropertyGrid::valuesWidth() const
{
    if (!m_model)
        return 0;
    int widest = 0;
    forEachRow(m_model,
               [&](const QModelIndex& index, int) { widest = std::max(widest, valueTextWidth(index)); });
    return widest;
}

void PropertyGrid::forgetMeasures()
{
    m_captionsNeeded = -1;
    m_valuesNeeded = -1;
}

void PropertyGrid::valuesChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    if (!m_model)
        return;
    if (topLeft.column() == 0)
        m_captionsNeeded = -1;
    if (m_valuesNeeded >= 0)
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
            m_valuesNeeded =
                std::max(m_valuesNeeded, valueTextWidth(m_model->index(row, 0, topLeft.parent())));
    fitColumns();
}

void PropertyGrid::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        forgetMeasures();
        if (auto* delegate = dynamic_cast<PropertyGridDelegate*>(itemDelegate()))
            delegate->forget();
    }
    QTreeView::changeEvent(event);
}

// The values keep the width they need (the widest shown since the rows were set); the
// captions take the rest up to what they need, down to a narrow column whose captions
// wrap. A width the user dragged to stands. Captions are measured once per set of rows,
// values as they change: a sample changes every value, and measuring every text for each
// of them cost the window milliseconds.
void PropertyGrid::fitColumns()
{
    if (m_fitting || !m_model)
        return;
    m_fitting = true;
    if (m_captionsNeeded < 0)
        m_captionsNeeded = captionsWidth();
    if (m_valuesNeeded < 0)
        m_valuesNeeded = valuesWidth();
    const int room = viewport()->width();
    const int valueRoom = std::max(m_valueWidth, m_valuesNeeded);
    int caption = m_userHeaderWidth;
    if (caption < 0) {
        const int wanted = std::max(m_headerWidth, m_captionsNeeded);
        caption = wanted + valueRoom <= room ? wanted : std::max(LeastCaption, room - valueRoom);
    }
    const int value = std::max(valueRoom, room - caption);
    const bool captionChanged = columnWidth(0) != caption;
    const bool valueChanged = columnWidth(1) != value;
    if (captionChanged)
        setColumnWidth(0, caption);
    if (valueChanged)
        setColumnWidth(1, value);
    // Captions and memos wrap to another number of lines: the rows take new heights.
    if (captionChanged || valueChanged)
        scheduleDelayedItemsLayout();
    m_fitting = false;
}

void PropertyGrid::updateGeometries()
{
    fitColumns();
    QTreeView::updateGeometries();
}

void PropertyGrid::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    fitColumns();
}

bool PropertyGrid::nearDivider(int x) const
{
    return std::abs(x - columnViewportPosition(1)) <= DividerGrip;
}

void PropertyGrid::mousePressEvent(QMouseEvent* event)
{
    const int x = int(event->position().x());
    if (event->button() == Qt::LeftButton && nearDivider(x)) {
        m_dragOffset = x - columnViewportPosition(1);
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void PropertyGrid::mouseMoveEvent(QMouseEvent* event)
{
    const int x = int(event->position().x());
    if (m_dragOffset >= 0) {
        setUserHeaderWidth(x - m_dragOffset + horizontalOffset());
        event->accept();
        return;
    }
    if (nearDivider(x))
        viewport()->setCursor(Qt::SplitHCursor);
    else
        viewport()->unsetCursor();
    QTreeView::mouseMoveEvent(event);
}

void PropertyGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragOffset >= 0) {
        m_dragOffset = -1;
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void PropertyGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (nearDivider(int(event->position().x()))) {
        setUserHeaderWidth(-1);
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}
