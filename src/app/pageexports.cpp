/*
 * Wires the save requests of the in-memory page and the daily and summary history pages to the
 * exporter. Each handler runs inside runGuarded and builds an ExportState naming the instance and
 * whether there are rows. It then hands the exporter either a table or a picture under the
 * matching action id. Charts are drawn again off screen before they are grabbed, so the picture
 * does not depend on how the on-screen chart looks.
 */
#include "app/pageexports.h"

#include "app/datamodule.h"
#include "export/exportactions.h"
#include "export/exporter.h"
#include "export/tablefromstore.h"
#include "sampling/memtable.h"
#include "sampling/sampleschema.h"
#include "settings/logerror.h"
#include "views/history/dailyhistorypage.h"
#include "views/history/historypages.h"
#include "views/history/historyresultpane.h"
#include "views/history/instancebox.h"
#include "views/history/summaryhistorypage.h"
#include "views/inmemorydatapage.h"
#include "views/timeserieschart.h"

#include <QPointer>

namespace {

using ExportActions::Id;

// Only the instance name and hasRows are set; every other field keeps its default.
ExportState withRows(const QString& instance, bool hasRows)
{
    ExportState state;
    state.instanceName = instance;
    state.hasRows = hasRows;
    return state;
}

void saveResult(Exporter* exporter, Id id, const QString& instance, const HistoryResultPane* pane)
{
    runGuarded([&] {
        // The result is copied here and captured by value in the cell function, so the exporter
        // reads this copy and not the pane.
        const HistoryResult result = pane->result();
        exporter->exportTable(
            ExportActions::action(id), withRows(instance, pane->hasRows()),
            ExportTable::fromCells(result.columns, result.rowCount(),
                                   [result](int row, int field) { return result.value(row, field); }));
    });
}

// The chart as the page shows it, drawn again in the light look for the picture: a
// picture is on a white background, whatever the screen's chart is on.
QImage chartPicture(const TimeSeriesChart* shown)
{
    // The off-screen chart takes the shown chart's size, title, points and range, so grab()
    // renders the same view; WA_DontShowOnScreen lets it paint without ever appearing.
    TimeSeriesChart paper;
    paper.setAttribute(Qt::WA_DontShowOnScreen);
    paper.resize(shown->size());
    paper.setChartTitle(shown->chartTitle());
    paper.setPoints(shown->points(), shown->rangeStart(), shown->rangeEnd());
    return paper.grab().toImage();
}

void saveChart(Exporter* exporter, Id id, const QString& instance, HistoryResultPane* pane)
{
    runGuarded([&] {
        exporter->exportPicture(ExportActions::action(id), withRows(instance, pane->hasRows()),
                                chartPicture(pane->chart()));
    });
}

} // namespace

void wirePageExports(Exporter* exporter, DataModule* dm, InMemoryDataPage* inMemory, HistoryPages* history)
{
    QObject::connect(inMemory, &InMemoryDataPage::exportRequested, exporter, [exporter, dm] {
        runGuarded([&] {
            const MemTable* samples = dm->samples();
            const int rows = samples->rowCount();
            // The instance is read from the last sample row; with no rows the name is empty and
            // hasRows is false.
            const QString instance =
                rows > 0 ? samples->value(rows - 1, SampleSchema::SQLInstance).toString() : QString();
            exporter->exportTable(ExportActions::action(Id::InMemoryData), withRows(instance, rows > 0),
                                  tableFromStore(samples->store()));
        });
    });

    // The exporter is the context object, so these handlers are dropped when the exporter is
    // destroyed.
    QPointer<DailyHistoryPage> daily = history->daily();
    QObject::connect(daily, &DailyHistoryPage::saveGridRequested, exporter, [exporter, daily] {
        saveResult(exporter, Id::DailyGrid, daily->currentInstance(), daily->result());
    });
    QObject::connect(daily, &DailyHistoryPage::saveChartRequested, exporter, [exporter, daily] {
        saveChart(exporter, Id::DailyChart, daily->currentInstance(), daily->result());
    });
    QPointer<SummaryHistoryPage> summary = history->summary();
    QObject::connect(summary, &SummaryHistoryPage::saveGridRequested, exporter, [exporter, summary] {
        // The summary page names its instance through the text of its instance box, not through
        // currentInstance as the daily page does.
        saveResult(exporter, Id::SummaryGrid, summary->instanceBox()->currentText(), summary->result());
    });
    QObject::connect(summary, &SummaryHistoryPage::saveChartRequested, exporter, [exporter, summary] {
        saveChart(exporter, Id::SummaryChart, summary->instanceBox()->currentText(), summary->result());
    });
}
