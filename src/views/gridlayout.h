#pragma once

#include "views/bandedgrid.h"
#include "views/gridmodel.h"

#include <QList>
#include <QString>

// How a page's grid shows its query: columns in display order, grouped in bands, with
// captions and formats.
struct GridLayout {
    QList<GridColumn> columns;
    QList<BandedGrid::Band> bands;
};

// Puts the layout on a grid showing the model: columns, bands with the first one fixed,
// widths, sorting by header clicks.
void applyGridLayout(BandedGrid* grid, GridModel* model, const GridLayout& layout);

// The date-time format of the session and database grids.
inline const QString GridDateTimeFormat = QStringLiteral("yyyy-mm-dd hh:nn:ss");
