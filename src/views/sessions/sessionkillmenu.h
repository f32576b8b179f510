#pragma once

#include "sql/killstatement.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class BandedGrid;
class GridModel;
class QMessageBox;
class QWidget;

// "Kill session …" on a session grid's row menu, and the question asked before.
namespace SessionKillMenu {

struct SessionField {
    QString field;   // the row's field that holds a session id
    QString caption; // "Kill session %1…"
};
// Offers one entry per field of the focused row that holds a session id; choosing it
// hands that value on.
void attach(BandedGrid* grid, const GridModel* model, const QList<SessionField>& fields,
            std::function<void(const QVariant&)> kill);

// The question before a kill: Yes and No, with No the default.
QMessageBox* createQuestion(QWidget* parent, const KillStatement::Candidate& candidate);
// Asks it; true for Yes.
bool confirm(QWidget* parent, const KillStatement::Candidate& candidate);

} // namespace SessionKillMenu
