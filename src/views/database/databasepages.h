#pragma once

#include "views/database/analysispage.h"
#include "views/gridmodel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <array>

class BandedGrid;
class DatabaseToolbar;
class GridPresentation;
class IndexScriptPage;
class IndexUsagePage;
class TopProceduresPage;
class TopStatementsPage;

// The pages of "Database Usage": the toolbar above them and the eight analysis pages,
// each a grid over its query's last rows (empty until its first run). The toolbar and
// the pages are created without a parent, for the main window to place; those never
// placed are deleted with this object.
class DatabasePages final : public QObject {
    Q_OBJECT
public:
    explicit DatabasePages(QObject* parent = nullptr);
    ~DatabasePages() override;
    Q_DISABLE_COPY_MOVE(DatabasePages)

    DatabaseToolbar* toolbar() const;
    // What goes into the page's tab.
    QWidget* content(AnalysisPage page) const;
    BandedGrid* grid(AnalysisPage page) const;
    GridModel* model(AnalysisPage page) const;

    IndexUsagePage* indexUsage() const { return m_indexUsage; }
    IndexScriptPage* missingIndex() const { return m_missingIndex; }
    IndexScriptPage* fragmentation() const { return m_fragmentation; }
    TopProceduresPage* topProcedures() const { return m_topProcedures; }
    TopStatementsPage* topStatements() const { return m_topStatements; }

    // A run's rows; the index pages add the statistics date and time. The first row
    // gets the focus.
    void showRows(AnalysisPage page, GridRows rows);
    // Before a run, and after a failed one.
    void clearRows(AnalysisPage page);
    const GridRows& rows(AnalysisPage page) const;

Q_SIGNALS:
    // For the status bar.
    void statusMessage(const QString& text);

private:
    struct Page {
        GridModel* model = nullptr;
        GridPresentation* presentation = nullptr;
        BandedGrid* grid = nullptr;
        QPointer<QWidget> content;
    };
    const Page& pageOf(AnalysisPage page) const { return m_pages[size_t(page)]; }

    std::array<Page, 8> m_pages;
    QPointer<DatabaseToolbar> m_toolbar;
    IndexUsagePage* m_indexUsage = nullptr;
    IndexScriptPage* m_missingIndex = nullptr;
    IndexScriptPage* m_fragmentation = nullptr;
    TopProceduresPage* m_topProcedures = nullptr;
    TopStatementsPage* m_topStatements = nullptr;
};
