#pragma once

#include "views/gridmodel.h"
#include "views/sessions/blockingchains.h"

#include <QWidget>

class BandedGrid;
class BlockingModel;
class BlockingTreeView;
class QCheckBox;
class QLabel;
class SessionDetailPane;

// "SQL Blocking": one row per blocked session with what both sides are doing; the heads
// of the chains (blocking others, not blocked themselves) are marked. Under it the chains as
// a tree, and the session in focus in detail: the blocking or blocked one as the focused
// cell or tree row says.
class BlockingPage final : public QWidget {
    Q_OBJECT
public:
    explicit BlockingPage(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(BlockingPage)

    bool autoCollect() const;
    bool autoSave() const;
    void showRows(const GridRows& rows);
    void clearRows();
    const GridRows& rows() const;
    const BlockingChains& chains() const { return m_chains; }
    QString summaryText() const;
    BandedGrid* grid() const { return m_grid; }
    BlockingTreeView* tree() const { return m_tree; }
    SessionDetailPane* detailPane() const { return m_detail; }

Q_SIGNALS:
    void executeRequested();
    void saveGridRequested();
    // "Kill session …" on a row: the session id as the row holds it.
    void killRequested(const QVariant& sessionId);

private:
    void focusGridSession();

    GridModel* m_model;
    BlockingModel* m_marked;
    BandedGrid* m_grid;
    QCheckBox* m_autoCollect;
    QCheckBox* m_autoSave;
    QLabel* m_summary;
    BlockingTreeView* m_tree;
    SessionDetailPane* m_detail;
    BlockingChains m_chains;
};
