/*
 * Renders a simulated work item's cached plan as showplan XML text. showPlanXml writes the fixed
 * envelope down to QueryPlan, adds optional missing-index, convert-warning and memory-grant
 * elements, then hands the root PlanNode to writeRelOp. writeRelOp recurses depth-first through
 * the children, numbering nodes in visit order through a shared counter. Every table name goes
 * through tableParts, so each PlanNode or MissingIndex table is expected as a bracketed three-part
 * name. Cost totals are recomputed from each node's own cost rather than stored.
 */
#include "simmodel/activityworkload.h"

#include <QCryptographicHash>
#include <QHash>
#include <QXmlStreamWriter>

// The cached plans of the simulated clients' statements as showplan XML.
namespace ActivityWorkload {

namespace {

QString number(double v)
{
    return QString::number(v, 'g', 7);
}

// Splits "[Db].[Schema].[Table]" into its three names.
QStringList tableParts(const QString& table)
{
    // Splitting "[SalesDemo].[dbo].[Orders]" on "]." gives "[SalesDemo", "[dbo", "[Orders]"; the
    // loop puts the bracket back on every part but the last. A name with fewer separators yields
    // fewer parts, and value() then returns an empty string for the missing ones.
    QStringList parts = table.split(QStringLiteral("]."));
    for (int i = 0; i + 1 < parts.size(); ++i)
        parts[i] += QLatin1Char(']');
    return parts;
}

// Writes the Object child naming the node's table and, when set, its index; callers only reach it
// when the node has a table.
void writeObject(QXmlStreamWriter& xml, const PlanNode& n)
{
    const QStringList parts = tableParts(n.table);
    xml.writeStartElement(QStringLiteral("Object"));
    xml.writeAttribute(QStringLiteral("Database"), parts.value(0));
    xml.writeAttribute(QStringLiteral("Schema"), parts.value(1));
    xml.writeAttribute(QStringLiteral("Table"), parts.value(2));
    if (!n.index.isEmpty()) {
        xml.writeAttribute(QStringLiteral("Index"), n.index);
        // Any index whose name starts with "[PK_" is reported as clustered and every other name as
        // nonclustered, so the kind depends entirely on the naming of the indexes in the plans.
        xml.writeAttribute(QStringLiteral("IndexKind"), n.index.startsWith(QLatin1String("[PK_"))
                                                            ? QStringLiteral("Clustered")
                                                            : QStringLiteral("NonClustered"));
    }
    xml.writeAttribute(QStringLiteral("Storage"), QStringLiteral("RowStore"));
    xml.writeEndElement();
}

QString operatorElement(const QString& physicalOp)
{
    // Several physical operators share one element name: all index access operators, including Key
    // Lookup, become IndexScan, and the three clustered-index modifications become Update.
    static const QHash<QString, QString> elements{{"Clustered Index Scan", "IndexScan"},
                                                  {"Clustered Index Seek", "IndexScan"},
                                                  {"Index Seek", "IndexScan"},
                                                  {"Index Scan", "IndexScan"},
                                                  {"Key Lookup", "IndexScan"},
                                                  {"Table Scan", "TableScan"},
                                                  {"Nested Loops", "NestedLoops"},
                                                  {"Hash Match", "Hash"},
                                                  {"Sort", "Sort"},
                                                  {"Compute Scalar", "ComputeScalar"},
                                                  {"Stream Aggregate", "StreamAggregate"},
                                                  {"Top", "Top"},
                                                  {"Parallelism", "Parallelism"},
                                                  {"Constant Scan", "ConstantScan"},
                                                  {"Clustered Index Update", "Update"},
                                                  {"Clustered Index Delete", "Update"},
                                                  {"Clustered Index Insert", "Update"}};
    // A physical operator missing from the table gets the element name "Generic".
    return elements.value(physicalOp, QStringLiteral("Generic"));
}

// Sums the node's own cost with that of its whole subtree; for the top-customers plan that is
// 0.1127 + 0.2931 + 0.8712 + 0.4213 + 9.84213 = 11.54043.
double subtreeCost(const PlanNode& n)
{
    double cost = n.ownCost;
    for (const PlanNode& child : n.children)
        cost += subtreeCost(child);
    return cost;
}

// nodeId is shared across the recursion and incremented before descending, so ids are assigned in
// pre-order: a parent always has a smaller id than its children, and the root gets the starting
// value.
void writeRelOp(QXmlStreamWriter& xml, const PlanNode& n, int& nodeId, bool parallel)
{
    xml.writeStartElement(QStringLiteral("RelOp"));
    xml.writeAttribute(QStringLiteral("NodeId"), QString::number(nodeId++));
    xml.writeAttribute(QStringLiteral("PhysicalOp"), n.physicalOp);
    xml.writeAttribute(QStringLiteral("LogicalOp"), n.logicalOp);
    xml.writeAttribute(QStringLiteral("EstimateRows"), number(n.estimateRows));
    // The node's own cost is split 80/20 between the IO and CPU estimates, so the two always add
    // back up to ownCost.
    xml.writeAttribute(QStringLiteral("EstimateIO"), number(n.ownCost * 0.8));
    xml.writeAttribute(QStringLiteral("EstimateCPU"), number(n.ownCost * 0.2));
    xml.writeAttribute(QStringLiteral("AvgRowSize"), QString::number(n.avgRowSize));
    // Called per node, so the subtree is summed again at every level.
    xml.writeAttribute(QStringLiteral("EstimatedTotalSubtreeCost"), number(subtreeCost(n)));
    // The flag comes from the work's degree of parallelism and is the same on every operator of
    // the tree.
    xml.writeAttribute(QStringLiteral("Parallel"), parallel ? QStringLiteral("1") : QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("EstimateRebinds"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("EstimateRewinds"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("EstimatedExecutionMode"), QStringLiteral("Row"));
    // Written as an empty element so that the warnings and operator element that follow are
    // siblings of OutputList, not children.
    xml.writeEmptyElement(QStringLiteral("OutputList"));
    if (!n.columnWithoutStatistics.isEmpty()) {
        const QStringList parts = tableParts(n.table);
        xml.writeStartElement(QStringLiteral("Warnings"));
        xml.writeStartElement(QStringLiteral("ColumnsWithNoStatistics"));
        // The attributes below attach to this empty element; the two end calls after them close
        // ColumnsWithNoStatistics and then Warnings.
        xml.writeEmptyElement(QStringLiteral("ColumnReference"));
        xml.writeAttribute(QStringLiteral("Database"), parts.value(0));
        xml.writeAttribute(QStringLiteral("Schema"), parts.value(1));
        xml.writeAttribute(QStringLiteral("Table"), parts.value(2));
        xml.writeAttribute(QStringLiteral("Column"), n.columnWithoutStatistics);
        xml.writeEndElement();
        xml.writeEndElement();
    }
    const QString element = operatorElement(n.physicalOp);
    // This element stays open until the end of the function, so the Object, Predicate and child
    // RelOps all nest inside it.
    xml.writeStartElement(element);
    if (n.physicalOp == QLatin1String("Key Lookup"))
        xml.writeAttribute(QStringLiteral("Lookup"), QStringLiteral("1"));
    if (element == QLatin1String("IndexScan") || element == QLatin1String("TableScan")) {
        // Seek operators count as ordered and scans and lookups as unordered.
        xml.writeAttribute(QStringLiteral("Ordered"),
                           n.physicalOp.contains(QLatin1String("Seek")) ? "1" : "0");
        xml.writeAttribute(QStringLiteral("ForcedIndex"), QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("NoExpandHint"), QStringLiteral("0"));
        xml.writeEmptyElement(QStringLiteral("DefinedValues"));
    }
    if (!n.table.isEmpty())
        writeObject(xml, n);
    if (!n.predicate.isEmpty()) {
        xml.writeStartElement(QStringLiteral("Predicate"));
        xml.writeEmptyElement(QStringLiteral("ScalarOperator"));
        xml.writeAttribute(QStringLiteral("ScalarString"), n.predicate);
        xml.writeEndElement();
    }
    // Children are written inside the parent's operator element, in the order the children vector
    // holds them.
    for (const PlanNode& child : n.children)
        writeRelOp(xml, child, nodeId, parallel);
    // The first end closes the operator element and the second the RelOp.
    xml.writeEndElement();
    xml.writeEndElement();
}

// Takes an eight-byte slice of the SHA-1 digest, part 0 the first eight bytes and part 1 the next
// eight, as sixteen upper-case hex digits after "0x".
QString hashText(const QString& text, int part)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1);
    return QStringLiteral("0x") + QString::fromLatin1(digest.mid(part * 8, 8).toHex().toUpper());
}

void writeMissingIndex(QXmlStreamWriter& xml, const MissingIndex& m)
{
    const QStringList parts = tableParts(m.table);
    xml.writeStartElement(QStringLiteral("MissingIndexes"));
    xml.writeStartElement(QStringLiteral("MissingIndexGroup"));
    xml.writeAttribute(QStringLiteral("Impact"), number(m.impact));
    xml.writeStartElement(QStringLiteral("MissingIndex"));
    xml.writeAttribute(QStringLiteral("Database"), parts.value(0));
    xml.writeAttribute(QStringLiteral("Schema"), parts.value(1));
    xml.writeAttribute(QStringLiteral("Table"), parts.value(2));
    // EQUALITY columns are always listed before INCLUDE columns, and a group with no columns gets
    // no ColumnGroup element.
    const std::pair<const char*, QStringList> groups[] = {{"EQUALITY", m.equality}, {"INCLUDE", m.include}};
    // Column ids start at 2 and keep counting across both groups, so one equality column and three
    // included ones are numbered 2, then 3 to 5.
    int columnId = 2;
    for (const auto& [usage, columns] : groups) {
        if (columns.isEmpty())
            continue;
        xml.writeStartElement(QStringLiteral("ColumnGroup"));
        xml.writeAttribute(QStringLiteral("Usage"), QString::fromLatin1(usage));
        for (const QString& column : columns) {
            xml.writeEmptyElement(QStringLiteral("Column"));
            xml.writeAttribute(QStringLiteral("Name"), column);
            xml.writeAttribute(QStringLiteral("ColumnId"), QString::number(columnId++));
        }
        xml.writeEndElement();
    }
    // Closes MissingIndex, MissingIndexGroup and MissingIndexes in turn.
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
}

} // namespace

// Returns an empty string for work without a plan. The writer targets a QString and no document
// start is written, so the text carries no XML declaration.
QString showPlanXml(const Work& work, const QString& build)
{
    if (!work.plan)
        return {};
    const Plan& plan = *work.plan;
    // Only a degree above 1 counts as parallel; this drives both the DegreeOfParallelism attribute
    // and every operator's Parallel flag.
    const bool parallel = work.degreeOfParallelism > 1;
    QString text;
    QXmlStreamWriter xml(&text);
    xml.writeStartElement(QStringLiteral("ShowPlanXML"));
    xml.writeDefaultNamespace(QStringLiteral("http://schemas.microsoft.com/sqlserver/2004/07/showplan"));
    xml.writeAttribute(QStringLiteral("Version"), QStringLiteral("1.564"));
    xml.writeAttribute(QStringLiteral("Build"), build);
    xml.writeStartElement(QStringLiteral("BatchSequence"));
    xml.writeStartElement(QStringLiteral("Batch"));
    xml.writeStartElement(QStringLiteral("Statements"));
    xml.writeStartElement(QStringLiteral("StmtSimple"));
    xml.writeAttribute(QStringLiteral("StatementText"), work.statementText);
    xml.writeAttribute(QStringLiteral("StatementId"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("StatementCompId"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("StatementType"), work.statementType);
    xml.writeAttribute(QStringLiteral("StatementSubTreeCost"), number(subtreeCost(plan.root)));
    xml.writeAttribute(QStringLiteral("StatementEstRows"), number(plan.root.estimateRows));
    // The query hash comes from the statement text and the plan hash from the work key, so the two
    // values use different digest slices of different inputs.
    xml.writeAttribute(QStringLiteral("QueryHash"), hashText(work.statementText, 0));
    xml.writeAttribute(QStringLiteral("QueryPlanHash"), hashText(work.key, 1));
    // The set options below attach to this empty element as attributes.
    xml.writeEmptyElement(QStringLiteral("StatementSetOptions"));
    for (const char* option : {"ANSI_NULLS", "ANSI_PADDING", "ANSI_WARNINGS", "ARITHABORT",
                               "CONCAT_NULL_YIELDS_NULL", "QUOTED_IDENTIFIER"})
        xml.writeAttribute(QString::fromLatin1(option), QStringLiteral("true"));
    xml.writeAttribute(QStringLiteral("NUMERIC_ROUNDABORT"), QStringLiteral("false"));
    xml.writeStartElement(QStringLiteral("QueryPlan"));
    if (parallel)
        xml.writeAttribute(QStringLiteral("DegreeOfParallelism"), QString::number(work.degreeOfParallelism));
    xml.writeAttribute(QStringLiteral("CachedPlanSize"), QString::number(plan.cachedPlanSizeKb));
    xml.writeAttribute(QStringLiteral("CompileTime"), QString::number(plan.compileMs));
    // Compile CPU reports the same value as compile time.
    xml.writeAttribute(QStringLiteral("CompileCPU"), QString::number(plan.compileMs));
    // Compile memory is derived as nine times the cached plan size, e.g. 24 becomes 216.
    xml.writeAttribute(QStringLiteral("CompileMemory"), QString::number(plan.cachedPlanSizeKb * 9));
    if (plan.missingIndex)
        writeMissingIndex(xml, *plan.missingIndex);
    if (!plan.convertExpressions.isEmpty()) {
        xml.writeStartElement(QStringLiteral("Warnings"));
        for (const QString& expression : plan.convertExpressions) {
            xml.writeEmptyElement(QStringLiteral("PlanAffectingConvert"));
            xml.writeAttribute(QStringLiteral("ConvertIssue"), QStringLiteral("Seek Plan"));
            xml.writeAttribute(QStringLiteral("Expression"), expression);
        }
        xml.writeEndElement();
    }
    // The grant is only described for work with granted pages; the desired memory is eight times
    // the page count, so 1152 pages give 9216.
    if (work.grantedPages > 0) {
        xml.writeEmptyElement(QStringLiteral("MemoryGrantInfo"));
        xml.writeAttribute(QStringLiteral("SerialRequiredMemory"), QStringLiteral("1024"));
        xml.writeAttribute(QStringLiteral("SerialDesiredMemory"), QString::number(work.grantedPages * 8));
    }
    // Node ids start at 0 for the root and follow the pre-order numbering of writeRelOp.
    int nodeId = 0;
    writeRelOp(xml, plan.root, nodeId, parallel);
    xml.writeEndElement(); // QueryPlan
    xml.writeEndElement(); // StmtSimple
    xml.writeEndElement(); // Statements
    xml.writeEndElement(); // Batch
    xml.writeEndElement(); // BatchSequence
    xml.writeEndElement(); // ShowPlanXML
    return text;
}

} // namespace ActivityWorkload
