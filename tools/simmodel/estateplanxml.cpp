/*
 * Writes the showplan XML text for one cached statement. showplanXml() emits the envelope with its
 * fixed attributes and two hash values, plus a missing-index group when the statement names a
 * table. It then hands the operator tree to PlanWriter. PlanWriter walks the tree depth first,
 * numbering each RelOp before its inputs, deriving each operator's own cost from its subtree cost,
 * and nesting the inputs inside the operator's detail element. bracketed() quotes identifiers the
 * way the server does.
 */
#include "simmodel/estateplanxml.h"

#include <QCryptographicHash>
#include <QXmlStreamWriter>

namespace estate {

// Doubles any closing bracket: "a]b" becomes "[a]]b]".
QString bracketed(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char(']'), QLatin1String("]]"));
    return QLatin1Char('[') + quoted + QLatin1Char(']');
}

namespace {

QString number(double value)
{
    // Uses seven significant digits, switching to exponent form for large values: 12345678 gives
    // "1.234568e+07".
    return QString::number(value, 'g', 7);
}

// The element that carries an operator's details and its inputs.
QString detailElement(const QString& physical)
{
    // Exact names are tested before the suffix and substring rules, so "Table Scan" gets TableScan
    // rather than IndexScan. "Clustered Index Update" ends in Update and is matched before the
    // Scan test. Anything unmatched falls back to Sort.
    if (physical == QLatin1String("Nested Loops"))
        return QStringLiteral("NestedLoops");
    if (physical == QLatin1String("Hash Match"))
        return QStringLiteral("Hash");
    if (physical == QLatin1String("Stream Aggregate"))
        return QStringLiteral("StreamAggregate");
    if (physical == QLatin1String("Compute Scalar"))
        return QStringLiteral("ComputeScalar");
    if (physical == QLatin1String("Constant Scan"))
        return QStringLiteral("ConstantScan");
    if (physical == QLatin1String("Table Scan"))
        return QStringLiteral("TableScan");
    if (physical.endsWith(QLatin1String("Insert")) || physical.endsWith(QLatin1String("Update")) ||
        physical.endsWith(QLatin1String("Delete")))
        return QStringLiteral("Update");
    if (physical.contains(QLatin1String("Seek")) || physical.contains(QLatin1String("Scan")) ||
        physical.endsWith(QLatin1String("Lookup")))
        return QStringLiteral("IndexScan");
    return QStringLiteral("Sort");
}

class PlanWriter {
public:
    PlanWriter(QXmlStreamWriter& xml, const QString& database)
        : m_xml(xml)
        , m_database(database)
    {}

    // Numbers nodes in pre-order: a parent takes its id before its inputs. m_nextNode lives in the
    // writer, so each new writer starts again at 0.
    void write(const PlanOperator& op)
    {
        m_xml.writeStartElement(QStringLiteral("RelOp"));
        m_xml.writeAttribute(QStringLiteral("NodeId"), QString::number(m_nextNode++));
        m_xml.writeAttribute(QStringLiteral("PhysicalOp"), op.physical);
        m_xml.writeAttribute(QStringLiteral("LogicalOp"), op.logical);
        m_xml.writeAttribute(QStringLiteral("EstimateRows"), number(op.rows));
        const double inputs = [&] {
            double sum = 0;
            for (const PlanOperator& input : op.inputs)
                sum += input.subtreeCost;
            return sum;
        }();
        // The operator's own cost is its subtree cost minus its inputs, floored at 0, then split
        // 80/20 between IO and CPU. A subtree of 1.0 over inputs totalling 0.6 gives IO 0.32 and
        // CPU 0.08.
        const double own = std::max(0.0, op.subtreeCost - inputs);
        m_xml.writeAttribute(QStringLiteral("EstimateIO"), number(own * 0.8));
        m_xml.writeAttribute(QStringLiteral("EstimateCPU"), number(own * 0.2));
        m_xml.writeAttribute(QStringLiteral("AvgRowSize"), QStringLiteral("31"));
        m_xml.writeAttribute(QStringLiteral("EstimatedTotalSubtreeCost"), number(op.subtreeCost));
        m_xml.writeAttribute(QStringLiteral("Parallel"), QStringLiteral("0"));
        m_xml.writeAttribute(QStringLiteral("EstimateRebinds"), QStringLiteral("0"));
        m_xml.writeAttribute(QStringLiteral("EstimateRewinds"), QStringLiteral("0"));
        m_xml.writeAttribute(QStringLiteral("EstimatedExecutionMode"), QStringLiteral("Row"));
        m_xml.writeEmptyElement(QStringLiteral("OutputList"));

        const QString element = detailElement(op.physical);
        // The detail element stays open while Object and the input RelOps are written, so the
        // inputs nest inside it. The two end calls then close it and the RelOp.
        m_xml.writeStartElement(element);
        if (element == QLatin1String("IndexScan")) {
            // Seeks are written as ordered; scans and lookups are not.
            m_xml.writeAttribute(QStringLiteral("Ordered"),
                                 op.physical.contains(QLatin1String("Seek")) ? "1" : "0");
            if (op.physical.endsWith(QLatin1String("Lookup")))
                m_xml.writeAttribute(QStringLiteral("Lookup"), QStringLiteral("1"));
        }
        if (!op.table.isEmpty()) {
            // Attributes written after writeEmptyElement belong to that empty element.
            m_xml.writeEmptyElement(QStringLiteral("Object"));
            m_xml.writeAttribute(QStringLiteral("Database"), bracketed(m_database));
            m_xml.writeAttribute(QStringLiteral("Schema"), QStringLiteral("[dbo]"));
            m_xml.writeAttribute(QStringLiteral("Table"), bracketed(op.table));
            if (!op.index.isEmpty()) {
                m_xml.writeAttribute(QStringLiteral("Index"), bracketed(op.index));
                // An index name starting with "PK_" is labelled clustered; every other index is
                // labelled nonclustered.
                m_xml.writeAttribute(QStringLiteral("IndexKind"), op.index.startsWith(QLatin1String("PK_"))
                                                                      ? QStringLiteral("Clustered")
                                                                      : QStringLiteral("NonClustered"));
            }
        }
        for (const PlanOperator& input : op.inputs)
            write(input);
        m_xml.writeEndElement(); // details
        m_xml.writeEndElement(); // RelOp
    }

private:
    QXmlStreamWriter& m_xml;
    QString m_database;
    int m_nextNode = 0;
};

QString statementType(const QString& text)
{
    // Takes the first space-separated word in upper case: "select top 5 ..." gives "SELECT". Text
    // that starts with a blank gives an empty type.
    return text.section(QLatin1Char(' '), 0, 0).toUpper();
}

QString hashOf(const QString& text)
{
    // Keeps the first 8 bytes of the SHA-1 digest, which is 16 uppercase hex digits after "0x".
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1);
    return QStringLiteral("0x") + QString::fromLatin1(digest.left(8).toHex().toUpper());
}

} // namespace

QString showplanXml(const CachedStatement& statement)
{
    QString text;
    QXmlStreamWriter xml(&text);
    xml.writeStartElement(QStringLiteral("ShowPlanXML"));
    xml.writeDefaultNamespace(ShowplanNamespace);
    xml.writeAttribute(QStringLiteral("Version"), QStringLiteral("1.2"));
    xml.writeAttribute(QStringLiteral("Build"), QStringLiteral("12.0.5000.0"));
    xml.writeStartElement(QStringLiteral("BatchSequence"));
    xml.writeStartElement(QStringLiteral("Batch"));
    xml.writeStartElement(QStringLiteral("Statements"));
    xml.writeStartElement(QStringLiteral("StmtSimple"));
    xml.writeAttribute(QStringLiteral("StatementText"), statement.text);
    xml.writeAttribute(QStringLiteral("StatementId"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("StatementCompId"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("StatementType"), statementType(statement.text));
    xml.writeAttribute(QStringLiteral("RetrievedFromCache"), QStringLiteral("true"));
    xml.writeAttribute(QStringLiteral("StatementSubTreeCost"), number(statement.plan.subtreeCost));
    xml.writeAttribute(QStringLiteral("StatementEstRows"), number(statement.plan.rows));
    xml.writeAttribute(QStringLiteral("StatementOptmLevel"), QStringLiteral("FULL"));
    xml.writeAttribute(QStringLiteral("QueryHash"), hashOf(statement.text));
    // The plan hash includes the database, so the same text in two databases shares QueryHash but
    // not QueryPlanHash.
    xml.writeAttribute(QStringLiteral("QueryPlanHash"), hashOf(statement.database + statement.text));

    xml.writeStartElement(QStringLiteral("QueryPlan"));
    xml.writeAttribute(QStringLiteral("DegreeOfParallelism"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("CachedPlanSize"), QStringLiteral("32"));
    xml.writeAttribute(QStringLiteral("CompileTime"), QStringLiteral("3"));
    xml.writeAttribute(QStringLiteral("CompileCPU"), QStringLiteral("3"));
    xml.writeAttribute(QStringLiteral("CompileMemory"), QStringLiteral("296"));
    // The MissingIndexes block is written only when the statement names a table.
    if (!statement.missingIndexTable.isEmpty()) {
        xml.writeStartElement(QStringLiteral("MissingIndexes"));
        xml.writeStartElement(QStringLiteral("MissingIndexGroup"));
        xml.writeAttribute(QStringLiteral("Impact"), number(statement.missingIndexImpact));
        xml.writeStartElement(QStringLiteral("MissingIndex"));
        xml.writeAttribute(QStringLiteral("Database"), bracketed(statement.database));
        xml.writeAttribute(QStringLiteral("Schema"), QStringLiteral("[dbo]"));
        xml.writeAttribute(QStringLiteral("Table"), bracketed(statement.missingIndexTable));
        xml.writeStartElement(QStringLiteral("ColumnGroup"));
        xml.writeAttribute(QStringLiteral("Usage"), QStringLiteral("EQUALITY"));
        // Pre-increment makes the first ColumnId 2.
        int id = 1;
        for (const QString& column : statement.missingIndexEquality) {
            xml.writeEmptyElement(QStringLiteral("Column"));
            xml.writeAttribute(QStringLiteral("Name"), bracketed(column));
            xml.writeAttribute(QStringLiteral("ColumnId"), QString::number(++id));
        }
        xml.writeEndElement(); // ColumnGroup
        xml.writeEndElement(); // MissingIndex
        xml.writeEndElement(); // MissingIndexGroup
        xml.writeEndElement(); // MissingIndexes
    }
    // A fresh writer starts node numbering at 0 for this plan.
    PlanWriter(xml, statement.database).write(statement.plan);
    // Closes every element still open.
    xml.writeEndDocument();
    return text;
}

} // namespace estate
