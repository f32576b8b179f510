#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The simulated clients behind the session and blocking queries: who they are, what they
// run, the cached plans of those statements and the blocking scenarios they play out.
namespace ActivityWorkload {

enum class Transaction { None, ReadOnly, ReadWrite, User, Distributed };

// One operator of a plan. Its own cost is its share; the subtree cost adds the children.
struct PlanNode {
    QString physicalOp;
    QString logicalOp;
    double estimateRows = 1;
    double ownCost = 0;
    int avgRowSize = 11;
    QString table; // "[SalesDemo].[dbo].[Orders]" for an operator on a table or an index
    QString index; // "[PK_Orders]"
    QString predicate;
    QString columnWithoutStatistics;
    std::vector<PlanNode> children;
};

struct MissingIndex {
    double impact = 0;
    QString table; // "[SalesDemo].[dbo].[Orders]"
    QStringList equality;
    QStringList include;
};

struct Plan {
    PlanNode root;
    std::optional<MissingIndex> missingIndex;
    QStringList convertExpressions; // implicit conversions that affect the plan's choice
    int cachedPlanSizeKb = 32;
    int compileMs = 3;
};

struct Work {
    QString key{};
    QString batchText{};
    QString statementText{};
    QString command{};       // as a request reports it: SELECT, UPDATE, BACKUP LOG, ...
    QString statementType{}; // as a plan reports it
    int databaseId = 1;
    QStringList waits{}; // what it waits on when it waits, most likely first
    double cpuShare = 0.5;
    double readsPerSecond = 100;
    double writesPerSecond = 0;
    double rowsPerSecond = 10;
    int degreeOfParallelism = 1;
    Transaction transaction = Transaction::ReadOnly;
    int isolationLevel = 2;
    int grantedPages = 0;
    bool reportsProgress = false; // backups report a percentage done
    std::optional<Plan> plan{};
};

// A client session: its program, where it comes from, and what it runs.
struct Client {
    int sessionId = 0;
    QString program;
    QString host;
    QString login;
    QString ntUser; // empty for a SQL Server login
    QString clientInterface;
    QString netAddress;
    QStringList works;
    double busyShare = 0.5; // share of its request slots in which it runs something
    int slotSeconds = 30;   // length of one request slot
};

// One waiting session of a blocking chain.
struct BlockLink {
    int blocked = 0;
    int blocker = 0;
    QString work; // what the blocked session runs meanwhile
    QString waitType;
    QString waitResource;        // as the request reports it
    QString resourceDescription; // as the waiting task reports it
    int startsAfterMs = 0;       // after the episode's start
};

// A blocking episode: links from the most blocked session to the head, and what the head
// does: runs headWork, or sits idle in its transaction after headLastBatch.
struct Scenario {
    std::vector<BlockLink> links;
    int head = 0;
    QString headWork;
    QString headLastBatch;
};

const std::vector<Client>& clients();
const Client* client(int sessionId);
const Work& work(const QString& key);
const std::vector<Scenario>& scenarios();
QString databaseName(int databaseId);

// The cached plan of a work as showplan XML text, as the server returns it converted to
// text; empty for a work without a plan.
QString showPlanXml(const Work& work, const QString& build);

} // namespace ActivityWorkload
