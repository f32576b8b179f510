#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What a database administrator reads first in a showplan: its operators as a tree with
// each one's share of the estimated cost, the estimated rows, and the warnings the
// optimizer left in the plan (implicit conversions, spills, missing indexes, ...).
struct PlanOperator {
    int depth = 0;   // 0 for a statement's top operator
    int parent = -1; // index of the parent operator, -1 at the top
    QString physicalOp;
    QString logicalOp;
    QString object;         // the table or index it reads, when it names one
    double subtreeCost = 0; // estimated, this operator and its inputs
    double ownCost = 0;     // estimated, this operator alone
    double costShare = 0;   // ownCost in % of the plan's whole cost
    double estimateRows = 0;
    QStringList warnings;
    bool costliest = false;
};

struct PlanSummary {
    bool ok = false;
    QString error;                 // why the text is no showplan, when ok is false
    QList<PlanOperator> operators; // depth first, parents before their children
    QStringList warnings;          // the plan's own: missing indexes, statement warnings
    double totalCost = 0;
};

namespace ShowPlan {

// Reads showplan XML text; a text that does not parse gives ok false and a one-line reason.
PlanSummary summarize(const QString& xml);

// The plan laid out one element a line, indented, for reading; a text that does not
// parse comes back as it was.
QString indented(const QString& xml);

} // namespace ShowPlan
