/*
 * Builds the fixed row tree of the server tab and a widget that shows one record in it through a
 * PropertyGridModel. The helpers below fill a Row from Latin-1 strings, and rows() assembles them
 * into categories with nested rows. The constructor sets these rows on the model before the grid
 * gets the model. After that, showRecord and clearRecord only pass through to the model, which
 * looks values up by field name.
 */
#include "views/serverinfogrid.h"

#include "views/propertygrid.h"

#include <QVBoxLayout>

namespace {

using Row = PropertyGridModel::Row;

// Every row comes from here. An empty name makes a category, and an empty format shows the value's
// plain text. Setting open to false starts the row closed, which only matters when it has
// children.
Row field(const char* name, const char* caption, const QList<Row>& children = {}, bool open = true,
          const char* format = "")
{
    Row row;
    row.caption = QString::fromLatin1(caption);
    row.field = QString::fromLatin1(name);
    row.format = QString::fromLatin1(format);
    row.expanded = open;
    row.children = children;
    return row;
}

// A category is a field row with an empty field name, so it shows its caption and no value of its
// own.
Row category(const char* caption, const QList<Row>& children, bool open = true)
{
    return field("", caption, children, open);
}

// Memory rows differ from plain fields only in their display format, which applies to the children
// passed in as well, since each is built here too.
Row memory(const char* name, const char* caption, const QList<Row>& children = {}, bool open = true)
{
    return field(name, caption, children, open, "###,##0.00");
}

// The version banner runs to four lines.
Row banner()
{
    // Setting lines to 4 makes the model wrap the version text as a memo, not cut it to one line.
    Row row = field("Version", "Server detail");
    row.lines = 4;
    return row;
}

} // namespace

// Static, so the tree can be built and inspected without a widget. It has seven categories, of
// which System Path and Collation start closed. Physical Memory, Max Workers, Clustered and both
// version-string rows start closed over their children. Captions are shown exactly as written
// here.
QList<PropertyGridModel::Row> ServerInfoGrid::rows()
{
    return {
        category("About SQL Server", {banner(), field("sqlserver_start_time", "SQL Service  started at"),
                                      field("IsSingleUser", "Single User?")}),
        category("Server CPU and Memory",
                 {field("PhysicalCPUs", "Physical Processors (#)"), field("LogicalCPUs", "Logical CPU (#)"),
                  memory("TotalPhysMemMb", "Physical Memory (mb)",
                         {memory("CurrentMemoryMB", "Current SQL Memory (mb)"),
                          memory("TargetMemoryMB", "Target SQL Memory (mb)"),
                          memory("FreeMemoryMB", "Free SQL Memory (mb)")},
                         false),
                  memory("AvailPhysMemMb", "Available Physical Memory (mb)")}),
        category("Memory Controller and Scheduler",
                 {field("NUMA_info", "NUMA Status"), field("NUMA_node_count", "NUMA Nodes (#)"),
                  field("MAXDOP", "MAXDOP"), field("scheduler_count", "UMS"),
                  field("scheduler_total_count", "UMS + KMS"),
                  field("max_workers_count", "Max Workers (#)",
                        {field("os_priority_class", "OS Priority Class"),
                         field("os_error_mode", "OS Error Mode"), field("MaxPrecision", "Max Precision")},
                        false)}),
        category("System Path",
                 {field("RootDirectory", "Root Directory"), field("ErrorLogPath", "ERRORLOG path"),
                  field("MasterDBPath", "Master DB Path"), field("MasterDBLogPath", "Master DB Log Path"),
                  field("tmpDataFileCount", "tempdb data files (#)"), field("TmpDrives", "temdb drive path")},
                 false),
        category(
            "SQL Server and Cluster",
            {field("ComputerNamePhysicalNetBIOS", "Server name"), field("ServerName", "SQL Server name"),
             field("InstanceName", "SQL instance name"),
             field("IsClustered", "Clustered?",
                   {field("NodeName", "Cluster node name"), field("DriveName", "Cluster shared drive name")},
                   false)}),
        category(
            "SQL Server Edition",
            {field("Edition", "Edition"),
             field("VersionString", "SQL version string",
                   {field("EngineEdition", "Engine Edition"), field("ProductLevel", "Product Level")}, false),
             field("ResourceVersionString", "Resource version string",
                   {field("ResourceLastUpdateDateTime", "Resource last update")}, false),
             field("BuildClrVersionString", "CLR version string")}),
        category(
            "SQL Server Collation",
            {field("Collation", "Collation",
                   {field("SqlSortOrderName", "Sql Sort Order Name"), field("SqlSortOrder", "Sql Sort Order"),
                    field("SqlCharSetName", "Sql Char Set Name"), field("SqlCharSet", "Sql Char Set"),
                    field("ComparisonStyle", "Comparison Style"), field("CollationID", "Collation ID"),
                    field("IsCaseSensitive", "Case Sensitive?")}),
             field("IsFullTextInstalled", "Full-Text installed?")},
            false),
    };
}

ServerInfoGrid::ServerInfoGrid(QWidget* parent)
    : QWidget(parent)
    , m_model(new PropertyGridModel(this))
    , m_grid(new PropertyGrid(this))
{
    m_grid->setObjectName(QStringLiteral("ServerGrid"));
    // The rows are set before the grid receives the model, so the grid is handed a model that
    // already holds its whole tree.
    m_model->setRows(rows());
    m_grid->setGridModel(m_model);
    m_grid->setHeaderWidth(152);
    m_grid->setValueWidth(190);
    auto* layout = new QVBoxLayout(this);
    // Zero margins let the grid fill the widget.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);
}

void ServerInfoGrid::showRecord(const QStringList& fields, const QVariantList& values)
{
    // Fields and values go to the model as given. Rows whose field is not among them show no
    // value.
    m_model->setRecord(fields, values);
}

void ServerInfoGrid::clearRecord()
{
    // Empties the values while the row tree stays, as when a query fails.
    m_model->clearRecord();
}
