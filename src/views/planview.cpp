/*
 * Shows a plan summary as a note above a five-column operator tree. showPlan clears the tree, then
 * either puts the empty text or the parser's error in the note, or writes the total cost (or the
 * plan's warnings instead) and builds one item per operator under its parent. setEmptyText keeps
 * the text for later and also shows it at once when the tree is empty and the note does not begin
 * with "The plan".
 */
#include "views/planview.h"

#include "views/showplan.h"

#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The column loops below run from OperatorColumn up to WarningsColumn, so WarningsColumn must stay
// the last column.
enum Column { OperatorColumn, CostColumn, RowsColumn, ObjectColumn, WarningsColumn };
}

PlanView::PlanView(QWidget* parent)
    : QWidget(parent)
    , m_note(new QLabel(this))
    , m_emptyText(QStringLiteral("No plan for this row."))
    , m_tree(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("PlanSummary"));
    m_note->setWordWrap(true);
    m_note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_note->setContentsMargins(4, 2, 4, 2);
    m_tree->setHeaderLabels({QStringLiteral("Operator"), QStringLiteral("Cost %"),
                             QStringLiteral("Est. rows"), QStringLiteral("Object"),
                             QStringLiteral("Warnings")});
    m_tree->setRootIsDecorated(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setAlternatingRowColors(true);
    m_tree->header()->setStretchLastSection(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_note);
    layout->addWidget(m_tree, 1);
    // Starts in the empty state, with the note showing the empty text.
    showPlan(QString());
}

void PlanView::setEmptyText(const QString& text)
{
    m_emptyText = text;
    // Otherwise the new text only waits for the next showPlan given no plan.
    if (m_tree->topLevelItemCount() == 0 && !m_note->text().startsWith(QLatin1String("The plan")))
        m_note->setText(text);
}

QString PlanView::noteText() const
{
    return m_note->text();
}

void PlanView::showPlan(const QString& xml)
{
    m_tree->clear();
    if (xml.trimmed().isEmpty()) {
        m_note->setText(m_emptyText);
        return;
    }
    const PlanSummary plan = ShowPlan::summarize(xml);
    if (!plan.ok) {
        m_note->setText(plan.error);
        return;
    }
    const QLocale locale;
    // Any plan warnings replace the cost, one per line; the cost gets four decimals in the
    // locale's notation.
    m_note->setText(plan.warnings.isEmpty()
                        ? QStringLiteral("Estimated cost %1").arg(locale.toString(plan.totalCost, 'f', 4))
                        : plan.warnings.join(u'\n'));
    QList<QTreeWidgetItem*> items;
    for (const PlanOperator& op : plan.operators) {
        // A parent index refers to an operator already appended; an index not yet in the list
        // gives null from value(), and that operator becomes a top-level row.
        QTreeWidgetItem* parent = op.parent >= 0 ? items.value(op.parent) : nullptr;
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        // The logical name is added only when it differs: "Hash Match (Inner Join)", but just
        // "Sort" when both names are Sort.
        const QString name = op.logicalOp.isEmpty() || op.logicalOp == op.physicalOp
                                 ? op.physicalOp
                                 : QStringLiteral("%1 (%2)").arg(op.physicalOp, op.logicalOp);
        item->setText(OperatorColumn, name);
        item->setText(CostColumn, locale.toString(op.costShare, 'f', 1));
        // Estimates under 10 keep one decimal, so 2.4 shows as 2.4 and not 2; larger ones show
        // whole.
        item->setText(RowsColumn, locale.toString(op.estimateRows, 'f', op.estimateRows < 10 ? 1 : 0));
        item->setText(ObjectColumn, op.object);
        item->setText(WarningsColumn, op.warnings.join(QLatin1String("; ")));
        item->setTextAlignment(CostColumn, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(RowsColumn, Qt::AlignRight | Qt::AlignVCenter);
        if (!op.warnings.isEmpty()) {
            item->setToolTip(WarningsColumn, op.warnings.join(u'\n'));
            item->setForeground(WarningsColumn, QColor(0xb0, 0x30, 0x00));
        }
        if (op.costliest) {
            QFont bold = item->font(OperatorColumn);
            bold.setBold(true);
            // Bold and tinted in every column, WarningsColumn included, so the costliest row
            // stands out across the tree.
            for (int c = 0; c <= WarningsColumn; ++c) {
                item->setFont(c, bold);
                item->setBackground(c, QColor(0xff, 0xe8, 0xc8));
            }
        }
        items.append(item);
    }
    m_tree->expandAll();
    // The warnings column is left out: the header stretches it over the remaining width.
    for (int c = OperatorColumn; c < WarningsColumn; ++c)
        m_tree->resizeColumnToContents(c);
}
