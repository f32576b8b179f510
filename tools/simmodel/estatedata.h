#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The databases, tables, indexes and cached code of the simulated instance. Figures are
// kept compact (pages, counts, minutes before now); the estate model derives every
// result column from them the way the server's views would.
namespace estate {

struct Usage {
    qint64 seeks = 0;
    qint64 scans = 0;
    qint64 lookups = 0;
    qint64 updates = 0;
    qint64 systemSeeks = 0;
    qint64 systemScans = 0;
    qint64 systemLookups = 0;
    qint64 systemUpdates = 0;

    // The server keeps a usage row only for an index that was touched.
    bool touched() const
    {
        return seeks + scans + lookups + updates + systemSeeks + systemScans + systemLookups + systemUpdates >
               0;
    }
};

enum IndexFlag {
    Unique = 1,
    PrimaryKey = 2,
    UniqueConstraint = 4,
    Hypothetical = 8,
    Disabled = 16,
    Padded = 32,
    IgnoreDupKey = 64,
    NoPageLocks = 128,
};

enum IndexType { Heap = 0, Clustered = 1, Nonclustered = 2, Xml = 3 };

struct Index {
    int id = 0;
    QString name{}; // empty for a heap
    IndexType type = Heap;
    QStringList keys{};
    QStringList includes{};
    int flags = 0;
    qint64 pages = 0;              // reserved in-row pages over all partitions
    QList<double> fragmentation{}; // percent, one per partition
    Usage usage{};
    int fillFactor = 0;
    int statsAgeHours = 24; // when its statistics were last updated
    QString filter{};

    bool has(IndexFlag f) const { return (flags & f) != 0; }
    // Hypothetical and XML indexes own no partitions of the table.
    bool stored() const { return !has(Hypothetical) && type != Xml; }
};

struct Table {
    int objectId = 0;
    QString schema = QStringLiteral("dbo");
    QString name{};
    bool view = false;        // an indexed view
    QList<qint64> rows{};     // per partition; more than one when partitioned
    qint64 lobPages = 0;      // large-object pages of the heap or clustered index
    int columnStatistics = 0; // statistics on columns, beside those of the indexes
    QList<Index> indexes{};

    bool partitioned() const { return rows.size() > 1; }
    qint64 totalRows() const;
};

struct MissingIndex {
    int objectId = 0;
    QString equality{};
    QString inequality{};
    QString included{};
    qint64 compiles = 0;
    qint64 seeks = 0;
    qint64 scans = 0;
    double userCost = 0;
    double userImpact = 0;
    int lastSeekMinutes = 0;
};

struct Backups {
    int fullHours = -1; // hours before now; -1: never
    int diffHours = -1;
    int logMinutes = -1;
};

struct DataFile {
    QString logicalName{};
    QString physicalName{};
    double sizeMb = 0;
    double usedMb = 0; // data files only
    bool log = false;
};

struct Database {
    int id = 0;
    QString name{};
    bool online = true;
    int createdDaysAgo = 0;
    QString recovery = QStringLiteral("FULL");
    QString logReuseWait = QStringLiteral("NOTHING");
    int compatibility = 120;
    bool readCommittedSnapshot = false;
    QString snapshotIsolation = QStringLiteral("OFF");
    QString pageVerify = QStringLiteral("CHECKSUM");
    QString userAccess = QStringLiteral("MULTI_USER");
    int version = 782;
    QList<DataFile> files{};
    double logUsedPercent = 0;
    int tableCount = 0; // user and system tables
    int indexCount = 0;
    int userCount = 0;
    Backups backups{};
    bool autoShrink = false;
    bool autoGrowData = true;
    bool autoGrowLog = true;
    QList<Table> tables{};
    QList<MissingIndex> missingIndexes{};
};

// The partition function of the partitioned tables: RANGE RIGHT on an order year.
struct PartitionFunction {
    QString function = QStringLiteral("pf_OrderYear");
    QString scheme = QStringLiteral("ps_OrderYear");
    QList<int> boundaries{2012, 2013, 2014};
    QStringList fileGroups{QStringLiteral("FG_Archive"), QStringLiteral("FG_2012"), QStringLiteral("FG_2013"),
                           QStringLiteral("FG_Current")};
    bool rangeRight = true;
};

// A programmable object (or the ad hoc code of one database) as the plan cache sums it.
struct CachedObject {
    QString database{};
    QString schema{}; // empty with no object
    QString name{};   // empty for ad hoc code
    qint64 largestUseCount = 0;
    qint64 executions = 0;
    qint64 planAgeSeconds = 0; // summed over its statements
    qint64 physicalReads = 0;
    qint64 logicalReads = 0;
    qint64 logicalWrites = 0;
    qint64 workerMicroseconds = 0;
    qint64 elapsedMicroseconds = 0;
    qint64 maxLogicalReads = 0;
    qint64 maxLogicalWrites = 0;
    qint64 newestPlanAgeMs = 0;
};

// One operator of a plan, with the operators it reads from.
struct PlanOperator {
    QString physical{};
    QString logical{};
    double rows = 1;
    double subtreeCost = 0;
    QString table{}; // in schema dbo; the plan writes it bracketed
    QString index{};
    QList<PlanOperator> inputs{};
};

// A statement of the plan cache with its rates since the previous look.
struct CachedStatement {
    QString database{};
    QString text{};
    qint64 executionsPerMinute = 0;
    qint64 cpuMsPerSecond = 0;
    qint64 physicalReadsPerSecond = 0;
    qint64 logicalWritesPerSecond = 0;
    qint64 logicalReadsPerSecond = 0;
    qint64 averageDurationMs = 0;
    int planCount = 1;
    PlanOperator plan{};
    QString missingIndexTable{}; // the plan asks for an index on this table
    QStringList missingIndexEquality{};
    double missingIndexImpact = 0;
};

const QList<Database>& databases();
const PartitionFunction& partitionFunction();
const QList<CachedObject>& cachedObjects();
const QList<CachedStatement>& cachedStatements();

} // namespace estate
