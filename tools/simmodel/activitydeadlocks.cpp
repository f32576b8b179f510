// The deadlocks of the simulated workload, as the system_health event session reports them:
// xml_deadlock_report events whose <deadlock> element lists the victim, the processes with
// their statements and the resources each owns and waits for.
#include "simmodel/activitymodel.h"

#include <cmath>

namespace {

constexpr int DeadlockTag = 40; // the random draws of this file
constexpr qint64 WindowMs = ActivityModel::EpisodeWindowSeconds * 1000LL;
constexpr qint64 EventFileMs = 24 * 3600 * 1000LL; // what the event files still hold
// About one blocking window in eight ends in a deadlock, after its blocking episode.
constexpr double DeadlockShare = 0.125;
constexpr qint64 DeadlockAfterMs = 160 * 1000;

// One side of a deadlock: who, what it runs, what it holds and what it waits for.
struct Side {
    int spid;
    const char* app;
    const char* host;
    const char* login;
    int dbid;
    const char* database;
    const char* statement;
    const char* inputBuffer;
    qint64 logUsed;
    int held;   // index of the resource it owns
    int waited; // index of the resource it waits for
    const char* heldMode;
    const char* waitMode;
};

struct Resource {
    const char* kind; // keylock, pagelock
    const char* attributes;
    const char* objectName;
    const char* indexName;
    const char* waitResource; // as the waiting process reports it
};

struct Pattern {
    std::vector<Side> sides;
    std::vector<Resource> resources;
};

const std::vector<Pattern>& patterns()
{
    static const std::vector<Pattern> all{
        // The stock service and the loader update the same two stock rows in opposite order.
        {{{57, "InventoryService", "APP01", "inventory_svc", 6, "Inventory",
           "UPDATE dbo.StockLevels\nSET Quantity = Quantity - @qty, LastMovement = SYSUTCDATETIME()\n"
           "WHERE WarehouseID = @wh AND ProductID = @pid",
           "(@qty int,@wh int,@pid int)UPDATE dbo.StockLevels\nSET Quantity = Quantity - @qty, LastMovement "
           "= "
           "SYSUTCDATETIME()\nWHERE WarehouseID = @wh AND ProductID = @pid",
           1240, 0, 1, "X", "U"},
          {72, "etl_loader", "ETL01", "etl_user", 6, "Inventory",
           "UPDATE dbo.StockLevels\nSET Quantity = Quantity + @qty\nWHERE WarehouseID = @wh AND ProductID = "
           "@pid",
           "BEGIN TRANSACTION;\nINSERT INTO dbo.StockMovements (ProductID, WarehouseID, Quantity, MovedAt)\n"
           "VALUES (@pid, @wh, @qty, SYSUTCDATETIME());\nUPDATE dbo.StockLevels\nSET Quantity = Quantity + "
           "@qty\n"
           "WHERE WarehouseID = @wh AND ProductID = @pid;\nCOMMIT;",
           46200, 1, 0, "X", "U"}},
         {{"keylock", "hobtid=\"72057594046251008\" dbid=\"6\"", "Inventory.dbo.StockLevels",
           "PK_StockLevels", "KEY: 6:72057594046251008 (4f0a1bd2c7e3)"},
          {"keylock", "hobtid=\"72057594046251008\" dbid=\"6\"", "Inventory.dbo.StockLevels",
           "PK_StockLevels", "KEY: 6:72057594046251008 (8194443284a0)"}}},
        // A credit change in Management Studio and the portal's order update cross on the
        // customer row and the order page.
        {{{53, "Microsoft SQL Server Management Studio - Query", "WS-ANNA", "CORP\\anna.berg", 5, "SalesDemo",
           "SELECT o.OrderID, o.TotalDue FROM dbo.Orders AS o WHERE o.CustomerID = 4711",
           "BEGIN TRAN\nUPDATE dbo.Customers SET CreditLimit = 25000 WHERE CustomerID = 4711\n"
           "SELECT o.OrderID, o.TotalDue FROM dbo.Orders AS o WHERE o.CustomerID = 4711\n--COMMIT\n",
           612, 0, 1, "X", "S"},
          {64, "SalesPortal", "WEB02", "sales_web", 5, "SalesDemo",
           "SELECT CustomerName, CreditLimit, Blocked\nFROM dbo.Customers\nWHERE CustomerID = @cust",
           "(@cust int)SELECT CustomerName, CreditLimit, Blocked\nFROM dbo.Customers\nWHERE CustomerID = "
           "@cust",
           388, 1, 0, "IX", "S"}},
         {{"keylock", "hobtid=\"72057594043236352\" dbid=\"5\"", "SalesDemo.dbo.Customers", "PK_Customers",
           "KEY: 5:72057594043236352 (a1f4c92be1d0)"},
          {"pagelock", "fileid=\"1\" pageid=\"418207\" dbid=\"5\" subresource=\"FULL\"",
           "SalesDemo.dbo.Orders", nullptr, "PAGE: 5:1:418207"}}}};
    return all;
}

QString iso(const QDateTime& when)
{
    return when.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString text(const char* s)
{
    return QString::fromUtf8(s).toHtmlEscaped();
}

QString processId(int spid, qint64 window)
{
    return QStringLiteral("process2a1f%1").arg((window * 7 + spid * 977) & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

} // namespace

QString ActivityModel::deadlockGraph(qint64 window, qint64 t) const
{
    const std::vector<Pattern>& all = patterns();
    const Pattern& p = all[size_t(unit(DeadlockTag, window, 1) * double(all.size()))];
    // Both run at the same deadlock priority: the server ends the transaction that is
    // cheaper to roll back, the one that used less log.
    const size_t victim = p.sides[0].logUsed <= p.sides[1].logUsed ? 0 : 1;
    QString xml =
        QStringLiteral("<deadlock>\n <victim-list>\n  <victimProcess id=\"%1\" />\n </victim-list>\n"
                       " <process-list>\n")
            .arg(processId(p.sides[victim].spid, window));
    for (const Side& s : p.sides) {
        const QDateTime started = QDateTime::fromMSecsSinceEpoch(t - 2400 - s.spid * 13);
        xml += QStringLiteral("  <process id=\"%1\" taskpriority=\"0\" logused=\"%2\" waitresource=\"%3\" "
                              "waittime=\"%4\" ownerId=\"%5\" transactionname=\"user_transaction\" "
                              "lasttranstarted=\"%6\" lockMode=\"%7\" schedulerid=\"%8\" kpid=\"%9\" "
                              "status=\"suspended\" spid=\"%10\" sbid=\"0\" ecid=\"0\" priority=\"0\" "
                              "trancount=\"2\" lastbatchstarted=\"%6\" lastbatchcompleted=\"%6\" "
                              "clientapp=\"%11\" hostname=\"%12\" loginname=\"%13\" "
                              "isolationlevel=\"read committed (2)\" xactid=\"%5\" currentdb=\"%14\" "
                              "currentdbname=\"%15\" lockTimeout=\"4294967295\">\n")
                   .arg(processId(s.spid, window))
                   .arg(s.logUsed)
                   .arg(text(p.resources[size_t(s.waited)].waitResource))
                   .arg(1800 + s.spid * 7)
                   .arg(41000000 + window % 100000 * 10 + s.spid)
                   .arg(iso(started), text(s.waitMode))
                   .arg(1 + s.spid % 4)
                   .arg(9000 + s.spid * 3)
                   .arg(s.spid)
                   .arg(text(s.app), text(s.host), text(s.login))
                   .arg(s.dbid)
                   .arg(text(s.database));
        xml += QStringLiteral("   <executionStack>\n    <frame procname=\"adhoc\" line=\"1\" "
                              "sqlhandle=\"0x02000000%1\">\n%2    </frame>\n   </executionStack>\n"
                              "   <inputbuf>\n%3   </inputbuf>\n  </process>\n")
                   .arg(qint64(s.spid) * 104729 + 17, 16, 16, QLatin1Char('0'))
                   .arg(text(s.statement), text(s.inputBuffer));
    }
    xml += QStringLiteral(" </process-list>\n <resource-list>\n");
    for (size_t r = 0; r < p.resources.size(); ++r) {
        const Resource& res = p.resources[r];
        const Side* owner = nullptr;
        const Side* waiter = nullptr;
        for (const Side& s : p.sides) {
            if (s.held == int(r))
                owner = &s;
            if (s.waited == int(r))
                waiter = &s;
        }
        xml +=
            QStringLiteral("  <%1 %2 objectname=\"%3\"%4 id=\"lock2a1f%5\" mode=\"%6\" "
                           "associatedObjectId=\"72057594046251008\">\n")
                .arg(QLatin1String(res.kind), QLatin1String(res.attributes), text(res.objectName),
                     res.indexName ? QStringLiteral(" indexname=\"%1\"").arg(text(res.indexName)) : QString())
                .arg((window + qint64(r)) & 0xFFFFF, 5, 16, QLatin1Char('0'))
                .arg(text(owner->heldMode));
        xml += QStringLiteral("   <owner-list>\n    <owner id=\"%1\" mode=\"%2\" />\n   </owner-list>\n"
                              "   <waiter-list>\n    <waiter id=\"%3\" mode=\"%4\" requestType=\"wait\" />\n"
                              "   </waiter-list>\n  </%5>\n")
                   .arg(processId(owner->spid, window), text(owner->heldMode),
                        processId(waiter->spid, window), text(waiter->waitMode), QLatin1String(res.kind));
    }
    xml += QStringLiteral(" </resource-list>\n</deadlock>");
    return xml;
}

QList<ActivityModel::Deadlock> ActivityModel::deadlocks(const QDateTime& now, bool fromEventFile) const
{
    const qint64 t = now.toMSecsSinceEpoch();
    // The ring buffer starts empty with the server; the files outlive a restart.
    const qint64 from = fromEventFile ? t - EventFileMs : serverStart(t);
    QList<Deadlock> found; // newest first
    for (qint64 window = t / WindowMs; window * WindowMs + WindowMs > from; --window) {
        if (unit(DeadlockTag, window) >= DeadlockShare)
            continue;
        const qint64 at = window * WindowMs + DeadlockAfterMs + qint64(unit(DeadlockTag, window, 2) * 15000);
        if (at > t || at < from)
            continue;
        found << Deadlock{QDateTime::fromMSecsSinceEpoch(at), deadlockGraph(window, at)};
        if (!fromEventFile && found.size() == RingBufferDeadlocks)
            break;
    }
    return found;
}
