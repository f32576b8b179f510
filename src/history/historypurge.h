#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>

// Removes raw samples older than the user's retention from SQLPerfTbl, a batch at a
// time, each batch one short transaction on the writer's connection. The rollups keep
// every sample's sums, so the summaries still cover the removed days; nothing is removed
// while an older file's rollups are still being built. A pass runs once a day: it goes on
// batch after batch until no sample before the cut-off is left.
class HistoryPurge final {
public:
    // 0 keeps every sample (the default).
    void setKeepDays(int days);
    int keepDays() const { return m_keepDays; }

    // Samples before this stored time are removed: midnight, keepDays before today.
    static QString cutoff(const QDate& today, int keepDays);

    // A pass is due on a day without one, and while one is unfinished.
    bool isDue(const QDate& today) const;

    struct Step {
        qint64 deleted = 0;    // by this step
        bool passDone = false; // the pass has ended: nothing older is left
        qint64 passTotal = 0;  // removed by the whole pass, when it has ended
        QString cutoff;
    };
    // One batch, sized to take about StepMs. Throws TolvaneError with SQLite's message.
    Step step(const QSqlDatabase& db, const QDate& today);

    // A pass that a store did in one go (PostgreSQL drops whole months): recorded as today's.
    Step finishPass(const QDate& today, qint64 removed)
    {
        m_passDay = today;
        m_passTotal = 0;
        return Step{removed, true, removed, cutoff(today, m_keepDays)};
    }

    // After a failure: no further pass today.
    void skipDay(const QDate& today)
    {
        m_passDay = today;
        m_passTotal = 0;
    }

    static constexpr int StepMs = 50;

private:
    int m_keepDays = 0;
    QDate m_passDay;      // the day of the last finished pass
    qint64 m_rows = 2000; // the next batch's size
    qint64 m_passTotal = 0;
};
