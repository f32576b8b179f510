/*
 * Sets the model's columns before handing the model to the grid, so the grid gets a model already
 * bound to them; bands, sorting and widths follow, in column order.
 */
#include "views/gridlayout.h"

void applyGridLayout(BandedGrid* grid, GridModel* model, const GridLayout& layout)
{
    model->setColumns(layout.columns);
    grid->setModel(model);
    grid->setBands(layout.bands);
    grid->setFirstBandFixed(true);
    grid->setSortingEnabled(true);
    QList<int> widths;
    for (const GridColumn& c : layout.columns)
        widths.append(c.width);
    grid->setColumnWidths(widths);
}
