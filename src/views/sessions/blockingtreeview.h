#pragma once

#include "views/gridmodel.h"
#include "views/sessions/blockingtree.h"

#include <QSet>
#include <QWidget>

class QStandardItemModel;
class QTreeView;

// The chains of the blocking list as a tree: each head with how many wait on it, the
// longest of those waits, its status, open transactions, login, host, program and last
// statement; below it the sessions it blocks. A branch the user closed stays closed when
// the list is taken again.
class BlockingTreeView final : public QWidget {
    Q_OBJECT
public:
    explicit BlockingTreeView(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(BlockingTreeView)

    void showRows(const GridRows& rows);
    void clear();

    QTreeView* view() const { return m_view; }
    QStandardItemModel* model() const { return m_model; }
    const BlockingTree& tree() const { return m_tree; }

private:
    void expandAsBefore();

    QTreeView* m_view;
    QStandardItemModel* m_model;
    BlockingTree m_tree;
    QSet<qint64> m_collapsed; // sessions whose branch the user closed
    bool m_rebuilding = false;
};
