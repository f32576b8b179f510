#pragma once

#include <QTabWidget>

// The main page area: five pages, four of them with their own inner pages. Each
// page is an empty host that the feature that owns it fills.
class MainPages final : public QTabWidget {
    Q_OBJECT
public:
    explicit MainPages(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(MainPages)

    QTabWidget* cxPageControl1; // "Realtime Monitor": eight chart pages and two wait pages
    QTabWidget* pgSession;      // "Active Sessions", "SQL Blocking", "All Sessions"
    QTabWidget* pgDB;           // the eight database analysis pages
    QTabWidget* pgHistory;      // "Daily", "Summary"
    QWidget* tbRealtime;
    QWidget* tbSession;
    QWidget* tbMDatabase;
    QWidget* tbHistory;
    QWidget* tbInMemory;

    // A page of any level by its object name, such as "tbGlance" or "tbDaily".
    QWidget* page(const QString& name) const;
    // Puts content into a page, replacing what it held.
    void setPageContent(const QString& name, QWidget* content);

    // Selects the first inner page of the history, database, session and realtime pages.
    void selectFirstSubPages();
};
