#pragma once

#include <QTreeView>

class PropertyGridModel;

// The one property grid of every page: a read-only two-column tree of captions and
// values whose categories open as their rows say.
class PropertyGrid final : public QTreeView {
    Q_OBJECT
public:
    explicit PropertyGrid(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(PropertyGrid)

    void setGridModel(PropertyGridModel* model);
    PropertyGridModel* gridModel() const { return m_model; }
    void setHeaderWidth(int pixels);
    // Opens and closes every category and row as its definition says.
    void applyInitialExpansion();

protected:
    void updateGeometries() override;

private:
    PropertyGridModel* m_model = nullptr;
};
