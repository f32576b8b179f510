#pragma once

#include "views/bandedgrid.h"
#include "views/database/analysispage.h"
#include "views/gridlayout.h"

#include <QList>
#include <QStringList>

// How an analysis page's grid shows its query: columns in display order grouped in
// bands (none for a plain table), the footer's summaries, and the columns drawn bold.
struct AnalysisGridLayout {
    GridLayout grid;
    QList<BandedGrid::Footer> footers;
    QStringList boldFields;
};

namespace DatabaseColumns {

const AnalysisGridLayout& layout(AnalysisPage page);

// The column of a field in the layout, -1 when it has none.
int columnOf(const AnalysisGridLayout& layout, const QString& field);

inline const QString Whole = QStringLiteral("###,##0");
inline const QString TwoDecimals = QStringLiteral("###,##0.00");

} // namespace DatabaseColumns
