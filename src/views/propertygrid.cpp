#include "views/propertygrid.h"

#include "views/propertygridmodel.h"

#include <QHeaderView>

#include <algorithm>

PropertyGrid::PropertyGrid(QWidget* parent)
    : QTreeView(parent)
{
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setAlternatingRowColors(true);
    setUniformRowHeights(true);
    setIndentation(12);
    header()->setStretchLastSection(true);
    header()->hide();
}

void PropertyGrid::setGridModel(PropertyGridModel* model)
{
    m_model = model;
    setModel(model);
    connect(model, &QAbstractItemModel::modelReset, this, &PropertyGrid::applyInitialExpansion);
    applyInitialExpansion();
}

void PropertyGrid::setHeaderWidth(int pixels)
{
    setColumnWidth(0, pixels);
}

void PropertyGrid::applyInitialExpansion()
{
    if (!m_model)
        return;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int i = 0; i < m_model->rowCount(parent); ++i) {
            const QModelIndex idx = m_model->index(i, 0, parent);
            if (m_model->rowCount(idx) > 0) {
                setExpanded(idx, m_model->initiallyExpanded(idx));
                walk(idx);
            }
        }
    };
    walk({});
}

void PropertyGrid::updateGeometries()
{
    QTreeView::updateGeometries();
    // A hidden header gets no resize events, so it never stretches the value column itself.
    QHeaderView* h = header();
    const int last = h->count() - 1;
    if (!h->isHidden() || last < 1)
        return;
    int others = 0;
    for (int i = 0; i < last; ++i)
        others += h->sectionSize(i);
    const int wanted = std::max(h->minimumSectionSize(), viewport()->width() - others);
    if (h->sectionSize(last) != wanted)
        h->resizeSection(last, wanted);
}
