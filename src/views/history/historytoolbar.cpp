/*
 * Builds the pieces of the history pages' toolbars: wrappers over PageToolbar, helpers for labels
 * and date edits, and layOutPage, which stacks a toolbar above a result pane. When wrapping is
 * asked for, layOutPage adds a hidden second toolbar and a RowWrapper. The wrapper watches the
 * page's resizes and moves the toolbar's trailing actions between the two rows. onSaveWithRows
 * runs a save action only while the pane has rows.
 */
#include "views/history/historytoolbar.h"

#include "views/history/historyresultpane.h"
#include "views/pagetoolbar.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Moves the tail of a toolbar to a second row when the page is too narrow for it, so that
// no item hides behind the toolbar's overflow button.
class RowWrapper final : public QObject {
public:
    // Parented to the page, so it is deleted with it, and it filters the page's events.
    RowWrapper(QWidget* page, QToolBar* bar, QToolBar* second, int from)
        : QObject(page)
        , m_page(page)
        , m_bar(bar)
        , m_second(second)
        , m_from(from)
    {
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_page && event->type() == QEvent::Resize)
            wrap(wholeWidth() > m_page->width());
        // The event is passed on, so the page still handles its own resize.
        return QObject::eventFilter(watched, event);
    }

private:
    // The width of the whole toolbar on one row, measured while it is on one row.
    int wholeWidth()
    {
        // While wrapped, the bar holds only part of its items and its size hint is too small. The
        // width measured before wrapping is kept instead.
        if (!m_wrapped)
            m_wholeWidth = m_bar->sizeHint().width();
        return m_wholeWidth;
    }

    void wrap(bool wrapped)
    {
        // Repeated resizes on the same side of the limit move nothing.
        if (wrapped == m_wrapped)
            return;
        m_wrapped = wrapped;
        if (wrapped) {
            // The actions from index m_from on keep their order on the second row. Moving them
            // back appends them in the same order.
            for (QAction* action : m_bar->actions().mid(m_from)) {
                m_bar->removeAction(action);
                m_second->addAction(action);
            }
        } else {
            for (QAction* action : m_second->actions()) {
                m_second->removeAction(action);
                m_bar->addAction(action);
            }
        }
        m_second->setVisible(wrapped);
    }

    QWidget* m_page;
    QToolBar* m_bar;
    QToolBar* m_second;
    int m_from;
    bool m_wrapped = false;
    int m_wholeWidth = 0;
};

} // namespace

namespace HistoryToolbar {

void layOutPage(QWidget* page, QToolBar* bar, QWidget* pane, int wrapFrom)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    // A negative wrapFrom keeps one row and installs no wrapper.
    if (wrapFrom >= 0) {
        QToolBar* second = create(page);
        second->setObjectName(bar->objectName() + QStringLiteral("SecondRow"));
        second->hide();
        layout->addWidget(second);
        new RowWrapper(page, bar, second, wrapFrom);
    }
    // A stretch of 1 gives the pane all the spare height below the toolbar rows.
    layout->addWidget(pane, 1);
}

void onSaveWithRows(QToolButton* button, HistoryResultPane* pane, const std::function<void()>& action)
{
    // The pane is the context object, so the connection ends with it. A click while the pane has
    // no rows does nothing.
    QObject::connect(button, &QToolButton::clicked, pane, [pane, action] {
        if (pane->hasRows())
            action();
    });
}

QToolBar* create(QWidget* parent)
{
    return PageToolbar::create(parent);
}

QToolButton* addButton(QToolBar* bar, const QString& name, const QString& hint, const QIcon& icon)
{
    return PageToolbar::addButton(bar, name, hint, icon);
}

void addLabel(QToolBar* bar, const QString& text)
{
    auto* l = new QLabel(text, bar);
    l->setContentsMargins(6, 0, 0, 0);
    bar->addWidget(l);
}

QDateEdit* addDate(QToolBar* bar, const QString& name)
{
    auto* d = new QDateEdit(bar);
    d->setObjectName(name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd MMM yyyy"));
    d->setMinimumWidth(110);
    bar->addWidget(d);
    return d;
}

QIcon saveGridIcon()
{
    return PageToolbar::saveGridIcon();
}

// A small area chart, drawn: the standard icon sets have no chart picture.
QIcon saveChartIcon()
{
    QPixmap pm(16, 16);
    // A new QPixmap's contents are undefined, so it is cleared before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(1, 1, 14, 14), Qt::black);
    const QPointF area[] = {{1, 15}, {1, 11}, {4, 8}, {7, 10}, {10, 4}, {13, 7}, {15, 5}, {15, 15}};
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2e, 0xc4, 0x5a));
    p.drawPolygon(area, int(std::size(area)));
    p.setPen(QColor(Qt::yellow));
    p.drawLine(QPointF(2.5, 2.5), QPointF(8.5, 2.5));
    return QIcon(pm);
}

QIcon executeIcon()
{
    return PageToolbar::executeIcon();
}

} // namespace HistoryToolbar
