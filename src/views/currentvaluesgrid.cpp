/*
 * Builds the row tree of the "Current" grid from the sample schema and attaches it to a property
 * grid. rows() makes one top-level "Collection Time" row followed by category rows, each a parent
 * with no field whose children are field rows. fieldRow() looks every field up in SampleSchema for
 * its column name, its display label and its display format. The constructor loads these rows into
 * the model once, before the model is given to the grid. After that only the record changes:
 * showRecord() and clearRecord() pass straight through to the model.
 */
#include "views/currentvaluesgrid.h"

#include "sampling/sampleschema.h"
#include "views/propertygrid.h"

#include <QVBoxLayout>

namespace {

using Row = PropertyGridModel::Row;

// A row's caption; nullptr takes the field's display label from the sample schema.
constexpr const char* Label = nullptr;

// One row of a category: its caption, or Label (nullptr) to use the schema's label, and the name
// of the schema field it shows.
struct Item {
    const char* caption;
    const char* field;
};

// The row's field is the schema's column name, not the string passed in, so the model matches
// record fields against the schema's own name. Only nullptr falls back to the schema label; an
// empty caption stays empty. The index from indexOf goes straight to column() with no check here.
Row fieldRow(const char* caption, const char* field)
{
    const SchemaColumn& column = SampleSchema::column(SampleSchema::indexOf(QString::fromLatin1(field)));
    Row r;
    r.field = column.columnName();
    // Captions and schema labels are read as UTF-8, while field names and formats are read as
    // Latin-1.
    r.caption = caption ? QString::fromUtf8(caption) : QString::fromUtf8(column.label);
    r.format = QString::fromLatin1(column.format);
    return r;
}

// A parent row with no field or format of its own. expanded sets whether it starts open, and its
// children appear in the order of the list.
Row category(const char* caption, bool expanded, std::initializer_list<Item> items)
{
    Row c;
    c.caption = QString::fromUtf8(caption);
    c.expanded = expanded;
    for (const Item& item : items)
        c.children.append(fieldRow(item.caption, item.field));
    return c;
}

} // namespace

// Builds a new list on every call: the "Collection Time" row, then eight categories. Only the
// first two categories start expanded.
QList<PropertyGridModel::Row> CurrentValuesGrid::rows()
{
    QList<Row> out;
    out.append(fieldRow("Collection Time", "collection_time"));

    // The first item uses Label, so the CPU row's caption comes from the schema.
    Row glance = category("At a Glance", true,
                          {{Label, "SQLCPUUsage"},
                           {"Batch Requests/Sec", "BatchRequestsPerSec"},
                           {"Transactions/Sec", "TransactionsSec"},
                           {"Lock Requests/Sec", "LockRequestsSec"},
                           {"Page Splits/Sec", "PageSplitsPerSec"},
                           {"I/O Response (ms)", "IOResponseTimeMS"},
                           {"Sessions Running (#)", "SessionRunning"},
                           {"Waiting Tasks (#)", "WaitingTasks"},
                           {"Processes Blocked (#)", "ProcessesBlocked"},
                           {"Network I/O Waits (ms)", "NetworkIOwaitsMS"}});
    // first() is the SQLCPUUsage row because it leads the list. It gets a child of its own, so it
    // is a field row that can also be opened; it starts closed.
    Row& cpu = glance.children.first();
    cpu.expanded = false;
    cpu.children.append(fieldRow("Signal Wait (%)", "pctSignalWait"));
    // The CPU row is changed before glance is appended, so the row put into out carries the
    // changes.
    out.append(glance);

    out.append(category("I/O and Memory", true,
                        {{"MB/Sec Read", "MBSecRead"},
                         {"MB/Sec Written", "MBSecWritten"},
                         {"Page Reads/Sec", "PageReadsSec"},
                         {"Page Writes/Sec", "PageWritesSec"},
                         {"Page Lookups/Sec", "PageLookupsSec"},
                         {"Read Ahead Pages/Sec", "ReadAheadPagesSec"},
                         {"Log Flushes/Sec", "Log_Flushes_sec"},
                         {"Checkpoints Pages/Sec", "CheckPointsPagesPerSec"},
                         {"Lazy Writes/Sec", "LazyWritesPerSec"},
                         {"Memory Grants Pending", "Memory_Grants_Pending"},
                         {"Free list stalls/Sec", "Free_list_stalls_sec"}}));
    out.append(category("Page and Lock", false,
                        {{"Index Searches/Sec", "IndexSearchesSec"},
                         {"Full Scans/Sec", "FullScansSec"},
                         {"Pages Allocated/Sec", "Pages_Allocated_sec"},
                         {"Page Deallocations/Sec", "Page_Deallocations_sec"},
                         {"Latch Waits/Sec", "Latch_Waits_sec"},
                         {"Page compression attempts/Sec", "Page_compression_attempts_sec"},
                         {"Pages compressed/Sec", "Pages_compressed_sec"},
                         {"Page I/O Latch Waits (ms)", "PageIOLatchWaitsMS"},
                         {"Page Latch Waits (ms)", "PageLatchWaitsMS"},
                         {"Lock Timeouts/Sec", "LockTimeoutsSec"},
                         {"Lock Waits/Sec", "LockWaitsSec"}}));
    // Three of these rows use Label, so their captions come from the schema.
    out.append(category("tempdb and others", false,
                        {{"Errors/Sec", "Errors_sec"},
                         {"Free Space in tempdb (mb)", "Free_Space_in_tempdb_MB"},
                         {"Work Tables Created/Sec", "WorkTablesCreatedSec"},
                         {"Work Files Created/Sec", "WorkFilesCreatedSec"},
                         {Label, "tempdbIOResponseMS"},
                         {Label, "tempdbIOMBPerSec"},
                         {Label, "ActiveTempTables"},
                         {"Temp Tables Creation Rate/Sec", "Temp_Tables_Creation_Rate"}}));
    out.append(category("Parameterization", false,
                        {{"Forced Parameterizations/Sec", "Forced_Parameterizations_sec"},
                         {"Auto-Param Attempts/Sec", "Auto_Param_Attempts_sec"},
                         {"Failed Auto-Params/Sec", "Failed_Auto_Params_sec"},
                         {"Compilations/Sec", "CompilationsPerSec"},
                         {"Re-Compilations/Sec", "ReCompilationsPerSec"}}));
    out.append(category("Cache Hit Ratio and Others", false,
                        {{"Buffer Cache Hit Ratio", "BufferCacheHitRatio"},
                         {"Plan Cache Hit Ratio", "PlanCacheHitRatio"},
                         {"Object Plan CacheHit Ratio", "ObjectPlanCacheHitRatio"},
                         {"SQL Plan Cache Hit Ratio", "SQLPlanCacheHitRatio"},
                         {"Log Write Waits (ms)", "Log_write_waits"},
                         {"Page Life Expectancy (min)", "PageLifeExpectancy"},
                         {"Sessions Count (user)", "SessionCountUser"},
                         {"Session Count (system)", "SessionCountSystem"},
                         {"Connection Memory (kb)", "ConnectionMemoryKB"},
                         {"Lock Memory (kb)", "LockMemoryKB"},
                         {"Optimizer Memory (kb)", "OptimizerMemoryKB"}}));
    out.append(category("Database Mirroring", false,
                        {{"Send/Receive Ack Time (ms)", "SendReceiveAckTimeMS"},
                         {"Log KB Sent/Sec", "LogKBSentSec"},
                         {"KB Sent/Sec", "KBSentSec"},
                         {"KB Received/Sec", "KBReceivedSec"},
                         {"Transaction Delay (ms)", "TransactionDelay"},
                         {"Log Send Queue (kb)", "LogSendQueueKB"},
                         {"Redo Queue (kb)", "RedoQueueKB"}}));
    out.append(category("AlwaysOn", false,
                        {{"KB Sent to Transport/Sec", "KB_Sent_to_TransportSec"},
                         {"KB Sent to Replica/Sec", "KB_Sent_to_ReplicaSec"},
                         {"KB Received from Replica/Sec", "KB_Received_from_ReplicaSec"},
                         {"Flow Control Time (ms/sec)", "Flow_Control_Time_ms_Per_Sec"},
                         {"Flow Control/Sec", "Flow_ControlSec"}}));
    return out;
}

// The model and the grid have this widget as their parent, so they are deleted with it.
CurrentValuesGrid::CurrentValuesGrid(QWidget* parent)
    : QWidget(parent)
    , m_model(new PropertyGridModel(this))
    , m_grid(new PropertyGrid(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);
    m_grid->setObjectName(QStringLiteral("cxDBVerticalGrid1"));
    // A shade smaller than the window's font: the pane is narrow and every value has to fit.
    QFont f = m_grid->font();
    // Scales the grid's current point size, for example 10 pt becomes 9.2 pt.
    f.setPointSizeF(f.pointSizeF() * 0.92);
    m_grid->setFont(f);
    // The rows are loaded before setGridModel(), so the model already holds the whole tree when
    // the grid is attached.
    m_model->setRows(rows());
    m_grid->setGridModel(m_model);
    m_grid->setHeaderWidth(161);
}

// The rows stay the same; only the values shown against them change.
void CurrentValuesGrid::showRecord(const QStringList& fields, const QVariantList& values)
{
    m_model->setRecord(fields, values);
}

// Removes the values and keeps the row tree.
void CurrentValuesGrid::clearRecord()
{
    m_model->clearRecord();
}
