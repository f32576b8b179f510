#pragma once

#include <QDate>
#include <QObject>
#include <QPointer>

class DailyHistoryPage;
class HistoryStore;
class InstanceListModel;
class SummaryHistoryPage;

// The two pages of "Performance History" and what ties them together: one instance list
// over SQLInstanceTbl, and leaving the Daily instance box copies its name to Summary.
// The pages are created without a parent, for the main window to place; those never
// placed are deleted with this object.
class HistoryPages final : public QObject {
    Q_OBJECT
public:
    explicit HistoryPages(HistoryStore* store, QObject* parent = nullptr);
    ~HistoryPages() override;
    Q_DISABLE_COPY_MOVE(HistoryPages)

    DailyHistoryPage* daily() const { return m_daily; }
    SummaryHistoryPage* summary() const { return m_summary; }
    InstanceListModel* instances() const { return m_instances; }

public Q_SLOTS:
    // Start-up: both pages from today to tomorrow.
    void resetDates(const QDate& today = QDate::currentDate());

Q_SIGNALS:
    // A query failed; for the application's error handler.
    void errorOccurred(const QString& message);

private:
    InstanceListModel* m_instances;
    QPointer<DailyHistoryPage> m_daily;
    QPointer<SummaryHistoryPage> m_summary;
};
