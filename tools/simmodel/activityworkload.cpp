/*
 * Holds the fixed catalogue the activity simulation draws from: the statements clients run, the
 * clients themselves and the blocking scenarios that link their sessions. Each catalogue is built
 * once, on first access, into a function-local static, and the accessors hand out references or
 * pointers into those vectors for the rest of the program. Works are looked up by key, clients by
 * session id, and the key strings in clients and scenarios must match keys defined in buildWorks.
 * Plans are trees assembled with two helpers, scan for leaf access operators with a table and node
 * for inner operators with children, which showPlanXml later renders.
 */
#include "simmodel/activityworkload.h"

namespace ActivityWorkload {

namespace {

// Database ids as the model's database list has them.
constexpr int Master = 1;
// Ids 2 and 3 are used as bare numbers in databaseName.
constexpr int Msdb = 4;
constexpr int SalesDemo = 5;
constexpr int Inventory = 6;

// These prefixes are completed with a bracketed table name to give the three-part names that
// tableParts expects.
const QString SalesTables = QStringLiteral("[SalesDemo].[dbo].");
const QString InventoryTables = QStringLiteral("[Inventory].[dbo].");

// Builds a leaf access operator: the logical operator is copied from the physical one, the row
// size is fixed at 45, and an empty index leaves the Index attributes out of the rendered Object.
PlanNode scan(const QString& op, const QString& table, const QString& index, double rows, double cost,
              const QString& predicate = {})
{
    PlanNode n;
    n.physicalOp = op;
    n.logicalOp = op;
    n.estimateRows = rows;
    n.ownCost = cost;
    n.avgRowSize = 45;
    n.table = table;
    n.index = index;
    n.predicate = predicate;
    return n;
}

// Builds an operator without a table; callers that need the rendered Object, such as the
// modification roots, set table and index on the result afterwards.
PlanNode node(const QString& physical, const QString& logical, double rows, double cost,
              std::vector<PlanNode> children)
{
    PlanNode n;
    n.physicalOp = physical;
    n.logicalOp = logical;
    n.estimateRows = rows;
    n.ownCost = cost;
    n.avgRowSize = 38;
    n.children = std::move(children);
    return n;
}

// The plan of the order search by code: the parameter is Unicode, the column is not, so
// every row is converted and the index the optimiser would like does not exist.
Plan orderByCodePlan()
{
    // The predicate on the scan carries the implicit conversion that the plan-level convert
    // warning repeats.
    Plan p;
    p.root =
        node(QStringLiteral("Compute Scalar"), QStringLiteral("Compute Scalar"), 1, 0.0000001,
             {scan(QStringLiteral("Clustered Index Scan"), SalesTables + QStringLiteral("[Orders]"),
                   QStringLiteral("[PK_Orders]"), 1.8, 9.84213,
                   QStringLiteral("CONVERT_IMPLICIT(nvarchar(20),[SalesDemo].[dbo].[Orders].[OrderCode] as "
                                  "[o].[OrderCode],0)=[@code]"))});
    // 97.31 is the impact the MissingIndexGroup reports; the two column lists become its EQUALITY
    // and INCLUDE groups.
    p.missingIndex = MissingIndex{
        97.31,
        SalesTables + QStringLiteral("[Orders]"),
        {QStringLiteral("[OrderCode]")},
        {QStringLiteral("[OrderDate]"), QStringLiteral("[Status]"), QStringLiteral("[TotalDue]")}};
    p.convertExpressions = {QStringLiteral("CONVERT_IMPLICIT(nvarchar(20),[o].[OrderCode],0)=[@code]")};
    p.cachedPlanSizeKb = 24;
    return p;
}

Plan topCustomersPlan()
{
    Plan p;
    // The subtree totals 11.54043, almost all of it the Orders scan with its date predicate.
    p.root = node(
        QStringLiteral("Sort"), QStringLiteral("TopN Sort"), 100, 0.1127,
        {node(QStringLiteral("Hash Match"), QStringLiteral("Aggregate"), 1843, 0.2931,
              {node(QStringLiteral("Hash Match"), QStringLiteral("Inner Join"), 48210, 0.8712,
                    {scan(QStringLiteral("Clustered Index Scan"), SalesTables + QStringLiteral("[Customers]"),
                          QStringLiteral("[PK_Customers]"), 18500, 0.4213),
                     scan(QStringLiteral("Clustered Index Scan"), SalesTables + QStringLiteral("[Orders]"),
                          QStringLiteral("[PK_Orders]"), 48210, 9.84213,
                          QStringLiteral("[o].[OrderDate]>=dateadd(month,(-3),getdate())"))})})});
    p.cachedPlanSizeKb = 64;
    p.compileMs = 11;
    return p;
}

// One Index Seek feeding a Stream Aggregate: the balance read touches only one customer's rows.
Plan balancePlan()
{
    Plan p;
    p.root = node(QStringLiteral("Compute Scalar"), QStringLiteral("Compute Scalar"), 1, 0.0000001,
                  {node(QStringLiteral("Stream Aggregate"), QStringLiteral("Aggregate"), 1, 0.0000271,
                        {scan(QStringLiteral("Index Seek"), SalesTables + QStringLiteral("[Orders]"),
                              QStringLiteral("[IX_Orders_CustomerID]"), 26.4, 0.0032831)})});
    p.cachedPlanSizeKb = 40;
    return p;
}

Plan updateStockPlan()
{
    Plan p;
    p.root = node(
        QStringLiteral("Clustered Index Update"), QStringLiteral("Update"), 1, 0.01,
        {node(QStringLiteral("Compute Scalar"), QStringLiteral("Compute Scalar"), 1, 0.0000001,
              {scan(QStringLiteral("Clustered Index Seek"), InventoryTables + QStringLiteral("[StockLevels]"),
                    QStringLiteral("[PK_StockLevels]"), 1, 0.0032831)})});
    // Setting the table on the Update root makes its RelOp carry an Object, reported as clustered
    // because the index name starts with "[PK_".
    p.root.table = InventoryTables + QStringLiteral("[StockLevels]");
    p.root.index = QStringLiteral("[PK_StockLevels]");
    return p;
}

// Nested Loops with two clustered seeks, one Products row and six StockLevels rows.
Plan productStockPlan()
{
    Plan p;
    p.root =
        node(QStringLiteral("Nested Loops"), QStringLiteral("Inner Join"), 6, 0.0000251,
             {scan(QStringLiteral("Clustered Index Seek"), InventoryTables + QStringLiteral("[Products]"),
                   QStringLiteral("[PK_Products]"), 1, 0.0032831),
              scan(QStringLiteral("Clustered Index Seek"), InventoryTables + QStringLiteral("[StockLevels]"),
                   QStringLiteral("[PK_StockLevels]"), 6, 0.0032886)});
    return p;
}

Plan salesByRegionPlan()
{
    // Built on its own so the statistics warning can be set before it is placed in the tree.
    PlanNode regions = scan(QStringLiteral("Clustered Index Scan"), SalesTables + QStringLiteral("[Regions]"),
                            QStringLiteral("[PK_Regions]"), 12, 0.0032974);
    // This makes its RelOp write a ColumnsWithNoStatistics warning under the Regions table.
    regions.columnWithoutStatistics = QStringLiteral("RegionName");
    Plan p;
    // The two Parallelism operators only make sense with a degree above 1, which the
    // sales-by-region work provides.
    p.root = node(
        QStringLiteral("Parallelism"), QStringLiteral("Gather Streams"), 960, 0.0291,
        {node(QStringLiteral("Sort"), QStringLiteral("Sort"), 960, 0.0143,
              {node(QStringLiteral("Hash Match"), QStringLiteral("Aggregate"), 960, 4.8127,
                    {node(QStringLiteral("Hash Match"), QStringLiteral("Inner Join"), 2815000, 6.2241,
                          {regions,
                           node(QStringLiteral("Hash Match"), QStringLiteral("Inner Join"), 2815000, 9.1022,
                                {scan(QStringLiteral("Clustered Index Scan"),
                                      SalesTables + QStringLiteral("[Orders]"), QStringLiteral("[PK_Orders]"),
                                      482100, 9.84213),
                                 node(QStringLiteral("Parallelism"), QStringLiteral("Repartition Streams"),
                                      2815000, 3.1187,
                                      {scan(QStringLiteral("Clustered Index Scan"),
                                            SalesTables + QStringLiteral("[OrderLines]"),
                                            QStringLiteral("[PK_OrderLines]"), 2815000, 41.2209)})})})})})});
    p.cachedPlanSizeKb = 136;
    p.compileMs = 38;
    return p;
}

// The Key Lookup leaf renders as an IndexScan with Lookup set, fetching the columns the
// nonclustered seek does not carry.
Plan recentOrdersPlan()
{
    Plan p;
    p.root = node(QStringLiteral("Top"), QStringLiteral("Top"), 20, 0.000002,
                  {node(QStringLiteral("Sort"), QStringLiteral("TopN Sort"), 20, 0.0112,
                        {node(QStringLiteral("Nested Loops"), QStringLiteral("Inner Join"), 26.4, 0.0001104,
                              {scan(QStringLiteral("Index Seek"), SalesTables + QStringLiteral("[Orders]"),
                                    QStringLiteral("[IX_Orders_CustomerID]"), 26.4, 0.0032831),
                               scan(QStringLiteral("Key Lookup"), SalesTables + QStringLiteral("[Orders]"),
                                    QStringLiteral("[PK_Orders]"), 1, 0.0825)})})});
    return p;
}

Plan purgeAuditPlan()
{
    Plan p;
    p.root = node(QStringLiteral("Clustered Index Delete"), QStringLiteral("Delete"), 5000, 4.218,
                  {node(QStringLiteral("Top"), QStringLiteral("Top"), 5000, 0.0005,
                        {scan(QStringLiteral("Index Seek"), InventoryTables + QStringLiteral("[AuditLog]"),
                              QStringLiteral("[IX_AuditLog_LoggedAt]"), 5000, 0.0191)})});
    // The delete root names the clustered index while the seek below uses the date index, so the
    // two Objects report different index kinds.
    p.root.table = InventoryTables + QStringLiteral("[AuditLog]");
    p.root.index = QStringLiteral("[PK_AuditLog]");
    return p;
}

// The Sort over 482100 rows dominates the cost at 31.88 before the aggregate reduces them to 36.
Plan monthlySalesPlan()
{
    Plan p;
    p.root = node(
        QStringLiteral("Compute Scalar"), QStringLiteral("Compute Scalar"), 36, 0.0000036,
        {node(QStringLiteral("Stream Aggregate"), QStringLiteral("Aggregate"), 36, 0.2893,
              {node(QStringLiteral("Sort"), QStringLiteral("Sort"), 482100, 31.88,
                    {scan(QStringLiteral("Clustered Index Scan"), SalesTables + QStringLiteral("[Orders]"),
                          QStringLiteral("[PK_Orders]"), 482100, 9.84213)})})});
    p.cachedPlanSizeKb = 48;
    return p;
}

Plan loadMovementsPlan()
{
    Plan p;
    p.root = node(
        QStringLiteral("Clustered Index Insert"), QStringLiteral("Insert"), 25000, 21.4,
        {node(QStringLiteral("Sort"), QStringLiteral("Sort"), 25000, 2.91,
              {scan(QStringLiteral("Table Scan"), QStringLiteral("[Inventory].[staging].[StockMovements]"),
                    {}, 25000, 1.2214, QStringLiteral("[staging].[StockMovements].[BatchID]=[@batch]"))})});
    // The insert target is the dbo table, not the staging table it reads.
    p.root.table = InventoryTables + QStringLiteral("[StockMovements]");
    p.root.index = QStringLiteral("[PK_StockMovements]");
    return p;
}

// The scan's predicate compares two columns of the same row, which is why it scans rather than
// seeks.
Plan reorderCheckPlan()
{
    Plan p;
    p.root =
        node(QStringLiteral("Nested Loops"), QStringLiteral("Inner Join"), 310, 0.0013,
             {scan(QStringLiteral("Clustered Index Scan"), InventoryTables + QStringLiteral("[StockLevels]"),
                   QStringLiteral("[PK_StockLevels]"), 310, 0.6213,
                   QStringLiteral("[s].[Quantity]<[s].[ReorderLevel]")),
              scan(QStringLiteral("Clustered Index Seek"), InventoryTables + QStringLiteral("[Products]"),
                   QStringLiteral("[PK_Products]"), 1, 0.0032831)});
    return p;
}

// A single clustered seek is the whole plan.
Plan customerPlan()
{
    Plan p;
    p.root = scan(QStringLiteral("Clustered Index Seek"), SalesTables + QStringLiteral("[Customers]"),
                  QStringLiteral("[PK_Customers]"), 1, 0.0032831);
    return p;
}

// The Constant Scan child supplies the one row of VALUES.
Plan auditInsertPlan()
{
    Plan p;
    p.root = node(QStringLiteral("Clustered Index Insert"), QStringLiteral("Insert"), 1, 0.01,
                  {node(QStringLiteral("Constant Scan"), QStringLiteral("Constant Scan"), 1, 0.0000013, {})});
    p.root.table = InventoryTables + QStringLiteral("[AuditLog]");
    p.root.index = QStringLiteral("[PK_AuditLog]");
    return p;
}

// The stored procedure text, used as the batch text of the balance work; its statement text is cut
// out of it with statementOf.
const QString BalanceProcedure = QStringLiteral("CREATE PROCEDURE dbo.usp_CustomerBalance\n"
                                                "    @CustomerID int\n"
                                                "AS\n"
                                                "BEGIN\n"
                                                "    SET NOCOUNT ON;\n"
                                                "\n"
                                                "    SELECT @CustomerID AS CustomerID,\n"
                                                "           SUM(o.TotalDue - o.AmountPaid) AS OpenBalance\n"
                                                "    FROM dbo.Orders AS o\n"
                                                "    WHERE o.CustomerID = @CustomerID\n"
                                                "      AND o.Status <> N'Cancelled';\n"
                                                "END\n");

// The purge procedure deletes in a loop of 5000-row batches, which matches the Top and delete row
// estimates in its plan.
const QString PurgeProcedure =
    QStringLiteral("CREATE PROCEDURE dbo.usp_PurgeAuditLog\n"
                   "    @KeepDays int = 90\n"
                   "AS\n"
                   "BEGIN\n"
                   "    SET NOCOUNT ON;\n"
                   "    DECLARE @cutoff datetime2 = DATEADD(DAY, -@KeepDays, SYSUTCDATETIME());\n"
                   "\n"
                   "    WHILE 1 = 1\n"
                   "    BEGIN\n"
                   "        DELETE TOP (5000) FROM dbo.AuditLog WHERE LoggedAt < @cutoff;\n"
                   "        IF @@ROWCOUNT < 5000 BREAK;\n"
                   "    END\n"
                   "END\n");

// The statement of a batch: the text from its first line matching `from` on.
QString statementOf(const QString& batch, const QString& from, const QString& to = {})
{
    // The end marker is searched from the start position, so an earlier occurrence of it in the
    // batch is ignored.
    const qsizetype start = batch.indexOf(from);
    const qsizetype end = to.isEmpty() ? -1 : batch.indexOf(to, start);
    // The end marker itself is included: for the balance procedure the result runs from "SELECT
    // @CustomerID" through "N'Cancelled';". With no end marker, or none found, the rest of the
    // batch is returned.
    return end < 0 ? batch.mid(start) : batch.mid(start, end + to.size() - start);
}

// A parameterised statement's text starts with its parameter list, "(@a int,...)", which
// the running statement leaves out.
qsizetype parameterListLength(const QString& batch)
{
    // Only batches beginning with "(@" are treated as parameterised; any other text keeps its full
    // length.
    if (!batch.startsWith(QLatin1String("(@")))
        return 0;
    // Tracking depth lets types with their own parentheses pass: "(@code nvarchar(20))" reaches
    // depth 2, drops back to 0 at its last bracket, and yields 20.
    int depth = 0;
    for (qsizetype i = 0; i < batch.size(); ++i) {
        if (batch[i] == QLatin1Char('('))
            ++depth;
        else if (batch[i] == QLatin1Char(')') && --depth == 0)
            return i + 1;
    }
    // Without a balancing bracket nothing is stripped and the whole batch stays the statement.
    return 0;
}

std::vector<Work> buildWorks()
{
    std::vector<Work> w;
    // Works that supply their own statement text keep it; the rest take the batch text minus any
    // leading parameter list, e.g. "(@pid int)SELECT ..." loses its first 10 characters.
    auto add = [&w](Work work) {
        if (work.statementText.isEmpty())
            work.statementText = work.batchText.mid(parameterListLength(work.batchText));
        w.push_back(std::move(work));
    };

    // Designated initialisers must follow the declaration order of Work's fields; fields left out
    // keep their default member values.
    add({.key = "top_customers",
         .batchText = "SELECT TOP (100) c.CustomerName, SUM(o.TotalDue) AS Revenue\n"
                      "FROM dbo.Customers AS c\n"
                      "JOIN dbo.Orders AS o ON o.CustomerID = c.CustomerID\n"
                      "WHERE o.OrderDate >= DATEADD(MONTH, -3, GETDATE())\n"
                      "GROUP BY c.CustomerName\n"
                      "ORDER BY Revenue DESC;\n",
         .command = "SELECT",
         .statementType = "SELECT",
         .databaseId = SalesDemo,
         .waits = {"PAGEIOLATCH_SH", "SOS_SCHEDULER_YIELD"},
         .cpuShare = 0.8,
         .readsPerSecond = 900,
         .rowsPerSecond = 0,
         .grantedPages = 1152,
         .plan = topCustomersPlan()});
    // The statement text is set explicitly because the batch is the whole procedure definition.
    add({.key = "customer_balance",
         .batchText = BalanceProcedure,
         .statementText = statementOf(BalanceProcedure, "SELECT @CustomerID", "N'Cancelled';"),
         .command = "SELECT",
         .statementType = "SELECT",
         .databaseId = SalesDemo,
         .waits = {"PAGEIOLATCH_SH"},
         .cpuShare = 0.3,
         .readsPerSecond = 40,
         .rowsPerSecond = 0.2,
         .plan = balancePlan()});
    // The leading parameter list is stripped from this batch to form the statement text.
    add({.key = "update_stock",
         .batchText = "(@qty int,@wh int,@pid int)UPDATE dbo.StockLevels\n"
                      "SET Quantity = Quantity - @qty, LastMovement = SYSUTCDATETIME()\n"
                      "WHERE WarehouseID = @wh AND ProductID = @pid",
         .command = "UPDATE",
         .statementType = "UPDATE",
         .databaseId = Inventory,
         .waits = {"WRITELOG", "PAGEIOLATCH_EX"},
         .cpuShare = 0.2,
         .readsPerSecond = 12,
         .writesPerSecond = 4,
         .rowsPerSecond = 1,
         .transaction = Transaction::Distributed,
         .plan = updateStockPlan()});
    add({.key = "product_stock",
         .batchText = "(@pid int)SELECT p.ProductID, p.Name, s.WarehouseID, s.Quantity\n"
                      "FROM dbo.Products AS p\n"
                      "JOIN dbo.StockLevels AS s ON s.ProductID = p.ProductID\n"
                      "WHERE p.ProductID = @pid",
         .command = "SELECT",
         .statementType = "SELECT",
         .databaseId = Inventory,
         .waits = {"ASYNC_NETWORK_IO"},
         .cpuShare = 0.4,
         .readsPerSecond = 8,
         .rowsPerSecond = 6,
         .plan = productStockPlan()});
    // The degree of 4 is what makes showPlanXml mark this plan parallel and write its
    // DegreeOfParallelism.
    add({.key = "sales_by_region",
         .batchText = "SELECT r.RegionName, p.Category, YEAR(o.OrderDate) AS OrderYear,\n"
                      "       SUM(ol.Quantity * ol.UnitPrice) AS Sales\n"
                      "FROM dbo.OrderLines AS ol\n"
                      "JOIN dbo.Orders AS o ON o.OrderID = ol.OrderID\n"
                      "JOIN dbo.Products AS p ON p.ProductID = ol.ProductID\n"
                      "JOIN dbo.Regions AS r ON r.RegionID = o.RegionID\n"
                      "GROUP BY r.RegionName, p.Category, YEAR(o.OrderDate)\n"
                      "ORDER BY r.RegionName, p.Category, OrderYear;\n",
         .command = "SELECT",
         .statementType = "SELECT",
         .databaseId = SalesDemo,
         .waits = {"CXPACKET", "PAGEIOLATCH_SH"},
         .cpuShare = 0.9,
         .readsPerSecond = 6500,
         .rowsPerSecond = 0,
         .degreeOfParallelism = 4,
         .isolationLevel = 1,
         .grantedPages = 9216,
         .plan = salesByRegionPlan()});
    add({.key = "order_by_code",
         .batchText = "(@code nvarchar(20))SELECT o.OrderID, o.OrderDate, o.Status, o.TotalDue\n"
                      "FROM dbo.Orders AS o\n"
                      "WHERE o.OrderCode = @code",
         .command = "SELECT",
         .statementType = "SELECT",
         .databaseId = SalesDemo,
         .waits = {"PAGEIOLATCH_SH", "SOS_SCHEDULER_YIELD"},
         .cpuShare = 0.85,
         .readsPerSecond = 1400,
         .rowsPerSecond = 0,
         .isolationLevel = 5,
         .plan = orderByCodePlan()});
    add({.key = "recent_orders",
         .batchText = "(@cust int)SELECT TOP (20) o.OrderID, o.OrderDate, o.TotalDue\n"
                      "FROM dbo.Orders AS o\n"
                      "WHERE o.CustomerID = @cust\n"
                      "ORDER BY o.OrderDate DESC",
         .command = "SELECT",
         .statementType = "SELECT",
         .databaseId = SalesDemo,
         .waits = {"PAGEIOLATCH_SH"},
         .cpuShare = 0.5,
         .readsPerSecond = 60,
         .rowsPerSecond = 20,
         .isolationLevel = 5,
         .grantedPages = 128,
         .plan = recentOrdersPlan()});
    // This work has no plan, so showPlanXml returns an empty string for it.
    add({.key = "backup_log",
         .batchText = "BACKUP LOG [Inventory] TO DISK = N'B:\\Backup\\Inventory\\Inventory_log.trn'\n"
                      "WITH COMPRESSION, CHECKSUM, STATS = 10;\n",
         .command = "BACKUP LOG",
         .databaseId = Inventory,
         .waits = {"BACKUPIO", "ASYNC_IO_COMPLETION", "BACKUPBUFFER"},
         .cpuShare = 0.1,
         .readsPerSecond = 2200,
         .writesPerSecond = 0,
         .rowsPerSecond = 0,
         .transaction = Transaction::None,
         .reportsProgress = true});
    // Cut from the procedure text from the DELETE through "@cutoff;", leaving out the loop around
    // it.
    add({.key = "purge_audit",
         .batchText = PurgeProcedure,
         .statementText = statementOf(PurgeProcedure, "DELETE TOP (5000)", "@cutoff;"),
         .command = "DELETE",
         .statementType = "DELETE",
         .databaseId = Inventory,
         .waits = {"WRITELOG", "PAGEIOLATCH_EX", "LOGBUFFER"},
         .cpuShare = 0.45,
         .readsPerSecond = 700,
         .writesPerSecond = 350,
         .rowsPerSecond = 1800,
         .transaction = Transaction::ReadWrite,
         .plan = purgeAuditPlan()});
    // The batch selects from a view, while the plan shows the operators over the underlying Orders
    // table.
    add({.key = "monthly_sales",
         .batchText = "SELECT * FROM dbo.vw_MonthlySales",
         .command = "SELECT",
         .statementType = "SELECT",
         .databaseId = SalesDemo,
         .waits = {"ASYNC_NETWORK_IO", "ASYNC_NETWORK_IO", "PAGEIOLATCH_SH"},
         .cpuShare = 0.15,
         .readsPerSecond = 300,
         .rowsPerSecond = 2,
         .grantedPages = 4096,
         .plan = monthlySalesPlan()});
    // The parameter list "(@batch int)" is stripped from the statement text like the other
    // parameterised batches.
    add({.key = "load_movements",
         .batchText =
             "(@batch int)INSERT INTO dbo.StockMovements (ProductID, WarehouseID, Quantity, MovedAt)\n"
             "SELECT ProductID, WarehouseID, Quantity, MovedAt\n"
             "FROM staging.StockMovements\n"
             "WHERE BatchID = @batch",
         .command = "INSERT",
         .statementType = "INSERT",
         .databaseId = Inventory,
         .waits = {"WRITELOG", "PAGEIOLATCH_EX"},
         .cpuShare = 0.6,
         .readsPerSecond = 400,
         .writesPerSecond = 900,
         .rowsPerSecond = 2500,
         .transaction = Transaction::User,
         .grantedPages = 2048,
         .plan = loadMovementsPlan()});
    add({.key = "reorder_check",
         .batchText = "SELECT p.ProductID, p.Name, s.WarehouseID, s.Quantity, s.ReorderLevel\n"
                      "FROM dbo.StockLevels AS s\n"
                      "JOIN dbo.Products AS p ON p.ProductID = s.ProductID\n"
                      "WHERE s.Quantity < s.ReorderLevel;\n",
         .command = "SELECT",
         .statementType = "SELECT",
         .databaseId = Inventory,
         .waits = {"PAGEIOLATCH_SH"},
         .cpuShare = 0.5,
         .readsPerSecond = 200,
         .rowsPerSecond = 30,
         .plan = reorderCheckPlan()});
    // Referenced only from the second scenario's link, not from any client's list of works.
    add({.key = "customer_credit",
         .batchText = "(@cust int)SELECT CustomerName, CreditLimit, Blocked\n"
                      "FROM dbo.Customers\n"
                      "WHERE CustomerID = @cust",
         .command = "SELECT",
         .statementType = "SELECT",
         .databaseId = SalesDemo,
         .waits = {"PAGEIOLATCH_SH"},
         .cpuShare = 0.3,
         .readsPerSecond = 4,
         .rowsPerSecond = 1,
         .plan = customerPlan()});
    // The parameter list holds nested parentheses in the type lengths, which parameterListLength's
    // depth count handles.
    add({.key = "audit_insert",
         .batchText = "(@user nvarchar(128),@action nvarchar(40),@detail nvarchar(max))"
                      "INSERT INTO dbo.AuditLog (LoggedAt, UserName, Action, Detail)\n"
                      "VALUES (SYSUTCDATETIME(), @user, @action, @detail)",
         .command = "INSERT",
         .statementType = "INSERT",
         .databaseId = Inventory,
         .waits = {"WRITELOG"},
         .cpuShare = 0.2,
         .readsPerSecond = 2,
         .writesPerSecond = 1,
         .rowsPerSecond = 1,
         .transaction = Transaction::ReadWrite,
         .plan = auditInsertPlan()});
    // The order of works here is the order work() searches in, and the first one is its fallback.
    return w;
}

// Each client pairs a session id with connection details and a list of work keys; repeating a key
// lists that work more than once. The session ids are the ones the scenarios link together.
std::vector<Client> buildClients()
{
    return {
        {53,
         "Microsoft SQL Server Management Studio - Query",
         "WS-ANNA",
         "CORP\\anna.berg",
         "anna.berg",
         ".Net SqlClient Data Provider",
         "10.20.4.31",
         {"top_customers", "customer_balance"},
         0.35,
         40},
        {57,
         "InventoryService",
         "APP01",
         "inventory_svc",
         {},
         "ODBC",
         "10.20.1.15",
         {"update_stock", "product_stock", "product_stock"},
         0.7,
         20},
        {61,
         "Report Server",
         "RPT01",
         "CORP\\svc_reports",
         "svc_reports",
         ".Net SqlClient Data Provider",
         "10.20.2.8",
         {"sales_by_region"},
         0.5,
         45},
        {64,
         "SalesPortal",
         "WEB02",
         "sales_web",
         {},
         ".Net SqlClient Data Provider",
         "10.20.3.22",
         {"order_by_code", "recent_orders", "recent_orders"},
         0.75,
         20},
        {66,
         "SQLAgent - TSQL JobStep (Job 0x6F1D0A4C2B9E8A4F9D3C7B15E2A04C11 : Step 1)",
         "SIMULATED",
         "NT SERVICE\\SQLAgent$TOLVANE",
         "SQLAgent$TOLVANE",
         "OLEDB",
         "<local machine>",
         {"backup_log", "purge_audit"},
         0.45,
         35},
        {70,
         "Microsoft Office 2016",
         "LT-MARKUS",
         "CORP\\markus.holm",
         "markus.holm",
         "ODBC",
         "10.20.5.77",
         {"monthly_sales"},
         0.3,
         30},
        {72, "etl_loader", "ETL01", "etl_user", {}, "ODBC", "10.20.1.40", {"load_movements"}, 0.55, 25},
    };
}

// Each link names the waiting session, the blocking session, the work the waiter runs, its wait
// type and the resource and lock description it waits on. The head is the session at the top of
// the chain, described by its last batch or by the work it runs.
std::vector<Scenario> buildScenarios()
{
    // The loader left a transaction open on one warehouse's stock; the service's update
    // waits for it while holding its own row, which the reorder job then waits for.
    Scenario a;
    // The chain runs 66 to 57 to 72: the first link's waiter is blocked by the session that the
    // second link's waiter is itself blocked by.
    a.links = {
        {66, 57, "reorder_check", "LCK_M_S", "KEY: 6:72057594046251008 (4f0a1bd2c7e3)",
         "keylock hobtid=72057594046251008 dbid=6 id=lock2a1f6c4e380 mode=X "
         "associatedObjectId=72057594046251008",
         3000},
        {57, 72, "update_stock", "LCK_M_U", "KEY: 6:72057594046251008 (8194443284a0)",
         "keylock hobtid=72057594046251008 dbid=6 id=lock2a1f6b97100 mode=X "
         "associatedObjectId=72057594046251008",
         0},
    };
    // Session 72 blocks the chain without being blocked itself.
    a.head = 72;
    a.headLastBatch = QStringLiteral("BEGIN TRANSACTION;\n"
                                     "UPDATE dbo.StockLevels SET Quantity = Quantity + 250, LastMovement = "
                                     "SYSUTCDATETIME()\nWHERE WarehouseID = 3;\n");
    // Someone tried a credit limit change in Management Studio and has not committed.
    Scenario b;
    // A single link: the portal session's credit read waits on the uncommitted update in session
    // 53.
    b.links = {{64, 53, "customer_credit", "LCK_M_S", "KEY: 5:72057594043236352 (a1f4c92be1d0)",
                "keylock hobtid=72057594043236352 dbid=5 id=lock1f2a4c3b80 mode=X "
                "associatedObjectId=72057594043236352",
                0}};
    b.head = 53;
    // The commented-out COMMIT in the batch is what leaves the transaction open.
    b.headLastBatch =
        QStringLiteral("BEGIN TRAN\nUPDATE dbo.Customers SET CreditLimit = 25000 WHERE CustomerID = "
                       "4711\n--COMMIT\n");
    // The nightly purge deletes in large batches and holds page locks on the audit log.
    Scenario c;
    // Here the blocker waits on a page rather than a key, and the waiter's work is the audit
    // insert.
    c.links = {{57, 66, "audit_insert", "LCK_M_IX", "PAGE: 6:1:884213",
                "pagelock fileid=1 pageid=884213 dbid=6 subresource=FULL objid=1237579447 id=lock2a1f7e11900 "
                "mode=X associatedObjectId=72057594047561728",
                0}};
    c.head = 66;
    // Instead of a last batch, the head is described by the work it is running.
    c.headWork = QStringLiteral("purge_audit");
    return {a, b, c};
}

} // namespace

const std::vector<Client>& clients()
{
    // Built on the first call and kept for the life of the program, so references and pointers
    // into it stay valid.
    static const std::vector<Client> all = buildClients();
    return all;
}

// Linear search by session id; an unknown id gives nullptr.
const Client* client(int sessionId)
{
    for (const Client& c : clients())
        if (c.sessionId == sessionId)
            return &c;
    return nullptr;
}

const Work& work(const QString& key)
{
    // Built once on first call; the returned reference points into this static vector and stays
    // valid.
    static const std::vector<Work> all = buildWorks();
    for (const Work& w : all)
        if (w.key == key)
            return w;
    // An unknown key trips the assertion where assertions are enabled; otherwise the first work is
    // returned.
    Q_ASSERT_X(false, "ActivityWorkload::work", qPrintable(key));
    return all.front();
}

const std::vector<Scenario>& scenarios()
{
    // Built once on first call, like the client and work catalogues.
    static const std::vector<Scenario> all = buildScenarios();
    return all;
}

QString databaseName(int databaseId)
{
    // Ids outside the six listed give an empty name.
    switch (databaseId) {
    case Master:
        return QStringLiteral("master");
    case 2:
        return QStringLiteral("tempdb");
    case 3:
        return QStringLiteral("model");
    case Msdb:
        return QStringLiteral("msdb");
    case SalesDemo:
        return QStringLiteral("SalesDemo");
    case Inventory:
        return QStringLiteral("Inventory");
    default:
        return {};
    }
}

} // namespace ActivityWorkload
