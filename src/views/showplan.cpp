/*
 * Reads showplan XML with a streaming reader into a flat list of operators plus plan-wide
 * warnings, and also lays such XML out indented for reading. summarize keeps a stack of the RelOps
 * it is inside, so each new operator gets its depth and parent index. Warnings and object names
 * attach to the innermost open RelOp. After parsing, each operator's own cost is derived from the
 * subtree costs and the costliest operator is marked. A parse error discards every partial result.
 */
#include "views/showplan.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace ShowPlan {

namespace {

// A missing or non-numeric attribute reads as 0.
double number(const QXmlStreamAttributes& a, QLatin1StringView name)
{
    return a.value(name).toDouble();
}

// Removes every bracket, not only the outer pair: [dbo].[T] becomes dbo.T.
QString unbracket(QStringView name)
{
    QString s = name.toString();
    s.remove(u'[').remove(u']');
    return s;
}

// "PlanAffectingConvert: CONVERT_IMPLICIT(...)", "SpillToTempDb (level 1)", ...
QString describeWarning(QStringView element, const QXmlStreamAttributes& a)
{
    // Expression wins over SpillLevel, and ConvertIssue is appended in either case. An element X
    // with SpillLevel 2 gives "X (level 2)".
    QString text = element.toString();
    if (a.hasAttribute(QLatin1String("Expression")))
        text += QLatin1String(": ") + a.value(QLatin1String("Expression")).toString();
    else if (a.hasAttribute(QLatin1String("SpillLevel")))
        text += QStringLiteral(" (level %1)").arg(a.value(QLatin1String("SpillLevel")));
    if (a.hasAttribute(QLatin1String("ConvertIssue")))
        text += QStringLiteral(" [%1]").arg(a.value(QLatin1String("ConvertIssue")));
    return text;
}

} // namespace

PlanSummary summarize(const QString& xml)
{
    PlanSummary plan;
    // Empty or whitespace-only text fails before any parsing.
    if (xml.trimmed().isEmpty()) {
        plan.error = QStringLiteral("The row has no plan.");
        return plan;
    }
    QXmlStreamReader reader(xml);
    QList<int> open;        // the RelOps the reader is inside, innermost last
    int warningsDepth = -1; // element depth of an open <Warnings>, -1 outside one
    // Goes up on every start tag and down on every end tag. A child of Warnings is therefore
    // recognised by a depth one more than the Warnings element's own.
    int depth = 0;
    bool sawShowPlan = false;
    // The missing index being read: its impact, table and columns.
    QString missingImpact;
    QString missingTable;
    QStringList missingColumns;
    QString columnUsage;

    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QStringView name = reader.name();
            const QXmlStreamAttributes a = reader.attributes();
            if (name == u"ShowPlanXML") {
                sawShowPlan = true;
            } else if (name == u"RelOp") {
                PlanOperator op;
                // depth is the number of RelOps still open, and parent is the innermost one's
                // index. Operators are appended in document order, parents before children.
                op.depth = int(open.size());
                op.parent = open.isEmpty() ? -1 : open.last();
                op.physicalOp = a.value(QLatin1String("PhysicalOp")).toString();
                op.logicalOp = a.value(QLatin1String("LogicalOp")).toString();
                op.subtreeCost = number(a, QLatin1String("EstimatedTotalSubtreeCost"));
                op.estimateRows = number(a, QLatin1String("EstimateRows"));
                plan.operators.append(op);
                open.append(int(plan.operators.size()) - 1);
            } else if (name == u"Warnings") {
                warningsDepth = depth;
            } else if (warningsDepth >= 0 && depth == warningsDepth + 1) {
                const QString text = describeWarning(name, a);
                if (!open.isEmpty())
                    plan.operators[open.last()].warnings.append(text);
                else
                    plan.warnings.append(text);
            } else if (name == u"Object" && !open.isEmpty() && plan.operators[open.last()].object.isEmpty()) {
                QStringList parts;
                for (const char* part : {"Table", "Index"})
                    if (a.hasAttribute(QLatin1String(part)))
                        parts << unbracket(a.value(QLatin1String(part)));
                plan.operators[open.last()].object = parts.join(u'.');
            } else if (name == u"MissingIndexGroup") {
                // The group's impact applies to every MissingIndex inside it until the next group
                // replaces it.
                missingImpact = a.value(QLatin1String("Impact")).toString();
            } else if (name == u"MissingIndex") {
                // A non-empty missingTable marks an open MissingIndex. Only then do Column
                // elements count, each tagged with its ColumnGroup's lowercased usage, such as
                // "CustomerId (equality)".
                missingTable = QStringList{unbracket(a.value(QLatin1String("Database"))),
                                           unbracket(a.value(QLatin1String("Schema"))),
                                           unbracket(a.value(QLatin1String("Table")))}
                                   .join(u'.');
                missingColumns.clear();
            } else if (name == u"ColumnGroup") {
                columnUsage = a.value(QLatin1String("Usage")).toString().toLower();
            } else if (name == u"Column" && !missingTable.isEmpty()) {
                missingColumns << QStringLiteral("%1 (%2)").arg(unbracket(a.value(QLatin1String("Name"))),
                                                                columnUsage);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QStringView name = reader.name();
            // The guarded pop keeps an unmatched end tag from emptying an already empty stack.
            if (name == u"RelOp" && !open.isEmpty())
                open.removeLast();
            else if (name == u"Warnings")
                warningsDepth = -1;
            else if (name == u"MissingIndex" && !missingTable.isEmpty()) {
                // Each MissingIndex becomes one plan warning, for example "Missing index on
                // db.dbo.T, estimated impact 85.2%: A (equality), B (include)". Clearing the table
                // ends its Column collection.
                plan.warnings.append(
                    QStringLiteral("Missing index on %1, estimated impact %2%: %3")
                        .arg(missingTable, missingImpact, missingColumns.join(QLatin1String(", "))));
                missingTable.clear();
            }
            --depth;
        }
    }
    // On a parse error both lists are cleared, leaving ok false and only the reader's message with
    // its line number.
    if (reader.hasError()) {
        plan.operators.clear();
        plan.warnings.clear();
        plan.error = QStringLiteral("The plan could not be read: %1 (line %2).")
                         .arg(reader.errorString())
                         .arg(reader.lineNumber());
        return plan;
    }
    // Well-formed XML that never opens a ShowPlanXML element is rejected too.
    if (!sawShowPlan) {
        plan.error = QStringLiteral("The text is not a showplan.");
        return plan;
    }

    // Each operator's own cost is its subtree less its inputs'.
    for (PlanOperator& op : plan.operators)
        op.ownCost = op.subtreeCost;
    // Each operator's subtree cost is subtracted from its parent's own cost, and top-level
    // operators add to totalCost instead. A parent with subtree 10 and inputs of 6 and 3 keeps an
    // own cost of 1.
    for (const PlanOperator& op : plan.operators) {
        if (op.parent >= 0)
            plan.operators[op.parent].ownCost -= op.subtreeCost;
        else
            plan.totalCost += op.subtreeCost;
    }
    int costliest = -1;
    for (qsizetype i = 0; i < plan.operators.size(); ++i) {
        PlanOperator& op = plan.operators[i];
        // An own cost below zero, where the inputs' estimates exceed the parent's, is clamped to
        // 0. costShare is 0 when the total is 0.
        op.ownCost = std::max(0.0, op.ownCost);
        op.costShare = plan.totalCost > 0 ? 100.0 * op.ownCost / plan.totalCost : 0;
        // Strict greater-than keeps the first operator on a tie; with no operators, none is
        // marked.
        if (costliest < 0 || op.ownCost > plan.operators[costliest].ownCost)
            costliest = int(i);
    }
    if (costliest >= 0)
        plan.operators[costliest].costliest = true;
    plan.ok = true;
    return plan;
}

// Copies elements, attributes and non-whitespace text through a writer indenting by two spaces.
// The input's own whitespace is dropped, so only the writer's layout remains.
QString indented(const QString& xml)
{
    QString out;
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false); // names and xmlns attributes copied as they stand
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            writer.writeStartElement(reader.qualifiedName().toString());
            for (const QXmlStreamAttribute& a : reader.attributes())
                writer.writeAttribute(a.qualifiedName().toString(), a.value().toString());
            break;
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            if (!reader.isWhitespace())
                writer.writeCharacters(reader.text().toString());
            break;
        default:
            // The declaration (its encoding no longer holds in memory), comments and the like.
            break;
        }
    }
    // On a parse error the input comes back unchanged rather than as a partial copy. Otherwise the
    // output is trimmed.
    return reader.hasError() ? xml : out.trimmed();
}

} // namespace ShowPlan
