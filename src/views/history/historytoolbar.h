#pragma once

#include <QDateEdit>
#include <QIcon>
#include <QLabel>
#include <QString>
#include <QToolBar>
#include <QToolButton>

// Pieces of the history pages' toolbars.
#include <functional>

class HistoryResultPane;

namespace HistoryToolbar {

QToolBar* create(QWidget* parent);
// An icon button whose hint (tool tip and status text) names it.
QToolButton* addButton(QToolBar* bar, const QString& name, const QString& hint, const QIcon& icon);
void addLabel(QToolBar* bar, const QString& text);
QDateEdit* addDate(QToolBar* bar, const QString& name);

// Puts the toolbar above the result pane, filling the page. When the page is too narrow
// for the whole toolbar, its items from wrapFrom (an index among its actions) on move to
// a second row below it, and back when there is room again; -1 never wraps.
void layOutPage(QWidget* page, QToolBar* bar, QWidget* pane, int wrapFrom = -1);
// Runs the action when the button is clicked and the pane has rows to save.
void onSaveWithRows(QToolButton* button, HistoryResultPane* pane, const std::function<void()>& action);

QIcon saveGridIcon();
QIcon saveChartIcon();
QIcon executeIcon();

} // namespace HistoryToolbar
