#pragma once

#include "views/gridmodel.h"

#include <QWidget>

class BandedGrid;
class PlanView;
class QCheckBox;
class QPlainTextEdit;
class QSpinBox;
class QTabWidget;
class QToolButton;
class SessionDetailPane;

// "Active Sessions": the requests running on the server, with or without their plans,
// and under the grid the focused request's batch, running statement and plan, and its
// session in detail.
class ActiveSessionsPage final : public QWidget {
    Q_OBJECT
public:
    explicit ActiveSessionsPage(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ActiveSessionsPage)

    bool includePlan() const;
    // Every how many sampling ticks the list is taken again by itself; 0 when it is not.
    int autoRefreshTicks() const;
    // The rows of the last run; withPlan tells which query gave them.
    void showRows(const GridRows& rows, bool withPlan);
    // After a failed run: the grid keeps nothing.
    void clearRows();
    const GridRows& rows() const;
    bool showsPlans() const { return m_withPlan; }

    // The focused row's texts, as the memos show them.
    QString batchText() const;
    QString statementText() const;
    QString planText() const;

    BandedGrid* grid() const { return m_grid; }
    PlanView* planView() const { return m_plan; }
    SessionDetailPane* detailPane() const { return m_detail; }

Q_SIGNALS:
    void executeRequested();
    void saveGridRequested();
    // "Kill session …" on a row: the session id as the row holds it.
    void killRequested(const QVariant& sessionId);
    // "Properties": save the focused row's plan.
    void savePlanRequested();

private:
    void showRow(int row);

    GridModel* m_model;
    BandedGrid* m_grid;
    QCheckBox* m_includePlan;
    QCheckBox* m_autoRefresh;
    QSpinBox* m_refreshTicks;
    QToolButton* m_properties;
    QTabWidget* m_memoTabs;
    QPlainTextEdit* m_batch;
    QPlainTextEdit* m_statement;
    QPlainTextEdit* m_planXml;
    PlanView* m_plan;
    SessionDetailPane* m_detail;
    bool m_withPlan = false;
};
