#include "app/mainpages.h"

#include <QLabel>
#include <QProxyStyle>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// Sub-page tabs with less air beside their captions, so that the ten realtime pages fit
// side by side in a window of the default size.
class CompactTabStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_TabBarTabHSpace)
            return 12;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// The page tabs take the focus, so that the arrow keys move between pages.
void focusableTabs(QTabWidget* tabs)
{
    tabs->tabBar()->setFocusPolicy(Qt::StrongFocus);
}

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
    auto* style = new CompactTabStyle;
    style->setParent(tabs->tabBar());
    tabs->tabBar()->setStyle(style);
    tabs->tabBar()->setElideMode(Qt::ElideNone);
    focusableTabs(tabs);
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
    realtimePage = makeHost(QStringLiteral("tbRealtime"), this);
    sessionPage = makeHost(QStringLiteral("tbSession"), this);
    databasePage = makeHost(QStringLiteral("tbMDatabase"), this);
    historyPage = makeHost(QStringLiteral("tbHistory"), this);
    inMemoryPage = makeHost(QStringLiteral("tbInMemory"), this);

    realtimePages = makeInner(QStringLiteral("cxPageControl1"), realtimePage,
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
    sessionPages = makeInner(QStringLiteral("pgSession"), sessionPage,
                             {{"tbActiveSession", "Active Sessions"},
                              {"tbBlocking", "SQL Blocking"},
                              {"tbAllSession", "All Sessions"}});
    databasePages = makeInner(QStringLiteral("pgDB"), databasePage,
                              {{"tbDBDetail", "Databases (2K5+)"},
                               {"tbTables", "Tables (2K5+)"},
                               {"tbIndexUsage", "Index usage (2K8+)"},
                               {"tbMissingIndex", "Missing index (2K5+)"},
                               {"tbFragmentation", "Fragmentation (2K5+)"},
                               {"tbIndexDetail", "Index internal (2K8+)"},
                               {"tbExpensive", "Top SPROC (2K5+)"},
                               {"tbStmt", "Top SQL statement (2K8+)"}});
    historyTabs = makeInner(QStringLiteral("pgHistory"), historyPage,
                            {{"cxTabSheet11", "Daily"}, {"cxTabSheet12", "Summary"}});

    addTab(realtimePage, QStringLiteral("Realtime Monitor"));
    addTab(sessionPage, QStringLiteral("Session"));
    addTab(databasePage, QStringLiteral("Database Usage"));
    addTab(historyPage, QStringLiteral("Performance History"));
    addTab(inMemoryPage, QStringLiteral("In-Memory Data"));
    focusableTabs(this);
}

QTabWidget* MainPages::frontSubPages() const
{
    QWidget* front = currentWidget();
    if (front == realtimePage)
        return realtimePages;
    if (front == sessionPage)
        return sessionPages;
    if (front == databasePage)
        return databasePages;
    if (front == historyPage)
        return historyTabs;
    return nullptr;
}

namespace {
QString hostName(MainPages::Host host)
{
    switch (host) {
    case MainPages::Host::DailyHistory:
        return QStringLiteral("cxTabSheet11");
    case MainPages::Host::SummaryHistory:
        return QStringLiteral("cxTabSheet12");
    case MainPages::Host::WaitDetail:
        return QStringLiteral("tbWaitStats");
    case MainPages::Host::InMemory:
        return QStringLiteral("tbInMemory");
    }
    return {};
}
} // namespace

QWidget* MainPages::page(Host host) const
{
    return page(hostName(host));
}

void MainPages::setPageContent(Host host, QWidget* content)
{
    setPageContent(hostName(host), content);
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
    for (QTabWidget* tabs : {historyTabs, databasePages, sessionPages, realtimePages})
        tabs->setCurrentIndex(0);
}
