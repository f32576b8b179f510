#pragma once

#include "settings/pageid.h"

#include <QHash>
#include <QTabWidget>

#include <optional>

// The main page area: five pages, four of them with their own inner pages. Each
// page is an empty host that the feature that owns it fills.
class MainPages final : public QTabWidget {
    Q_OBJECT
public:
    explicit MainPages(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(MainPages)

    // The host of a page of any level.
    QWidget* page(PageId page) const;
    // The inner pages of a main page; nullptr for "In-Memory Data", which has none.
    QTabWidget* subPages(PageId mainPage) const;
    // Puts content into a page, replacing what it held.
    void setPageContent(PageId page, QWidget* content);
    // Brings a page of any level to the front, with the pages that hold it.
    void showPage(PageId page);
    // The inner page in front of a main page's inner pages.
    std::optional<PageId> currentSubPage(PageId mainPage) const;

    // Selects the first inner page of the history, database, session and realtime pages.
    void selectFirstSubPages();
    // The inner pages of the page in front; nullptr when it has none ("In-Memory Data").
    QTabWidget* frontSubPages() const;

private:
    QHash<PageId, QWidget*> m_hosts;
    QHash<PageId, QTabWidget*> m_subPages;
};
