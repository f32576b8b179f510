#pragma once

#include <QWidget>

class HistoryQueryWorker;
class HistoryResultPane;
class HistoryStore;
class InstanceBox;
class QAbstractItemModel;
class QDateEdit;
class QToolButton;
struct HistoryResult;

// "Daily": every stored sample of one instance in a date range, in a grid of all 71
// columns and a chart of one of them. The query runs on a worker thread.
class DailyHistoryPage final : public QWidget {
    Q_OBJECT
public:
    DailyHistoryPage(HistoryStore* store, QAbstractItemModel* instances, QWidget* parent = nullptr);
    ~DailyHistoryPage() override;
    Q_DISABLE_COPY_MOVE(DailyHistoryPage)

    // From today to tomorrow: the whole of today.
    void resetDates(const QDate& today);

    InstanceBox* instanceBox() const { return m_instance; }
    QDateEdit* fromDate() const { return m_from; }
    QDateEdit* untilDate() const { return m_until; }
    HistoryResultPane* result() const { return m_pane; }
    bool isQueryRunning() const;
    // The instance of the grid's current row (the first row when none is current): the
    // name saved files carry.
    QString currentInstance() const;

public Q_SLOTS:
    // "Execute Query": nothing happens without an instance name, with the history closed,
    // or while the previous query still runs.
    void runQuery();

Q_SIGNALS:
    // "Save grid view" and "Save chart", emitted only when the result has rows.
    void saveGridRequested();
    void saveChartRequested();
    void queryFinished();
    void errorOccurred(const QString& message);

private:
    void showResult(const HistoryResult& result);

    HistoryStore* m_store;
    HistoryQueryWorker* m_worker;
    InstanceBox* m_instance;
    QDateEdit* m_from;
    QDateEdit* m_until;
    QToolButton* m_execute;
    HistoryResultPane* m_pane;
    // The result is in the grid; its chart is still being drawn.
    bool m_awaitingChart = false;
};
