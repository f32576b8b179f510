#pragma once

#include "core/jobrunner.h"
#include "settings/pageid.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ChartPage;
class MemTable;
class QTabWidget;

// RefreshGraph: redraws the charts of the page selected in the realtime page control from
// the in-memory table they are bound to (samples, or waitSamples for the wait graph),
// then switches the sample table's display updates off.
//
// The table is copied on the GUI thread, where sampling changes it, so a refresh never
// sees a half-done trim or append. Reducing the copy to about two points per pixel column
// is the part worth moving off the GUI thread: startRefreshGraph() does it on
// its worker thread and hands the points back to the charts on the GUI thread through a queued
// signal. At most one such refresh runs at a time.
class ChartRefresher final : public QObject {
    Q_OBJECT
public:
    ChartRefresher(MemTable* samples, MemTable* waits, QObject* parent = nullptr);
    ~ChartRefresher() override;
    Q_DISABLE_COPY_MOVE(ChartRefresher)

    // A page whose charts are refreshed while it is the selected one.
    void addPage(ChartPage* page);
    ChartPage* page(PageId id) const;
    // Where the selected page comes from.
    void setSelectedPage(std::function<std::optional<PageId>()> selectedPage);
    // The selected page is the chart page shown by the page control's current widget; a
    // chart page is drawn as soon as it is selected.
    void setPageControl(QTabWidget* pageControl);
    // Draws the selected page now when it has charts; nothing for other pages.
    void refreshSelectedPage();

    // Whether a worker refresh has been started and its points not yet drawn.
    bool isRunning() const { return m_worker.isRunning(); }
    // The worker refresh; false, and nothing done, while one is still running.
    bool startRefreshGraph();
    // The whole refresh now, on the GUI thread.
    void refreshGraph();

    struct Job;

Q_SIGNALS:
    // After the charts of a page have their new points (on the GUI thread).
    void refreshed(PageId page);
    // A worker refresh ended without drawing (an error on the worker).
    void refreshFailed(PageId page);

private:
    std::shared_ptr<Job> prepare();
    void deliver(const std::shared_ptr<Job>& job);
    void finish(const std::shared_ptr<Job>& job);

    MemTable* m_samples;
    MemTable* m_waits;
    QHash<PageId, QPointer<ChartPage>> m_pages;
    std::function<std::optional<PageId>()> m_selectedPage;
    JobRunner m_worker;
    quint64 m_generation = 0;
    quint64 m_drawnGeneration = 0;
};
