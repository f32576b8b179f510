#pragma once

#include "settings/pageid.h"

#include <QColor>
#include <QList>
#include <QString>

// The live chart pages of the "Realtime Monitor" page control: which chart plots which
// field, in which column, and which splitters divide the columns. The refresh, the page
// widgets and the tests all read this one table.
namespace ChartCatalog {

// The in-memory table a page is drawn from.
enum class Source { Samples, Waits };

struct Chart {
    QString name;  // object name, e.g. "DBChart101"
    QString title; // shown bold at the top left
    QString field; // the plotted column; x is always collection_time
};

struct Page {
    PageId id;
    Source source = Source::Samples;
    QList<QList<Chart>> columns; // left to right, each top to bottom
    // The splitter between the first column and the rest, with its default position in
    // pixels from the left edge; empty on one-column pages.
    QString splitter;
    int splitterPosition = 0;
    // The splitter between the second and the third column (wait graph only).
    QString innerSplitter;
    int innerSplitterPosition = 0;
    QColor colour; // the page's area colour
};

// The nine chart pages in tab order ("Wait Detail" has no time-series charts).
const QList<Page>& pages();
// nullptr when the page has no time-series charts.
const Page* page(PageId id);
// Every chart of a page in ascending chart number: the order a refresh draws them in.
QList<Chart> chartsInRefreshOrder(const Page& page);

} // namespace ChartCatalog
