#pragma once

#include <QWidget>

class QLabel;
class QTreeWidget;

// The plan summary beside the plan's XML: the operators as an indented tree with their
// share of the estimated cost, the estimated rows and their warnings, the costliest one
// highlighted, and the plan's own warnings (missing indexes) above.
class PlanView final : public QWidget {
    Q_OBJECT
public:
    explicit PlanView(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(PlanView)

    // Shows the plan of this showplan XML; an empty text clears the view.
    void showPlan(const QString& xml);
    // What the view says when there is no plan to show.
    void setEmptyText(const QString& text);

    QTreeWidget* tree() const { return m_tree; }
    QString noteText() const;

private:
    QLabel* m_note;
    QString m_emptyText;
    QTreeWidget* m_tree;
};
