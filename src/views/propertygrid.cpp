#include "views/propertygrid.h"

#include "views/propertygridmodel.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <algorithm>
#include <functional>

namespace {

constexpr int kDividerGrip = 4; // pixels either side of the column line that grab it
constexpr int kCellPadding = 8; // a cell's text margins
constexpr int kLeastCaption = 80;

// Row heights that follow the captions' wrapping and the multi-line values.
class PropertyGridDelegate final : public QStyledItemDelegate {
public:
    explicit PropertyGridDelegate(PropertyGrid* grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
    {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize hint = QStyledItemDelegate::sizeHint(option, index);
        const PropertyGridModel* model = m_grid->gridModel();
        if (!model || model->isCategory(index))
            return hint;
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        if (index.column() == 0) {
            const int width = std::max(20, m_grid->captionTextWidth(index));
            const QRect text = opt.fontMetrics.boundingRect(QRect(0, 0, width, 1 << 20),
                                                            Qt::TextWordWrap | Qt::AlignLeft, opt.text);
            hint.setHeight(std::max(hint.height(), text.height() + 4));
        } else if (const int lines = model->linesOf(index); lines > 1) {
            // A memo shows at least its lines, and all of its text as it wraps.
            const int width = std::max(20, m_grid->columnWidth(1) - kCellPadding);
            const QRect text = opt.fontMetrics.boundingRect(QRect(0, 0, width, 1 << 20),
                                                            Qt::TextWordWrap | Qt::AlignLeft, opt.text);
            hint.setHeight(
                std::max({hint.height(), lines * opt.fontMetrics.lineSpacing() + 6, text.height() + 6}));
        }
        return hint;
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
        spanCategories();
        applyInitialExpansion();
        fitColumns();
    });
    // New values may be wider: the value column keeps room for them.
    connect(model, &QAbstractItemModel::dataChanged, this, &PropertyGrid::fitColumns);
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
    m_userHeaderWidth = pixels < 0 ? -1 : std::max(kLeastCaption / 2, pixels);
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
    return columnWidth(0) - indent - kCellPadding;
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
        widest = std::max(widest, text + indentation() * (depth + roots) + kCellPadding);
    });
    return widest;
}

int PropertyGrid::valuesWidth() const
{
    if (!m_model)
        return 0;
    int widest = 0;
    forEachRow(m_model, [&](const QModelIndex& index, int) {
        const QModelIndex value = index.siblingAtColumn(1);
        if (m_model->isCategory(index) || m_model->linesOf(value) > 1)
            return;
        QFont f = font();
        if (const QVariant role = value.data(Qt::FontRole); role.isValid())
            f = role.value<QFont>().resolve(font());
        widest = std::max(widest, QFontMetrics(f).horizontalAdvance(value.data().toString()) + kCellPadding);
    });
    return widest;
}

// The values keep the width they need; the captions take the rest up to what they need,
// down to a narrow column whose captions wrap. A width the user dragged to stands.
void PropertyGrid::fitColumns()
{
    if (m_fitting || !m_model)
        return;
    m_fitting = true;
    const int room = viewport()->width();
    const int valueRoom = std::max(m_valueWidth, valuesWidth());
    int caption = m_userHeaderWidth;
    if (caption < 0) {
        const int wanted = std::max(m_headerWidth, captionsWidth());
        caption = wanted + valueRoom <= room ? wanted : std::max(kLeastCaption, room - valueRoom);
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
    return std::abs(x - columnViewportPosition(1)) <= kDividerGrip;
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
