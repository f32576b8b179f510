#pragma once

#include <QTreeView>

class PropertyGridModel;

// The one property grid of every page: a read-only two-column tree of captions and
// values, categories and nested rows opening as their rows say, category captions across
// the whole width. Nothing is ever cut: values get the width they need, captions take
// what is left and wrap onto a second line when they must, and every cell's tooltip holds
// its whole text. The user widens or narrows the caption column by dragging the line
// between the columns (a double-click on it fits the captions again).
class PropertyGrid final : public QTreeView {
    Q_OBJECT
public:
    explicit PropertyGrid(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(PropertyGrid)

    void setGridModel(PropertyGridModel* model);
    PropertyGridModel* gridModel() const { return m_model; }

    // The caption column's width when there is room for it and the values; wider when the
    // captions need it and the values keep their room, narrower (captions wrapping) when
    // the grid is too narrow for both.
    void setHeaderWidth(int pixels);
    int headerWidth() const { return m_headerWidth; }
    // The value column's least width; a grid too narrow for it scrolls sideways. 0: the
    // width of the widest value shown.
    void setValueWidth(int pixels);
    int valueWidth() const { return m_valueWidth; }

    // The caption column as the user dragged it, or -1 while the grid fits it itself.
    int userHeaderWidth() const { return m_userHeaderWidth; }
    void setUserHeaderWidth(int pixels);

    // Opens and closes every category and row as its definition says.
    void applyInitialExpansion();

    // The widest caption, with its indentation, and the widest value now shown (pixels).
    int captionsWidth() const;
    int valuesWidth() const;
    // The pixels a caption has for its text, after the tree's indentation.
    int captionTextWidth(const QModelIndex& index) const;

protected:
    void changeEvent(QEvent* event) override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void fitColumns();
    // New values in some rows: only those are measured, every sample.
    void valuesChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void forgetMeasures();
    int valueTextWidth(const QModelIndex& row) const;
    void spanCategories();
    bool nearDivider(int x) const;
    int depthOf(const QModelIndex& index) const;

    PropertyGridModel* m_model = nullptr;
    int m_headerWidth = 150;
    int m_valueWidth = 0;
    int m_userHeaderWidth = -1;
    int m_dragOffset = -1; // while dragging: the pointer's distance from the divider
    bool m_fitting = false;
    // What the captions and the values shown so far need; -1 until measured again.
    int m_captionsNeeded = -1;
    int m_valuesNeeded = -1;
};
