/*
 * Builds the Active Sessions page: a toolbar, a banded grid of requests over a GridModel, and tabs
 * with the focused row's batch, running statement, plan (indented XML beside a drawn plan) and
 * session detail. The grid's currentRowChanged drives showRow, which fills every tab from the
 * model's rows. showRows replaces the rows and tries to keep focus on the same SessionID. The
 * toolbar buttons only emit signals, and the listener reads includePlan and autoRefreshTicks to
 * run the query.
 */
#include "views/sessions/activesessionspage.h"

#include "views/bandedgrid.h"
#include "views/pagetoolbar.h"
#include "views/planview.h"
#include "views/sessions/sessioncolumns.h"
#include "views/sessions/sessiondetailpane.h"
#include "views/sessions/sessionkillmenu.h"
#include "views/showplan.h"
#include "views/textmemo.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

namespace {

// Finds the column by field name and returns an invalid QVariant when the row is out of range or
// the field is absent. So row -1, meaning no focus, gives nothing.
QVariant fieldValue(const GridRows& rows, int row, const char* field)
{
    const int column = fieldIndex(rows.fields, QString::fromLatin1(field));
    if (row < 0 || row >= rows.rows.size() || column < 0)
        return {};
    return rows.rows[row].value(column);
}

} // namespace

ActiveSessionsPage::ActiveSessionsPage(QWidget* parent)
    : QWidget(parent)
    , m_model(new GridModel(this))
    , m_grid(new BandedGrid)
    , m_memoTabs(new QTabWidget)
    , m_batch(readOnlyMemo(QStringLiteral("MemoBatchText")))
    , m_statement(readOnlyMemo(QStringLiteral("MemoRunningStatement")))
    , m_planXml(readOnlyMemo(QStringLiteral("MemoQueryPlan")))
    , m_plan(new PlanView)
    , m_detail(new SessionDetailPane)
{
    // Shown by the plan view whenever the focused row carries no plan.
    m_plan->setEmptyText(QStringLiteral("No plan: tick \"Include Plan?\" and run the query to see one."));
    setObjectName(QStringLiteral("ActiveSessionsPage"));
    QToolBar* bar = PageToolbar::create(this);
    QToolButton* save =
        PageToolbar::addButton(bar, QStringLiteral("RzToolButton1"), QStringLiteral("Save grid view"),
                               PageToolbar::saveGridIcon(), QStringLiteral("Save grid view"));
    QToolButton* execute =
        PageToolbar::addButton(bar, QStringLiteral("btnExecuteActiveSessions"),
                               QStringLiteral("Get currently executing sessions from the connected server"),
                               PageToolbar::executeIcon(), QStringLiteral("Execute Query"));
    m_includePlan =
        PageToolbar::addCheck(bar, QStringLiteral("chkIncludePlan"), QStringLiteral("Include Plan?"),
                              QStringLiteral("Include Estimated Execution Plan?"), false);
    m_properties = PageToolbar::addButton(
        bar, QStringLiteral("btnXMLQueryPlan"),
        QStringLiteral("Save Estimated Execution Plan for the selected SPID"), PageToolbar::propertiesIcon());
    m_properties->setText(QStringLiteral("Properties"));
    m_properties->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Starts disabled to match Include Plan starting unticked. The connection further down keeps
    // the two in step.
    m_properties->setEnabled(false);
    m_autoRefresh = PageToolbar::addCheck(
        bar, QStringLiteral("chkAutoRefresh"), QStringLiteral("Auto refresh every"),
        QStringLiteral("Take the list again by itself, after every so many samples"), false);
    m_refreshTicks = new QSpinBox(bar);
    m_refreshTicks->setObjectName(QStringLiteral("spnRefreshTicks"));
    // Allows 1 to 720 samples, starting at 3. The spin box stays disabled until Auto refresh is
    // ticked, through the toggled connection below.
    m_refreshTicks->setRange(1, 720);
    m_refreshTicks->setValue(3);
    m_refreshTicks->setSuffix(QStringLiteral(" samples"));
    m_refreshTicks->setToolTip(m_autoRefresh->toolTip());
    m_refreshTicks->setEnabled(false);
    bar->addWidget(m_refreshTicks);
    connect(m_autoRefresh, &QCheckBox::toggled, m_refreshTicks, &QSpinBox::setEnabled);

    m_grid->setObjectName(QStringLiteral("GridActiveSession"));
    applyGridLayout(m_grid, m_model, SessionColumns::activeSessions());
    // The kill menu only reports the row's SessionID through killRequested, and the page itself
    // kills nothing.
    SessionKillMenu::attach(m_grid, m_model,
                            {{QStringLiteral("SessionID"), QStringLiteral("Kill session %1…")}},
                            [this](const QVariant& id) { Q_EMIT killRequested(id); });

    auto* planSplit = new QSplitter(Qt::Horizontal);
    planSplit->addWidget(m_planXml);
    planSplit->addWidget(m_plan);
    planSplit->setStretchFactor(0, 1);
    planSplit->setStretchFactor(1, 1);
    m_memoTabs->setObjectName(QStringLiteral("SessionTextTabs"));
    m_memoTabs->addTab(m_batch, QStringLiteral("Batch Text"));
    m_memoTabs->addTab(m_statement, QStringLiteral("Running Statement"));
    m_memoTabs->addTab(planSplit, QStringLiteral("XML Query Plan"));
    m_memoTabs->addTab(m_detail, QStringLiteral("Session Detail"));

    auto* split = new QSplitter(Qt::Vertical);
    split->setObjectName(QStringLiteral("ActiveSessionSplitter"));
    split->addWidget(m_grid);
    split->addWidget(m_memoTabs);
    // The grid gets three parts of the height and the tabs two.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    PageToolbar::layOutPage(this, bar, split);

    connect(execute, &QToolButton::clicked, this, &ActiveSessionsPage::executeRequested);
    connect(save, &QToolButton::clicked, this, &ActiveSessionsPage::saveGridRequested);
    connect(m_properties, &QToolButton::clicked, this, &ActiveSessionsPage::savePlanRequested);
    // Only while plans are asked for is there a plan to save; the box runs no query.
    connect(m_includePlan, &QCheckBox::toggled, m_properties, &QToolButton::setEnabled);
    // Each change of focused row refills the tabs, with the row number taken as an index into the
    // model's rows.
    connect(m_grid, &BandedGrid::currentRowChanged, this, &ActiveSessionsPage::showRow);
}

int ActiveSessionsPage::autoRefreshTicks() const
{
    // An unticked box gives 0, and ticked with 3 in the spin box gives 3.
    return m_autoRefresh->isChecked() ? m_refreshTicks->value() : 0;
}

bool ActiveSessionsPage::includePlan() const
{
    return m_includePlan->isChecked();
}

void ActiveSessionsPage::showRows(const GridRows& rows, bool withPlan)
{
    // The session in focus keeps it when the list is taken again and still holds it.
    const QVariant focused = fieldValue(m_model->rows(), m_grid->currentRow(), "SessionID");
    m_withPlan = withPlan;
    m_model->setRows(rows);
    QTableView* view = m_grid->view();
    // By default the first shown row is focused, or nothing when the list is empty.
    int focus = rows.rows.isEmpty() ? -1 : 0;
    // Walks rows in the view's order and maps each back to a model row before comparing
    // SessionIDs. For example, session 57 now at model row 0 but shown fourth gets focus 3. With
    // no focused session the loop does not run.
    for (int r = 0; r < view->model()->rowCount() && focused.isValid(); ++r)
        if (const int row = m_grid->sourceRow(view->model()->index(r, 0));
            row >= 0 && fieldValue(rows, row, "SessionID") == focused) {
            focus = r;
            break;
        }
    // A filter can leave fewer shown rows than the list holds, even none, so the target row is
    // checked first.
    if (focus >= 0 && focus < view->model()->rowCount())
        view->setCurrentIndex(view->model()->index(focus, 0));
    // Called directly so the tabs follow the new rows even when the grid's current row number
    // stays the same.
    showRow(m_grid->currentRow());
}

void ActiveSessionsPage::clearRows()
{
    m_model->clear();
    // Row -1 matches no row, so every tab and the detail pane are emptied.
    showRow(-1);
}

const GridRows& ActiveSessionsPage::rows() const
{
    return m_model->rows();
}

void ActiveSessionsPage::showRow(int row)
{
    const GridRows& rows = m_model->rows();
    m_batch->setPlainText(fieldText(rows, row, "BatchText"));
    m_statement->setPlainText(fieldText(rows, row, "StatementText"));
    const QString plan = fieldText(rows, row, "QueryPlan");
    // The memo gets the indented XML while the plan view gets the raw text, so planText returns
    // the indented form.
    m_planXml->setPlainText(ShowPlan::indented(plan));
    m_plan->showPlan(plan);
    // Only the session id is passed, and the pane is left to show that session.
    m_detail->setSession(fieldValue(rows, row, "SessionID"));
}

QString ActiveSessionsPage::batchText() const
{
    return m_batch->toPlainText();
}

QString ActiveSessionsPage::statementText() const
{
    return m_statement->toPlainText();
}

QString ActiveSessionsPage::planText() const
{
    // Returns the memo's text, which is the indented plan and not the raw field.
    return m_planXml->toPlainText();
}
