#include "mainpages.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

struct PageSpec {
    const char* name;
    const char* caption;
};

QWidget* makeHost(const QString& name, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return w;
}

QTabWidget* makeInner(const QString& name, QWidget* host, std::initializer_list<PageSpec> pages)
{
    auto* tabs = new QTabWidget(host);
    tabs->setObjectName(name);
    tabs->setDocumentMode(true);
    for (const PageSpec& p : pages)
        tabs->addTab(makeHost(QString::fromLatin1(p.name), tabs), QString::fromUtf8(p.caption));
    host->layout()->addWidget(tabs);
    return tabs;
}

} // namespace

MainPages::MainPages(QWidget* parent)
    : QTabWidget(parent)
{
    setObjectName(QStringLiteral("pgMain"));
    tbRealtime = makeHost(QStringLiteral("tbRealtime"), this);
    tbSession = makeHost(QStringLiteral("tbSession"), this);
    tbMDatabase = makeHost(QStringLiteral("tbMDatabase"), this);
    tbHistory = makeHost(QStringLiteral("tbHistory"), this);
    tbInMemory = makeHost(QStringLiteral("tbInMemory"), this);

    cxPageControl1 = makeInner(QStringLiteral("cxPageControl1"), tbRealtime,
                               {{"tbGlance", "At a Glance"},
                                {"tbIO", "I/O and Memory"},
                                {"tbDB", "Page and Lock"},
                                {"tbCache", "Cache Hit and others"},
                                {"tbtempdb", "tempdb and others"},
                                {"tbParam", "Parameterization"},
                                {"tbMirror", "Database Mirroring"},
                                {"tbAlways", "AlwaysOn"},
                                {"tbWaitGraph", "Wait (ms/sec)"},
                                {"tbWaitStats", "Wait Detail"}});
    pgSession = makeInner(QStringLiteral("pgSession"), tbSession,
                          {{"tbActiveSession", "Active Sessions"},
                           {"tbBlocking", "SQL Blocking"},
                           {"tbAllSession", "All Sessions"}});
    pgDB = makeInner(QStringLiteral("pgDB"), tbMDatabase,
                     {{"tbDBDetail", "Databases (2K5+)"},
                      {"tbTables", "Tables (2K5+)"},
                      {"tbIndexUsage", "Index usage (2K8+)"},
                      {"tbMissingIndex", "Missing index (2K5+)"},
                      {"tbFragmentation", "Fragmentation (2K5+)"},
                      {"tbIndexDetail", "Index internal (2K8+)"},
                      {"tbExpensive", "Top SPROC (2K5+)"},
                      {"tbStmt", "Top SQL statement (2K8+)"}});
    pgHistory = makeInner(QStringLiteral("pgHistory"), tbHistory,
                          {{"cxTabSheet11", "Daily"}, {"cxTabSheet12", "Summary"}});

    addTab(tbRealtime, QStringLiteral("Realtime Monitor"));
    addTab(tbSession, QStringLiteral("Session"));
    addTab(tbMDatabase, QStringLiteral("Database Usage"));
    addTab(tbHistory, QStringLiteral("Performance History"));
    addTab(tbInMemory, QStringLiteral("In-Memory Data"));
}

QWidget* MainPages::page(const QString& name) const
{
    return findChild<QWidget*>(name);
}

void MainPages::setPageContent(const QString& name, QWidget* content)
{
    QWidget* host = page(name);
    if (!host)
        return;
    QLayout* layout = host->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    layout->addWidget(content);
}

void MainPages::selectFirstSubPages()
{
    for (QTabWidget* tabs : {pgHistory, pgDB, pgSession, cxPageControl1})
        tabs->setCurrentIndex(0);
}
