/*
 * Builds the ribbon: groups hold large buttons and columns of up to three small items, with
 * separators between subgroups and between groups. Ribbon keeps a compact order of small-button
 * columns. measure records the layout's width with 0, 1 and more of those columns made icon-only,
 * and resizeEvent picks the fewest icon-only columns whose width fits. The widths are measured in
 * setCompactOrder and again only on a font or style change, so the order is set after the groups
 * are filled.
 */
#include "app/ribbon.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QSpinBox>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace {

// Small items stacked in one column before smallSlot opens the next.
constexpr int SmallPerColumn = 3;

void setHint(QWidget* w, const QString& hint)
{
    // The hint is both the tooltip and the status bar text.
    w->setToolTip(hint);
    w->setStatusTip(hint);
}

// A large button's caption on two lines under its icon, broken at the blank nearest the
// middle, as ribbons show them; text() keeps the caption as given.
class LargeButton final : public QToolButton {
public:
    using QToolButton::QToolButton;

    // QToolButton measures text() on one line: the hint gives back the width the second
    // line saves and adds its height.
    QSize sizeHint() const override
    {
        QSize hint = QToolButton::sizeHint();
        const QFontMetrics fm = fontMetrics();
        // The icon width is the floor of both measures, so a caption narrower than the icon saves
        // no width.
        const int oneLine = std::max(iconSize().width(), fm.size(Qt::TextShowMnemonic, text()).width());
        const int twoLines =
            std::max(iconSize().width(), fm.size(Qt::TextShowMnemonic, wrapped(text())).width());
        // Takes off the width the second line saves; the height grows only when a blank was found
        // to break at.
        hint.rwidth() -= oneLine - twoLines;
        if (wrapped(text()) != text())
            hint.rheight() += fm.lineSpacing();
        return hint;
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void initStyleOption(QStyleOptionToolButton* option) const override
    {
        QToolButton::initStyleOption(option);
        // Only the painted text is wrapped, so text() and the hint's measures still see the
        // caption as given.
        option->text = wrapped(option->text);
    }

private:
    static QString wrapped(const QString& text)
    {
        // Picks the blank nearest text.size()/2; on a tie the earlier blank stays, because the
        // test is strict. Example: "Clear in-memory data" has 20 characters and blanks at 5 and
        // 15, both 5 from the middle, so it becomes "Clear" over "in-memory data".
        qsizetype best = -1;
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text[i] == u' ' &&
                (best < 0 || std::abs(i - text.size() / 2) < std::abs(best - text.size() / 2)))
                best = i;
        // A blank at index 0 is not used as the break.
        return best > 0 ? text.left(best) + u'\n' + text.mid(best + 1) : text;
    }
};

// Drops every cached size of a layout and of the layouts inside it, so that a size hint
// asked for right after a button changed its style is up to date.
void invalidateTree(QLayout* layout)
{
    // A null layout, such as that of a widget without one, ends the recursion.
    if (!layout)
        return;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->layout()) {
            invalidateTree(item->layout());
        } else if (QWidget* w = item->widget(); w && w->layout()) {
            invalidateTree(w->layout());
            w->updateGeometry();
        }
        item->invalidate();
    }
    layout->invalidate();
}

} // namespace

RibbonGroup::RibbonGroup(const QString& caption, QWidget* parent)
    : QWidget(parent)
    , m_columns(new QHBoxLayout)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 4, 6, 2);
    outer->setSpacing(2);
    m_columns->setSpacing(4);
    outer->addLayout(m_columns, 1);
    auto* label = new QLabel(caption, this);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(QStringLiteral("ribbonGroupCaption"));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(0x3b, 0x4f, 0x6d));
    label->setPalette(pal);
    outer->addWidget(label);
}

void RibbonGroup::addSeparator()
{
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    m_columns->addWidget(line);
}

QToolButton* RibbonGroup::addLargeButton(const QString& name, const QString& caption, const QIcon& icon,
                                         bool startsSubgroup)
{
    // The first item of a group gets no separator in front of it.
    if (startsSubgroup && m_columns->count() > 0)
        addSeparator();
    auto* b = new LargeButton(this);
    b->setObjectName(name);
    b->setText(caption);
    b->setIcon(icon);
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setMinimumWidth(72);
    b->setFocusPolicy(Qt::NoFocus);
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    setHint(b, caption);
    m_columns->addWidget(b);
    // A large button ends the current small column, so the next small item opens a new one.
    m_currentColumn = nullptr;
    return b;
}

QBoxLayout* RibbonGroup::smallSlot(bool startsSubgroup)
{
    // A new column opens when a subgroup starts, when there is none yet, or when the current one
    // holds three items. Each new column adds an entry to m_buttonColumns.
    if (startsSubgroup || !m_currentColumn || m_itemsInColumn >= SmallPerColumn) {
        if (startsSubgroup && m_columns->count() > 0)
            addSeparator();
        m_currentColumn = new QVBoxLayout;
        m_currentColumn->setSpacing(1);
        m_columns->addLayout(m_currentColumn);
        m_itemsInColumn = 0;
        m_buttonColumns.append(QList<QToolButton*>());
    }
    // Spins and checks also count toward the three, but only addButton records its widget in
    // m_buttonColumns.
    ++m_itemsInColumn;
    return m_currentColumn;
}

QToolButton* RibbonGroup::addButton(const QString& name, const QString& caption, const QIcon& icon,
                                    bool startsSubgroup)
{
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(caption);
    b->setIcon(icon);
    b->setIconSize(QSize(16, 16));
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setHint(b, caption);
    smallSlot(startsSubgroup)->addWidget(b);
    // last() is the column smallSlot just used or opened.
    m_buttonColumns.last().append(b);
    return b;
}

QSpinBox* RibbonGroup::addSpin(const QString& name, const QString& caption, int width, int minimum,
                               int maximum, int value)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    auto* label = new QLabel(caption, this);
    auto* spin = new QSpinBox(this);
    spin->setObjectName(name);
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    spin->setFixedWidth(width);
    // With keyboard tracking off, the value is only committed on Enter or when focus leaves, not
    // at each keystroke.
    spin->setKeyboardTracking(false);
    setHint(spin, caption);
    setHint(label, caption);
    row->addWidget(label, 1);
    row->addWidget(spin);
    // A spin never starts a subgroup.
    smallSlot(false)->addLayout(row);
    return spin;
}

QCheckBox* RibbonGroup::addCheck(const QString& name, const QString& caption, const QIcon& icon,
                                 bool startsSubgroup)
{
    // Glyph, then box, then caption.
    auto* row = new QHBoxLayout;
    row->setSpacing(3);
    auto* glyph = new QLabel(this);
    glyph->setPixmap(icon.pixmap(16, 16));
    auto* check = new QCheckBox(caption, this);
    check->setObjectName(name);
    row->addWidget(glyph);
    row->addWidget(check, 1);
    smallSlot(startsSubgroup)->addLayout(row);
    return check;
}

Ribbon::Ribbon(QWidget* parent)
    : QWidget(parent)
    , m_groups(new QHBoxLayout(this))
{
    m_groups->setContentsMargins(4, 3, 4, 3);
    m_groups->setSpacing(0);
    // The stretch stays last: addGroup inserts before it, so the groups pack to the left.
    m_groups->addStretch(1);
    setFixedHeight(104);
}

RibbonGroup* Ribbon::addGroup(const QString& caption)
{
    auto* group = new RibbonGroup(caption, this);
    // More than one item means a group already sits before the stretch, so a line goes between the
    // groups.
    if (m_groups->count() > 1) {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        m_groups->insertWidget(m_groups->count() - 1, line);
    }
    m_groups->insertWidget(m_groups->count() - 1, group);
    return group;
}

void Ribbon::setCompactOrder(const QList<QList<QToolButton*>>& columns)
{
    // compact(0) first gives the old order's buttons their text back, since compact only touches
    // the buttons in m_compactOrder.
    compact(0);
    m_compactOrder = columns;
    measure();
    updateGeometry();
}

void Ribbon::measure()
{
    const int was = m_compacted;
    m_widths.clear();
    // m_widths is indexed by the number of icon-only columns and has one more entry than there are
    // columns: three columns give four widths.
    for (int columns = 0; columns <= m_compactOrder.size(); ++columns) {
        compact(columns);
        m_widths.append(m_groups->sizeHint().width());
    }
    // The state the widget was in before measuring comes back.
    compact(was);
}

void Ribbon::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Captions take other room in another font or style.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        measure();
        updateGeometry();
    }
}

void Ribbon::compact(int columns)
{
    // Out-of-range counts are clamped, and the same count again does nothing.
    columns = std::clamp(columns, 0, int(m_compactOrder.size()));
    if (columns == m_compacted)
        return;
    for (int i = 0; i < m_compactOrder.size(); ++i)
        for (QToolButton* b : m_compactOrder[i])
            b->setToolButtonStyle(i < columns ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    m_compacted = columns;
    // The layout is invalidated so that the next sizeHint measures the new styles.
    invalidateTree(m_groups);
}

int Ribbon::widthWith(int columns) const
{
    // Before any measure, the current layout's width is the answer.
    if (m_widths.isEmpty())
        return m_groups->sizeHint().width();
    return m_widths.value(std::clamp(columns, 0, int(m_widths.size()) - 1));
}

int Ribbon::fullWidth() const
{
    return widthWith(0);
}

QSize Ribbon::minimumSizeHint() const
{
    // The minimum is the width with every listed column icon-only.
    return {widthWith(int(m_compactOrder.size())), height()};
}

void Ribbon::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // As few icon-only columns as the width allows.
    int columns = 0;
    // Example: widths 900, 850 and 800 with the ribbon 860 wide: 900 does not fit and 850 does, so
    // one column goes icon-only.
    while (columns < m_compactOrder.size() && widthWith(columns) > width())
        ++columns;
    compact(columns);
}

void Ribbon::paintEvent(QPaintEvent*)
{
    // The 2010 "Blue" look: a light blue gradient with a darker rule at the bottom.
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0xf5, 0xf9, 0xff));
    g.setColorAt(0.6, QColor(0xdb, 0xe7, 0xf6));
    g.setColorAt(1, QColor(0xc9, 0xd9, 0xee));
    p.fillRect(rect(), g);
    p.setPen(QColor(0x8d, 0xb2, 0xe3));
    // The rule is drawn on the last row of pixels inside the ribbon.
    p.drawLine(0, height() - 1, width(), height() - 1);
}
