// One session in detail, as the session detail queries read it: the session and its whole
// statement, the locks it holds and waits for, its open transactions, its tempdb pages and
// its input buffer. Derived from the same requests and blocking episodes the lists show.
#include "simmodel/activitymodel.h"

#include "simmodel/activityworkload.h"

using namespace ActivityWorkload;

namespace {

// The engine's background sessions and the program's own two connections, as the lists
// of the activity model have them.
constexpr int LastSystemSession = 10;
// The same ids the activity model lists as its own sessions, kept as a separate copy in this
// file's anonymous namespace; the two lists must agree.
constexpr int OwnSessions[] = {51, 52};

// Drops everything up to the first dot; a name with no dot gives an empty string.
QString schemaAndTable(const QString& qualified)
{
    // "[Inventory].[dbo].[StockLevels]" -> "[dbo].[StockLevels]"
    return qualified.section(QLatin1Char('.'), 1);
}

// The table a work changes or reads first, "[Db].[dbo].[Table]".
QString tableOf(const Work& work)
{
    // A work without a plan has no table, and every caller reads the empty result as that.
    if (!work.plan)
        return {};
    const PlanNode* node = &work.plan->root;
    // Follows only the first child at each level, so a table named on a later branch is never
    // found; a leaf with no table gives an empty result.
    while (node->table.isEmpty() && !node->children.empty())
        node = &node->children.front();
    return node->table;
}

// One row of the locks result set: resource type, mode, grant or wait status, database and object,
// with count giving how many locks of that kind are held.
struct LockRow {
    QString type;
    QString mode;
    QString status;
    QString database;
    QString object;
    int count = 1;
};

// The locks a statement holds while it runs: shared on its database, intent on its table,
// and for a change the pages and rows it has touched so far.
QList<LockRow> locksOfWork(const Work& work, qint64 rowsDone)
{
    // The shared database lock is always first, even for a work with no table, which returns after
    // it alone.
    const QString database = databaseName(work.databaseId);
    QList<LockRow> locks{
        {QStringLiteral("DATABASE"), QStringLiteral("S"), QStringLiteral("GRANT"), database, {}}};
    const QString table = tableOf(work);
    if (table.isEmpty())
        return locks;
    // Only these three commands count as changes; any other command takes only the intent-shared
    // table lock.
    const bool changes = work.command == QLatin1String("UPDATE") || work.command == QLatin1String("INSERT") ||
                         work.command == QLatin1String("DELETE");
    const QString object = schemaAndTable(table);
    if (!changes) {
        locks << LockRow{QStringLiteral("OBJECT"), QStringLiteral("IS"), QStringLiteral("GRANT"), database,
                         object};
        return locks;
    }
    // The row count is held between 1 and 5000, so a change always holds at least one key lock.
    // Example: 2000 rows gives 50 page locks and 2000 key locks; 9000 rows gives 125 and 5000; 0
    // rows gives 1 and 1.
    const int rows = int(std::clamp<qint64>(rowsDone, 1, 5000));
    locks << LockRow{QStringLiteral("OBJECT"), QStringLiteral("IX"), QStringLiteral("GRANT"), database,
                     object}
          << LockRow{QStringLiteral("PAGE"), QStringLiteral("IX"), QStringLiteral("GRANT"), database, object,
                     std::max(1, rows / 40)}
          << LockRow{
                 QStringLiteral("KEY"), QStringLiteral("X"), QStringLiteral("GRANT"), database, object, rows};
    return locks;
}

// What the head of each blocking scenario holds while it sits in its open transaction.
QList<LockRow> locksOfIdleHead(int head)
{
    // Session 72 holds 7 page locks and 250 key locks on the inventory table, matching the 250
    // rows that sessionState's log bytes assume; any other head id gets the customers table with
    // single locks.
    const QString inventory = QStringLiteral("Inventory");
    const QString sales = QStringLiteral("SalesDemo");
    if (head == 72)
        return {{QStringLiteral("DATABASE"), QStringLiteral("S"), QStringLiteral("GRANT"), inventory, {}},
                {QStringLiteral("OBJECT"), QStringLiteral("IX"), QStringLiteral("GRANT"), inventory,
                 QStringLiteral("[dbo].[StockLevels]")},
                {QStringLiteral("PAGE"), QStringLiteral("IX"), QStringLiteral("GRANT"), inventory,
                 QStringLiteral("[dbo].[StockLevels]"), 7},
                {QStringLiteral("KEY"), QStringLiteral("X"), QStringLiteral("GRANT"), inventory,
                 QStringLiteral("[dbo].[StockLevels]"), 250}};
    return {{QStringLiteral("DATABASE"), QStringLiteral("S"), QStringLiteral("GRANT"), sales, {}},
            {QStringLiteral("OBJECT"), QStringLiteral("IX"), QStringLiteral("GRANT"), sales,
             QStringLiteral("[dbo].[Customers]")},
            {QStringLiteral("PAGE"), QStringLiteral("IX"), QStringLiteral("GRANT"), sales,
             QStringLiteral("[dbo].[Customers]")},
            {QStringLiteral("KEY"), QStringLiteral("X"), QStringLiteral("GRANT"), sales,
             QStringLiteral("[dbo].[Customers]")}};
}

// The lock a blocked session waits for, from its wait type ("LCK_M_U" -> U) and resource.
LockRow waitedLock(const QString& waitType, const QString& waitResource, const Work& work)
{
    // The lock type is the text before the first colon of the wait resource, trimmed.
    const QString type = waitResource.section(QLatin1Char(':'), 0, 0).trimmed();
    const QString table = tableOf(work);
    // The mode is the wait type from its seventh character on; the object comes from the work's
    // table, not from the wait resource.
    return {type, waitType.mid(6), QStringLiteral("WAIT"), databaseName(work.databaseId),
            table.isEmpty() ? QString() : schemaAndTable(table)};
}

} // namespace

// Everything the detail queries need about one session, gathered once by sessionState, so that the
// session detail and the input buffer describe the session the same way.
struct ActivityModel::SessionState {
    // True only for ids 1 to 10; inputBuffer returns no rows for such a session.
    bool system = false;
    QString login;
    QString host;
    QString program;
    QString status;
    QString database;
    int openTransactions = 0;
    QDateTime loginTime;
    QDateTime lastRequest;
    QString command;
    QString waitType;
    int blockedBy = 0;
    QString batch;
    QString statement;
    bool rpc = false; // the client sent the batch as a procedure call
    QList<LockRow> locks;
    QDateTime transactionBegin;
    qint64 logBytes = 0;
    int userPages = 0;
    int internalPages = 0;
    // sessionState never sets internalPages, so it stays 0; taskInternalPages comes from the
    // running work's memory grant.
    int taskInternalPages = 0;
};

// Background ids come first, then the program's own sessions, then the simulated clients; an
// unknown id, or a client killed in the current window, gives no state.
std::optional<ActivityModel::SessionState> ActivityModel::sessionState(int sessionId, int asking,
                                                                       qint64 t) const
{
    SessionState s;
    // Background sessions logged in and last ran a request at server start.
    const QDateTime started = QDateTime::fromMSecsSinceEpoch(serverStart(t));
    if (sessionId >= 1 && sessionId <= LastSystemSession) {
        s.system = true;
        s.login = QStringLiteral("sa");
        s.status = QStringLiteral("background");
        s.database = QStringLiteral("master");
        s.loginTime = s.lastRequest = started;
        return s;
    }
    for (int own : OwnSessions)
        if (own == sessionId) {
            s.login = QStringLiteral("TOLVANE\\monitor");
            s.host = QStringLiteral("DEMO-CLIENT");
            s.program = QStringLiteral("Tolvane");
            // Whichever own session is asking is running; the other sleeps.
            s.status = own == asking ? QStringLiteral("running") : QStringLiteral("sleeping");
            s.database = QStringLiteral("tempdb");
            // The own sessions show a login one hour before the time asked about and a request at
            // that time.
            s.loginTime = QDateTime::fromMSecsSinceEpoch(t - 3600 * 1000);
            s.lastRequest = QDateTime::fromMSecsSinceEpoch(t);
            s.locks = {{QStringLiteral("DATABASE"),
                        QStringLiteral("S"),
                        QStringLiteral("GRANT"),
                        QStringLiteral("tempdb"),
                        {}}};
            s.userPages = 16; // the install script's temporary tables
            return s;
        }
    const Client* c = client(sessionId);
    if (!c || gone(sessionId, t))
        return std::nullopt;
    // Uses the same episode and request as the list queries, so the detail matches what the lists
    // showed at the same instant.
    const Episode episode = episodeAt(t);
    const Request r = requestOf(*c, t, episode);
    const bool head = episode.on && episode.scenario->head == sessionId;
    s.login = c->login;
    s.host = c->host;
    s.program = c->program;
    s.loginTime = QDateTime::fromMSecsSinceEpoch(loginTime(sessionId, t));
    s.lastRequest = QDateTime::fromMSecsSinceEpoch(r.startMs);
    // 0, 8 or 16 pages by session id: session 73 has 8.
    s.userPages = 8 * (sessionId % 3);
    if (r.active) {
        const Work& w = *r.work;
        s.status = r.status;
        s.database = databaseName(w.databaseId);
        s.command = w.command;
        s.waitType = r.waitType;
        s.blockedBy = r.blockedBy;
        s.batch = w.batchText;
        s.statement = w.statementText;
        // Batches beginning with a parameter list or a procedure definition count as procedure
        // calls; inputBuffer formats those differently.
        s.rpc = w.batchText.startsWith(QLatin1String("(@")) ||
                w.batchText.startsWith(QLatin1String("CREATE PROC"));
        s.locks = locksOfWork(w, r.rows);
        if (r.blockedBy)
            s.locks.prepend(waitedLock(r.waitType, r.waitResource, w));
        // Counts ReadWrite work as an open transaction along with user and distributed
        // transactions.
        const bool transaction = w.transaction == Transaction::User ||
                                 w.transaction == Transaction::Distributed ||
                                 w.transaction == Transaction::ReadWrite;
        if (transaction) {
            s.openTransactions = 1;
            s.transactionBegin = QDateTime::fromMSecsSinceEpoch(r.startMs);
            // At least one row is always assumed: 10 rows give 10 × 184 + 1200 = 3040 bytes, and 0
            // rows give 1384.
            s.logBytes = std::max<qint64>(1, r.rows) * 184 + 1200;
        }
        s.taskInternalPages = w.grantedPages / 8;
    } else {
        s.status = QStringLiteral("sleeping");
        s.database = QStringLiteral("master");
        // Only an idle scenario head gets a transaction, locks and a batch; any other idle client
        // shows just a sleeping session in master.
        if (head) {
            // The classic head of a chain: asleep, its transaction still open, its locks held.
            s.batch = s.statement = episode.scenario->headLastBatch;
            s.database = sessionId == 72 ? QStringLiteral("Inventory") : QStringLiteral("SalesDemo");
            s.openTransactions = 1;
            s.transactionBegin = QDateTime::fromMSecsSinceEpoch(r.startMs);
            // Session 72 gives 250 × 184 + 1200 = 47200 bytes; any other head gives 612.
            s.logBytes = sessionId == 72 ? 250 * 184 + 1200 : 612;
            s.locks = locksOfIdleHead(sessionId);
        }
    }
    return s;
}

// Always returns four result sets in the same order, session, locks, transactions and tempdb, so a
// caller can read them by position even when the session has gone.
SimResponse ActivityModel::sessionDetail(int sessionId, int asking, const QDateTime& now) const
{
    const qint64 t = now.toMSecsSinceEpoch();
    SimResultSet session;
    session.columns = {SimColumn::smallInt("SessionID"),
                       SimColumn::nVarChar("LoginName", 128),
                       SimColumn::nVarChar("HostName", 128),
                       SimColumn::nVarChar("ProgramName", 128),
                       SimColumn::nVarChar("Status", 30),
                       SimColumn::nVarChar("DatabaseName", 128),
                       SimColumn::integer("OpenTransactions"),
                       SimColumn::dateTime("LoginTime"),
                       SimColumn::dateTime("LastRequestStartTime"),
                       SimColumn::nVarChar("Command", 32),
                       SimColumn::nVarChar("WaitType", 60),
                       SimColumn::smallInt("BlockedBy"),
                       SimColumn::nVarChar("BatchText", 0),
                       SimColumn::nVarChar("StatementText", 0)};
    SimResultSet locks;
    locks.columns = {SimColumn::nVarChar("ResourceType", 60),  SimColumn::nVarChar("RequestMode", 60),
                     SimColumn::nVarChar("RequestStatus", 60), SimColumn::nVarChar("DatabaseName", 128),
                     SimColumn::nVarChar("ObjectName", 300),   SimColumn::integer("LockCount")};
    SimResultSet transactions;
    transactions.columns = {SimColumn::bigInt("TransactionID"),
                            SimColumn::nVarChar("TransactionName", 32),
                            SimColumn::dateTime("BeginTime"),
                            SimColumn::nVarChar("TransactionType", 11),
                            SimColumn::nVarChar("TransactionState", 14),
                            SimColumn::bit("IsUserTransaction"),
                            SimColumn::integer("DatabaseCount"),
                            SimColumn::bigInt("LogRecords"),
                            SimColumn::bigInt("LogBytesUsed"),
                            SimColumn::bigInt("LogBytesReserved")};
    SimResultSet tempdb;
    tempdb.columns = {SimColumn::nVarChar("Scope", 13), SimColumn::bigInt("UserObjectPages"),
                      SimColumn::bigInt("UserObjectPagesFreed"), SimColumn::bigInt("InternalObjectPages"),
                      SimColumn::bigInt("InternalObjectPagesFreed")};
    const std::optional<SessionState> s = sessionState(sessionId, asking, t);
    if (s) {
        session.rows << QVariantList{sessionId,
                                     s->login,
                                     s->host,
                                     s->program,
                                     s->status,
                                     s->database,
                                     s->openTransactions,
                                     s->loginTime,
                                     s->lastRequest,
                                     s->command,
                                     s->waitType,
                                     s->blockedBy,
                                     s->batch,
                                     s->statement};
        for (const LockRow& l : s->locks)
            locks.rows << QVariantList{l.type, l.mode, l.status, l.database, l.object, l.count};
        if (s->transactionBegin.isValid())
            transactions.rows << QVariantList{qint64(41000000) + sessionId * 7919 + (t / 60000) % 1000,
                                              QStringLiteral("user_transaction"),
                                              s->transactionBegin,
                                              QStringLiteral("Read/write"),
                                              QStringLiteral("Active"),
                                              true,
                                              1,
                                              s->logBytes / 184,
                                              s->logBytes,
                                              s->logBytes * 2 + 8192};
        // Half the session's user pages are reported freed, and a quarter of the running tasks'
        // internal pages.
        tempdb.rows << QVariantList{QStringLiteral("Session"), qint64(s->userPages), qint64(s->userPages / 2),
                                    qint64(s->internalPages), qint64(0)}
                    << QVariantList{QStringLiteral("Running tasks"), qint64(0), qint64(0),
                                    qint64(s->taskInternalPages), qint64(s->taskInternalPages / 4)};
    } else {
        // Sums over no rows: the session has gone.
        tempdb.rows << QVariantList{QStringLiteral("Session"), qint64(0), qint64(0), qint64(0), qint64(0)}
                    << QVariantList{QStringLiteral("Running tasks"), qint64(0), qint64(0), qint64(0),
                                    qint64(0)};
    }
    return SimResponse::results({session, locks, transactions, tempdb});
}

// Returns one row for a client or own session, and no rows for a background session or one that is
// unknown or gone.
SimResponse ActivityModel::inputBuffer(int sessionId, int asking, const QDateTime& now) const
{
    SimResultSet set;
    set.columns = {SimColumn::nVarChar("EventType", 30), SimColumn::smallInt("Parameters"),
                   SimColumn::nVarChar("EventInfo", 4000)};
    const std::optional<SessionState> s = sessionState(sessionId, asking, now.toMSecsSinceEpoch());
    if (!s || s->system)
        return SimResponse::result(set);
    if (s->batch.isEmpty()) {
        // With no batch, and for an idle session, a language event with empty text.
        set.rows << QVariantList{QStringLiteral("Language Event"), 0, QString()};
    } else if (s->rpc) {
        const QString list =
            s->batch.startsWith(QLatin1Char('(')) ? s->batch.section(QLatin1Char(')'), 0, 0) : QString();
        set.rows << QVariantList{QStringLiteral("RPC Event"), int(list.count(QLatin1Char('@'))),
                                 s->batch.startsWith(QLatin1String("CREATE PROC"))
                                     ? s->batch.section(QLatin1Char('\n'), 0, 0).mid(17) +
                                           QStringLiteral(";1")
                                     : s->statement};
    } else {
        // A plain batch goes out whole, cut to the 4000 characters of the column.
        set.rows << QVariantList{QStringLiteral("Language Event"), 0, s->batch.left(4000)};
    }
    return SimResponse::result(set);
}
