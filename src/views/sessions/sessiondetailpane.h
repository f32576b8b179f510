#pragma once

#include "sql/sessiondetail.h"

#include <QVariant>
#include <QWidget>

class BandedGrid;
class GridModel;
class PropertyGrid;
class PropertyGridModel;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QTimer;
class QToolButton;

// The focused session in detail, under a session page's grid: who it is and what it does,
// its open transactions and tempdb pages in a property grid; its input buffer, whole
// statement and batch in memos; its locks in a grid. "Copy" puts all of it on the
// clipboard as text. The pane asks for a session's detail (sessionRequested) when the page
// focuses another session and the pane is in sight, a moment after the focus settles, and
// when "Refresh" is clicked.
class SessionDetailPane final : public QWidget {
    Q_OBJECT
public:
    explicit SessionDetailPane(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(SessionDetailPane)

    // The session of the page's focused row (an invalid value: none).
    void setSession(const QVariant& sessionId);
    QVariant session() const { return m_session; }

    void showDetail(const SessionDetail::Detail& detail);
    // No detail: the session has ended, or the query failed; the text says which.
    void showMessage(const QString& text);

    // What "Copy" puts on the clipboard; empty without a detail.
    QString copyText() const;
    bool hasDetail() const { return m_detail.has_value(); }
    QString headline() const;

Q_SIGNALS:
    void sessionRequested(const QVariant& sessionId);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void requestIfDue();
    void copyToClipboard();

    QLabel* m_headline;
    QToolButton* m_refresh;
    QToolButton* m_copy;
    PropertyGridModel* m_facts;
    PropertyGrid* m_factGrid;
    QTabWidget* m_tabs;
    QPlainTextEdit* m_inputBuffer;
    QPlainTextEdit* m_statement;
    QPlainTextEdit* m_batch;
    GridModel* m_lockModel;
    BandedGrid* m_locks;
    QTimer* m_settle;
    QVariant m_session;
    QVariant m_shown; // the session whose detail was asked for last
    std::optional<SessionDetail::Detail> m_detail;
};
