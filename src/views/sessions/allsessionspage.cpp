/*
 * Builds the All Sessions page: a toolbar, a banded grid over a GridModel, and a detail pane below
 * it. Two check boxes in the grid's filter area hide system and sleeping sessions through a row
 * filter that reads the model's current rows, and toggling either box re-runs the filter. Focus
 * changes send the focused row's SessionID to the detail pane. Execute and save only emit signals.
 */
#include "views/sessions/allsessionspage.h"

#include "views/bandedgrid.h"
#include "views/pagetoolbar.h"
#include "views/sessions/sessioncolumns.h"
#include "views/sessions/sessiondetailpane.h"
#include "views/sessions/sessionkillmenu.h"

#include <QCheckBox>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

AllSessionsPage::AllSessionsPage(QWidget* parent)
    : QWidget(parent)
    , m_model(new GridModel(this))
    , m_grid(new BandedGrid)
    , m_detail(new SessionDetailPane)
{
    setObjectName(QStringLiteral("AllSessionsPage"));
    QToolBar* bar = PageToolbar::create(this);
    QToolButton* save =
        PageToolbar::addButton(bar, QStringLiteral("RzToolButton3"), QStringLiteral("Save grid view"),
                               PageToolbar::saveGridIcon(), QStringLiteral("Save grid view"));
    QToolButton* execute =
        PageToolbar::addButton(bar, QStringLiteral("btnExecuteAllSessions"),
                               QStringLiteral("Get all sessions from the connected server"),
                               PageToolbar::executeIcon(), QStringLiteral("Execute Query"));
    m_grid->setObjectName(QStringLiteral("AllSessionsGrid"));
    applyGridLayout(m_grid, m_model, SessionColumns::allSessions());
    SessionKillMenu::attach(m_grid, m_model,
                            {{QStringLiteral("SessionID"), QStringLiteral("Kill session %1…")}},
                            [this](const QVariant& id) { Q_EMIT killRequested(id); });
    addSessionToggles();
    auto* split = new QSplitter(Qt::Vertical);
    split->setObjectName(QStringLiteral("AllSessionsSplitter"));
    split->addWidget(m_grid);
    split->addWidget(m_detail);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    PageToolbar::layOutPage(this, bar, split);
    connect(m_grid, &BandedGrid::currentRowChanged, this, [this](int row) {
        const GridRows& rows = m_model->rows();
        const int column = fieldIndex(rows.fields, u"SessionID");
        // A row out of range, as with -1 for no focus, or a list without SessionID gives the pane
        // an invalid QVariant.
        m_detail->setSession(row >= 0 && row < rows.rows.size() && column >= 0 ? rows.rows[row].value(column)
                                                                               : QVariant());
    });
    connect(execute, &QToolButton::clicked, this, &AllSessionsPage::executeRequested);
    connect(save, &QToolButton::clicked, this, &AllSessionsPage::saveGridRequested);
}

void AllSessionsPage::addSessionToggles()
{
    // The boxes are created with the grid as parent and then placed in its filter area.
    m_hideSystem = new QCheckBox(QStringLiteral("Hide system sessions"), m_grid);
    m_hideSystem->setObjectName(QStringLiteral("chkHideSystem"));
    m_hideSleeping = new QCheckBox(QStringLiteral("Hide sleeping sessions"), m_grid);
    m_hideSleeping->setObjectName(QStringLiteral("chkHideSleeping"));
    m_hideSleeping->setToolTip(QStringLiteral("Hides the sessions that run no request now"));
    m_grid->addFilterWidget(m_hideSystem);
    m_grid->addFilterWidget(m_hideSleeping);
    // The filter gets model row numbers. A row outside the model's list is kept rather than
    // hidden.
    m_grid->setRowFilter([this](int row) {
        const GridRows& rows = m_model->rows();
        if (row < 0 || row >= rows.rows.size())
            return true;
        const QVariantList& values = rows.rows[row];
        const auto text = [&](const char* field) {
            const int column = fieldIndex(rows.fields, QString::fromLatin1(field));
            // A missing field reads as an empty string. So if neither TaskState nor Command is in
            // the list, hiding sleeping sessions hides every row.
            return column >= 0 ? values.value(column).toString() : QString();
        };
        // Only the exact, case-sensitive text "System" counts as a system session.
        if (m_hideSystem->isChecked() && text("UserProcess") == QLatin1String("System"))
            return false;
        // A session without a request has neither a task nor a command.
        if (m_hideSleeping->isChecked() && text("TaskState").isEmpty() && text("Command").isEmpty())
            return false;
        return true;
    });
    for (QCheckBox* box : {m_hideSystem, m_hideSleeping})
        connect(box, &QCheckBox::toggled, m_grid, &BandedGrid::refilter);
}

void AllSessionsPage::showRows(const GridRows& rows)
{
    // Replaces the rows, and the hide boxes keep their state.
    m_model->setRows(rows);
}

void AllSessionsPage::clearRows()
{
    m_model->clear();
}

const GridRows& AllSessionsPage::rows() const
{
    return m_model->rows();
}
