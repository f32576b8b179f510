#pragma once

#include <QSplitter>

// A side-by-side splitter whose right pane is a detail pane that starts closed at the
// right edge; a small arrow button on the handle opens and closes it, and the handle can
// be dragged as usual.
class DetailSplitter final : public QSplitter {
    Q_OBJECT
public:
    explicit DetailSplitter(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(DetailSplitter)

    // The two panes; the detail pane starts closed.
    void setPanes(QWidget* main, QWidget* detail);
    bool isDetailOpen() const;
    void setDetailOpen(bool open);
    void toggleDetail();

Q_SIGNALS:
    void detailOpenChanged(bool open);

protected:
    QSplitterHandle* createHandle() override;

private:
    int m_openWidth = 0; // the detail pane's width when last open
};
