#pragma once

#include <QWidget>

class BandedGrid;
class GridModel;
class PlanView;
class QPlainTextEdit;
class QSpinBox;
class QTabWidget;
class QToolButton;

// "Top SQL statement (2K8+)": the statements that cost the server most since the
// previous run, and under them the focused statement's text and plan.
class TopStatementsPage final : public QWidget {
    Q_OBJECT
public:
    TopStatementsPage(BandedGrid* grid, GridModel* model, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(TopStatementsPage)

    int statementCount() const;
    // The focused row's texts, as the memos show them.
    QString statementText() const;
    QString planText() const;

    QSpinBox* countBox() const { return m_count; }
    QTabWidget* memoTabs() const { return m_tabs; }
    PlanView* planView() const { return m_plan; }

Q_SIGNALS:
    // "Properties": save the focused statement's plan.
    void savePlanRequested();

private:
    void showRow(int row);

    GridModel* m_model;
    QSpinBox* m_count;
    QToolButton* m_properties;
    QTabWidget* m_tabs;
    QPlainTextEdit* m_statement;
    QPlainTextEdit* m_planXml;
    PlanView* m_plan;
};
