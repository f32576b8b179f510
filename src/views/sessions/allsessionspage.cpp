#include "views/sessions/allsessionspage.h"

#include "views/bandedgrid.h"
#include "views/pagetoolbar.h"
#include "views/sessions/sessioncolumns.h"
#include "views/sessions/sessionkillmenu.h"

#include <QToolBar>
#include <QToolButton>

AllSessionsPage::AllSessionsPage(QWidget* parent)
    : QWidget(parent)
    , m_model(new GridModel(this))
    , m_grid(new BandedGrid)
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
    SessionColumns::apply(m_grid, m_model, SessionColumns::allSessions());
    SessionKillMenu::attach(m_grid, m_model, {{QStringLiteral("SessionID"), QStringLiteral("Kill session %1…")}},
                            [this](const QVariant& id) { Q_EMIT killRequested(id); });
    PageToolbar::layOutPage(this, bar, m_grid);
    connect(execute, &QToolButton::clicked, this, &AllSessionsPage::executeRequested);
    connect(save, &QToolButton::clicked, this, &AllSessionsPage::saveGridRequested);
}

void AllSessionsPage::showRows(const GridRows& rows)
{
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
