#pragma once

#include <QDateEdit>
#include <QIcon>
#include <QLabel>
#include <QString>
#include <QToolBar>
#include <QToolButton>

// Pieces of the history pages' toolbars.
namespace HistoryToolbar {

QToolBar* create(QWidget* parent);
// An icon button whose hint (tool tip and status text) names it.
QToolButton* addButton(QToolBar* bar, const QString& name, const QString& hint, const QIcon& icon);
void addLabel(QToolBar* bar, const QString& text);
QDateEdit* addDate(QToolBar* bar, const QString& name);

QIcon saveGridIcon();
QIcon saveChartIcon();
QIcon executeIcon();

} // namespace HistoryToolbar
