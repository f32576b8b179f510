/*
 * Builds the toolbars above page grids. create makes a fixed bar of 16-pixel icon-only buttons.
 * addButton and addCheck append named controls whose hint serves as both tool tip and status text.
 * layOutPage stacks the bar over the content with no margins or spacing. The icons come from the
 * application style's standard set.
 */
#include "views/pagetoolbar.h"

#include <QApplication>
#include <QCheckBox>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace PageToolbar {

QToolBar* create(QWidget* parent)
{
    auto* bar = new QToolBar(parent);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return bar;
}

QToolButton* addButton(QToolBar* bar, const QString& name, const QString& hint, const QIcon& icon,
                       const QString& caption)
{
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setIcon(icon);
    // A non-empty caption switches only this button to text beside its icon; the bar's own style
    // stays icon-only.
    if (!caption.isEmpty()) {
        b->setText(caption);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    b->setToolTip(hint);
    b->setStatusTip(hint);
    b->setAutoRaise(true);
    bar->addWidget(b);
    return b;
}

QCheckBox* addCheck(QToolBar* bar, const QString& name, const QString& text, const QString& hint,
                    bool checked)
{
    auto* c = new QCheckBox(text, bar);
    c->setObjectName(name);
    c->setToolTip(hint);
    c->setStatusTip(hint);
    c->setChecked(checked);
    c->setContentsMargins(6, 0, 6, 0);
    bar->addWidget(c);
    return c;
}

void layOutPage(QWidget* page, QToolBar* bar, QWidget* content)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    // Stretch factor 1 gives the content all the spare height, while the bar keeps its own height.
    layout->addWidget(content, 1);
}

QIcon saveGridIcon()
{
    return QApplication::style()->standardIcon(QStyle::SP_DialogSaveButton);
}

QIcon executeIcon()
{
    return QApplication::style()->standardIcon(QStyle::SP_MediaPlay);
}

QIcon propertiesIcon()
{
    return QApplication::style()->standardIcon(QStyle::SP_FileDialogContentsView);
}

} // namespace PageToolbar
