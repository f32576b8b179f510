/*
 * Builds the top-statements page: a toolbar with a statement count and a Properties button, and
 * below it a vertical splitter with the grid above and a tab widget beneath. The tabs show the
 * focused row's statement text and, side by side, its indented plan XML and a graphical plan view.
 * A change of the grid's current row, or a reset of the model, refills all three from the model's
 * rows by field name. The Properties button only emits savePlanRequested, so the saving itself
 * happens wherever that signal is connected.
 */
#include "views/database/topstatementspage.h"

#include "views/bandedgrid.h"
#include "views/gridmodel.h"
#include "views/pagetoolbar.h"
#include "views/planview.h"
#include "views/showplan.h"
#include "views/textmemo.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <limits>

namespace {

// A spin box whose Page Up and Page Down move by a larger step of their own.
class LargeStepSpinBox final : public QSpinBox {
public:
    explicit LargeStepSpinBox(int largeStep)
        : m_largeStep(largeStep)
    {}

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The large step is counted in single steps and rounded down: 100 with a single step of 5
        // gives 20 steps, a move of 100. With a zero single step the key goes to the normal
        // handling, which keeps the division from running.
        if ((event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) && singleStep() > 0) {
            const int steps = m_largeStep / singleStep();
            stepBy(event->key() == Qt::Key_PageUp ? steps : -steps);
            // The key is consumed here and the base class never sees it, so its own page step does
            // not apply.
            event->accept();
            return;
        }
        QSpinBox::keyPressEvent(event);
    }

private:
    int m_largeStep;
};

} // namespace

TopStatementsPage::TopStatementsPage(BandedGrid* grid, GridModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_count(new LargeStepSpinBox(100))
    , m_tabs(new QTabWidget)
    , m_statement(readOnlyMemo(QStringLiteral("MemostmtPlan")))
    , m_planXml(readOnlyMemo(QStringLiteral("dbMemoQueryPressurePlan")))
    , m_plan(new PlanView)
{
    setObjectName(QStringLiteral("TopStatementsPage"));
    QToolBar* bar = PageToolbar::create(this);
    auto* label = new QLabel(QStringLiteral(" Number of SQL Statements to show : "), bar);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    bar->addWidget(label);
    m_count->setObjectName(QStringLiteral("nQueryPresure"));
    // At least 5, stepping by 5 and starting at 10; Page Up and Page Down move by 100.
    m_count->setRange(5, std::numeric_limits<int>::max());
    m_count->setSingleStep(5);
    m_count->setValue(10);
    bar->addWidget(m_count);
    m_properties =
        PageToolbar::addButton(bar, QStringLiteral("RzToolButton8"),
                               QStringLiteral("Save Estimated Execution Plan for the selected SQL Statement"),
                               PageToolbar::propertiesIcon());
    m_properties->setText(QStringLiteral("Properties"));
    m_properties->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    auto* planSplit = new QSplitter(Qt::Horizontal);
    planSplit->addWidget(m_planXml);
    planSplit->addWidget(m_plan);
    // Equal stretch factors give the XML memo and the plan view the same share of any added width.
    planSplit->setStretchFactor(0, 1);
    planSplit->setStretchFactor(1, 1);
    m_tabs->setObjectName(QStringLiteral("StatementTextTabs"));
    m_tabs->addTab(m_statement, QStringLiteral("SQL Query/Statement"));
    m_tabs->addTab(planSplit, QStringLiteral("XML Query Plan"));
    m_tabs->setCurrentIndex(0);

    auto* split = new QSplitter(Qt::Vertical);
    split->setObjectName(QStringLiteral("StatementSplitter"));
    split->addWidget(grid);
    split->addWidget(m_tabs);
    // The grid takes the upper 325 of 557 pixels at start.
    split->setStretchFactor(0, 325);
    split->setStretchFactor(1, 557 - 325);
    // The starting sizes and the stretch factors share the ratio 325 to 232, so the split keeps
    // its proportion when the page is resized.
    split->setSizes({325, 557 - 325});
    PageToolbar::layOutPage(this, bar, split);

    connect(m_properties, &QToolButton::clicked, this, &TopStatementsPage::savePlanRequested);
    connect(grid, &BandedGrid::currentRowChanged, this, &TopStatementsPage::showRow);
    // After a reset the panes are refilled for row -1 rather than left with the previous result's
    // texts; the call below does the same once at start.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { showRow(-1); });
    showRow(-1);
}

int TopStatementsPage::statementCount() const
{
    return m_count->value();
}

QString TopStatementsPage::statementText() const
{
    return m_statement->toPlainText();
}

QString TopStatementsPage::planText() const
{
    return m_planXml->toPlainText();
}

void TopStatementsPage::showRow(int row)
{
    const GridRows& rows = m_model->rows();
    m_statement->setPlainText(fieldText(rows, row, "statement_text"));
    const QString plan = fieldText(rows, row, "query_plan");
    // The same plan text feeds both panes: the memo gets it indented, the plan view gets it as
    // read.
    m_planXml->setPlainText(ShowPlan::indented(plan));
    m_plan->showPlan(plan);
}
