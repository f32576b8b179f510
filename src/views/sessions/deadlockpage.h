#pragma once

#include "sql/deadlockgraph.h"
#include "views/gridmodel.h"

#include <QList>
#include <QWidget>

class BandedGrid;
class QLabel;
class QPlainTextEdit;
class QToolButton;
class QTreeWidget;

// "Deadlocks": the deadlocks the server's system_health session kept, newest first (time,
// victim, sessions, resources); under the list the selected one's processes and resources
// as a tree, and its graph as the server wrote it, which "Save deadlock graph" writes to
// an .xdl file.
class DeadlockPage final : public QWidget {
    Q_OBJECT
public:
    explicit DeadlockPage(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(DeadlockPage)

    void showDeadlocks(const QList<DeadlockGraph>& deadlocks);
    // No list, and why (an empty text: just none).
    void showMessage(const QString& text);
    const QList<DeadlockGraph>& deadlocks() const { return m_deadlocks; }
    // The selected deadlock; nullptr without one.
    const DeadlockGraph* current() const;
    QString message() const;
    // While the history is read: "Cancel" offered, "Execute Query" not.
    void setReading(bool reading);

    BandedGrid* grid() const { return m_grid; }
    QTreeWidget* tree() const { return m_tree; }

Q_SIGNALS:
    void executeRequested();
    void saveGraphRequested();
    void cancelRequested();

private:
    void showGraph(int row);

    GridModel* m_model;
    BandedGrid* m_grid;
    QToolButton* m_execute;
    QToolButton* m_cancel;
    QToolButton* m_save;
    QLabel* m_message;
    QTreeWidget* m_tree;
    QPlainTextEdit* m_xml;
    QList<DeadlockGraph> m_deadlocks;
};
