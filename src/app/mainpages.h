#pragma once

#include <QTabWidget>

// The main page area: five pages, four of them with their own inner pages. Each
// page is an empty host that the feature that owns it fills.
class MainPages final : public QTabWidget {
    Q_OBJECT
public:
    explicit MainPages(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(MainPages)

    QTabWidget* realtimePages; // "Realtime Monitor": eight chart pages and two wait pages
    QTabWidget* sessionPages;  // "Active Sessions", "SQL Blocking", "All Sessions"
    QTabWidget* databasePages; // the eight database analysis pages
    QTabWidget* historyTabs;   // "Daily", "Summary"
    QWidget* realtimePage;
    QWidget* sessionPage;
    QWidget* databasePage;
    QWidget* historyPage;
    QWidget* inMemoryPage;

    // The pages whose content the program's features supply.
    enum class Host { DailyHistory, SummaryHistory, WaitDetail, InMemory };
    QWidget* page(Host host) const;
    void setPageContent(Host host, QWidget* content);

    // A page of any level by its object name, such as "tbGlance" or "tbWaitStats".
    QWidget* page(const QString& name) const;
    // Puts content into a page, replacing what it held.
    void setPageContent(const QString& name, QWidget* content);

    // Selects the first inner page of the history, database, session and realtime pages.
    void selectFirstSubPages();
    // The inner pages of the page in front; nullptr when it has none ("In-Memory Data").
    QTabWidget* frontSubPages() const;
};
