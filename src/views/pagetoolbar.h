#pragma once

#include <QIcon>
#include <QString>

class QCheckBox;
class QToolBar;
class QToolButton;
class QWidget;

// The toolbars above the grids of the session and database pages: small icon buttons
// whose hint (tool tip and status text) names them, with their caption beside the icon
// when they have one, and check boxes.
namespace PageToolbar {

QToolBar* create(QWidget* parent);
QToolButton* addButton(QToolBar* bar, const QString& name, const QString& hint, const QIcon& icon,
                       const QString& caption = {});
QCheckBox* addCheck(QToolBar* bar, const QString& name, const QString& text, const QString& hint,
                    bool checked);
// Puts the toolbar above the content, filling the page.
void layOutPage(QWidget* page, QToolBar* bar, QWidget* content);

QIcon saveGridIcon();
QIcon executeIcon();
QIcon propertiesIcon();

} // namespace PageToolbar
