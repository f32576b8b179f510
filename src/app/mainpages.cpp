/*
 * Builds a two-level tab area: the top tabs hold one host widget per main page from
 * PageIds::children(std::nullopt), and each main page that has children also gets a document-mode
 * inner tab widget whose tabs are further hosts. Every host, at either level, is kept in m_hosts
 * by its PageId, and every inner tab widget in m_subPages by its main page. page, subPages,
 * showPage, currentSubPage and frontSubPages all answer from these two hashes. Hosts start empty,
 * with a zero-margin vertical layout that setPageContent later fills.
 */
#include "app/mainpages.h"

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
        // Only the horizontal space beside a tab's caption changes; every other metric comes from
        // the base style.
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

// The object name comes from PageIds, so PageIds::fromObjectName maps a host's name back to its
// page; zero margins and spacing let the content fill the host.
QWidget* makeHost(PageId page, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(PageIds::objectName(page));
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return w;
}

QTabWidget* makeInner(const QString& name, QWidget* host)
{
    auto* tabs = new QTabWidget(host);
    tabs->setObjectName(name);
    tabs->setDocumentMode(true);
    // QWidget::setStyle does not take ownership of the style, so parenting it to the tab bar makes
    // it go when the bar is deleted.
    auto* style = new CompactTabStyle;
    style->setParent(tabs->tabBar());
    tabs->tabBar()->setStyle(style);
    tabs->tabBar()->setElideMode(Qt::ElideNone);
    focusableTabs(tabs);
    // host must come from makeHost: its layout is the QVBoxLayout made there.
    host->layout()->addWidget(tabs);
    return tabs;
}

// The object names of the inner page controls.
QString innerName(PageId mainPage)
{
    switch (mainPage) {
    case PageId::Realtime:
        return QStringLiteral("cxPageControl1");
    case PageId::Sessions:
        return QStringLiteral("pgSession");
    case PageId::DatabaseUsage:
        return QStringLiteral("pgDB");
    case PageId::History:
        return QStringLiteral("pgHistory");
    // A main page not listed here gets an empty object name for its inner tabs.
    default:
        return {};
    }
}

} // namespace

MainPages::MainPages(QWidget* parent)
    : QTabWidget(parent)
{
    setObjectName(QStringLiteral("pgMain"));
    // The order PageIds gives the main pages is the order of the top tabs.
    for (PageId mainPage : PageIds::children(std::nullopt)) {
        QWidget* host = makeHost(mainPage, this);
        m_hosts.insert(mainPage, host);
        const QList<PageId> inner = PageIds::children(mainPage);
        if (!inner.isEmpty()) {
            QTabWidget* tabs = makeInner(innerName(mainPage), host);
            m_subPages.insert(mainPage, tabs);
            for (PageId page : inner) {
                QWidget* innerHost = makeHost(page, tabs);
                m_hosts.insert(page, innerHost);
                tabs->addTab(innerHost, PageIds::caption(page));
            }
        }
        addTab(host, PageIds::caption(mainPage));
    }
    focusableTabs(this);
}

QTabWidget* MainPages::frontSubPages() const
{
    // Only main pages with inner pages are in m_subPages, so when the front page has none the scan
    // finds no match and returns nullptr.
    for (auto it = m_subPages.cbegin(); it != m_subPages.cend(); ++it)
        if (m_hosts.value(it.key()) == currentWidget())
            return it.value();
    return nullptr;
}

QWidget* MainPages::page(PageId page) const
{
    return m_hosts.value(page);
}

QTabWidget* MainPages::subPages(PageId mainPage) const
{
    return m_subPages.value(mainPage);
}

void MainPages::setPageContent(PageId page, QWidget* content)
{
    // page must be one the constructor built; for any other id, QHash::value gives nullptr.
    QWidget* host = this->page(page);
    QLayout* layout = host->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    layout->addWidget(content);
}

void MainPages::showPage(PageId page)
{
    // An inner page is first made current in its holder's inner tabs, then the holder becomes the
    // current main page; a main page has no parent and only takes the last step.
    if (const std::optional<PageId> holder = PageIds::parent(page)) {
        subPages(*holder)->setCurrentWidget(this->page(page));
        page = *holder;
    }
    setCurrentWidget(this->page(page));
}

std::optional<PageId> MainPages::currentSubPage(PageId mainPage) const
{
    const QTabWidget* tabs = subPages(mainPage);
    const QWidget* front = tabs ? tabs->currentWidget() : nullptr;
    // Reverse lookup by scanning every host; the result is std::nullopt when the main page has no
    // inner tabs or none is current.
    for (auto it = m_hosts.cbegin(); front && it != m_hosts.cend(); ++it)
        if (it.value() == front)
            return it.key();
    return std::nullopt;
}

void MainPages::selectFirstSubPages()
{
    for (QTabWidget* tabs : std::as_const(m_subPages))
        tabs->setCurrentIndex(0);
}
