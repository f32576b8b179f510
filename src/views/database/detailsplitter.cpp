/*
 * Makes a horizontal splitter whose second pane is a collapsible detail pane, with every handle an
 * ArrowHandle carrying a small button. The button calls toggleDetail. Its arrow follows
 * detailOpenChanged, which the splitter emits after setDetailOpen and after every drag. Closing
 * remembers the detail pane's width so that opening again restores it.
 */
#include "views/database/detailsplitter.h"

#include <QResizeEvent>
#include <QSplitterHandle>
#include <QToolButton>

namespace {

// Both the handle width and the button width, so the button fills the handle across.
constexpr int HandleWidth = 12;

class ArrowHandle final : public QSplitterHandle {
public:
    ArrowHandle(DetailSplitter* splitter)
        : QSplitterHandle(Qt::Horizontal, splitter)
        , m_button(new QToolButton(this))
    {
        m_button->setObjectName(QStringLiteral("DetailPaneButton"));
        m_button->setAutoRaise(true);
        m_button->setFocusPolicy(Qt::NoFocus);
        m_button->setToolTip(QStringLiteral("Show or hide the details of the focused row"));
        m_button->setFixedSize(HandleWidth, 40);
        m_button->setCursor(Qt::ArrowCursor);
        showState(false);
        connect(m_button, &QToolButton::clicked, splitter, &DetailSplitter::toggleDetail);
        connect(splitter, &DetailSplitter::detailOpenChanged, this, &ArrowHandle::showState);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // Keeps the button centred on the handle as the handle resizes.
        m_button->move((width() - m_button->width()) / 2, (height() - m_button->height()) / 2);
        QSplitterHandle::resizeEvent(event);
    }

private:
    // The arrow points the way a click moves the pane: right to close, left to open.
    void showState(bool open) { m_button->setArrowType(open ? Qt::RightArrow : Qt::LeftArrow); }

    QToolButton* m_button;
};

} // namespace

DetailSplitter::DetailSplitter(QWidget* parent)
    : QSplitter(Qt::Horizontal, parent)
{
    setHandleWidth(HandleWidth);
    setChildrenCollapsible(true);
    // Dragging can open or close the pane too, so the arrow is updated on every move.
    connect(this, &QSplitter::splitterMoved, this, [this] { Q_EMIT detailOpenChanged(isDetailOpen()); });
}

QSplitterHandle* DetailSplitter::createHandle()
{
    return new ArrowHandle(this);
}

void DetailSplitter::setPanes(QWidget* main, QWidget* detail)
{
    addWidget(main);
    addWidget(detail);
    setStretchFactor(0, 1);
    setStretchFactor(1, 0);
    // Only the detail pane can collapse to zero; the main pane always keeps some width.
    setCollapsible(0, false);
    setCollapsible(1, true);
    setDetailOpen(false);
}

bool DetailSplitter::isDetailOpen() const
{
    return count() == 2 && sizes().value(1) > 0;
}

void DetailSplitter::setDetailOpen(bool open)
{
    // Needs both panes from setPanes; with any other count this does nothing.
    if (count() != 2)
        return;
    const QList<int> now = sizes();
    const int total = now.value(0) + now.value(1);
    if (open) {
        // Opens at the last open width, or else at the size hint with 360 as the floor, capped at
        // two thirds of the space. With 1,000 px, no kept width and a hint of 300, the pane gets
        // 360 and the sizes become 640 and 360. With no space yet, the pane gets its full width
        // and the main pane 1.
        const int width = m_openWidth > 0 ? m_openWidth : qMax(360, widget(1)->sizeHint().width());
        const int detail = total > 0 ? qMin(width, total * 2 / 3) : width;
        setSizes({qMax(total - detail, 1), detail});
    } else {
        // The width is kept only when the pane is open now, so closing twice keeps the earlier
        // width.
        if (now.value(1) > 0)
            m_openWidth = now.value(1);
        setSizes({qMax(total, 1), 0});
    }
    Q_EMIT detailOpenChanged(isDetailOpen());
}

void DetailSplitter::toggleDetail()
{
    setDetailOpen(!isDetailOpen());
}
