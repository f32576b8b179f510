#pragma once

#include <QWidget>

class HistoryResultPane;
class HistoryQueryWorker;
class HistoryStore;
class InstanceBox;
class QAbstractItemModel;
class QComboBox;
class QDateEdit;

// "Summary": averages of 20 columns over a date range, grouped by one component of the
// sample time (the hour of the day, the 5-minute slot of the hour, ...).
class SummaryHistoryPage final : public QWidget {
    Q_OBJECT
public:
    SummaryHistoryPage(HistoryStore* store, QAbstractItemModel* instances, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(SummaryHistoryPage)

    void resetDates(const QDate& today);

    InstanceBox* instanceBox() const { return m_instance; }
    QDateEdit* fromDate() const { return m_from; }
    QDateEdit* untilDate() const { return m_until; }
    QComboBox* grouping() const { return m_average; }
    HistoryResultPane* result() const { return m_pane; }

public Q_SLOTS:
    // "Execute Query": the query runs on a worker; an SQLite error leaves the result
    // empty and is reported through errorOccurred. Nothing happens while one runs.
    void runQuery();

public:
    bool isQueryRunning() const;

Q_SIGNALS:
    void saveGridRequested();
    void saveChartRequested();
    void errorOccurred(const QString& message);
    // A query's rows are shown, or its error reported.
    void queryFinished();

private:
    HistoryStore* m_store;
    InstanceBox* m_instance;
    QDateEdit* m_from;
    QDateEdit* m_until;
    QComboBox* m_average;
    HistoryResultPane* m_pane;
    HistoryQueryWorker* m_worker;
    // The result is in the grid; its chart is still being drawn.
    bool m_awaitingChart = false;
};
