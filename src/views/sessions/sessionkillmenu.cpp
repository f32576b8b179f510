/*
 * Adds kill entries to a session grid's row menu and builds the question asked before a kill.
 * attach reads the clicked row from the model each time the menu is requested. confirm runs the
 * box from createQuestion modally.
 */
#include "views/sessions/sessionkillmenu.h"

#include "views/bandedgrid.h"
#include "views/gridmodel.h"

#include <QMenu>
#include <QMessageBox>

namespace SessionKillMenu {

void attach(BandedGrid* grid, const GridModel* model, const QList<SessionField>& fields,
            std::function<void(const QVariant&)> kill)
{
    // The lambda captures the model pointer, so the model must outlive the grid. A row outside the
    // model's rows adds no entries.
    QObject::connect(grid, &BandedGrid::rowMenuRequested, grid, [model, fields, kill](int row, QMenu* menu) {
        const GridRows& rows = model->rows();
        if (row < 0 || row >= rows.rows.size())
            return;
        for (const SessionField& f : fields) {
            const int column = fieldIndex(rows.fields, f.field);
            if (column < 0)
                continue;
            const QVariant value = rows.rows[row].value(column);
            // Fields missing from the row, and values that give no session number, are skipped.
            // kill receives the raw value, not the number.
            const std::optional<int> id = KillStatement::sessionNumber(value);
            if (!id)
                continue;
            menu->addAction(f.caption.arg(*id), menu, [kill, value] { kill(value); });
        }
    });
}

QMessageBox* createQuestion(QWidget* parent, const KillStatement::Candidate& candidate)
{
    auto* box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Kill session %1").arg(candidate.sessionId),
                        KillStatement::question(candidate), QMessageBox::Yes | QMessageBox::No, parent);
    box->setObjectName(QStringLiteral("KillSessionQuestion"));
    // No is both the default and the escape button, so Enter or Esc declines.
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    return box;
}

bool confirm(QWidget* parent, const KillStatement::Candidate& candidate)
{
    QMessageBox* box = createQuestion(parent, candidate);
    const int answer = box->exec();
    // exec blocks until the box is answered. confirm deletes the box it created, whereas callers
    // of createQuestion own the box they receive.
    delete box;
    return answer == QMessageBox::Yes;
}

} // namespace SessionKillMenu
