#pragma once

#include "settings/pageid.h"
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The program's export actions: what each writes, under which word and extension,
// and what must hold for it to write anything.
enum class ExportKind { Spreadsheet, Csv, PlanText, ChartPicture, DeadlockGraph };
enum class RequiredConnection { None, Monitoring, Analysis };
// Where the instance name in the file name comes from.
enum class InstanceSource {
    SampleTable,       // the instance of the in-memory sample table's current row
    DailyQuery,        // the instance of the daily history query's current row
    SummaryInstanceBox // the text of the summary page's instance box
};

struct ExportAction {
    ExportKind kind = ExportKind::Spreadsheet;
    QString word;
    QString extension; // as given to the file name; a workbook's becomes "xls"
    RequiredConnection connection = RequiredConnection::None;
    bool needsAutoSave = false; // the automatic blocking save runs only with "Auto save?" checked
    InstanceSource instanceSource = InstanceSource::SampleTable;
};

// What the caller knows at the moment of the action.
struct ExportState {
    QString instanceName;        // read from the action's instance source
    bool connectionOpen = false; // the action's connection; ignored when it needs none
    bool hasRows = false;        // the data set the action tests
    bool autoSave = false;       // "Auto save?"; ignored unless the action needs it
};

// False when the action is to write nothing and report nothing.
bool shouldExport(const ExportAction& action, const ExportState& state);
// The export prefix of the instance followed by the action's word.
QString exportBaseName(const ExportAction& action, const QString& instanceName);

namespace ExportActions {

enum class Id {
    InMemoryData,      // "In-Memory Data" › "Save grid view"
    ActiveSessions,    // "Active Sessions" › "Save grid view"
    ActiveSessionPlan, // "Active Sessions" › "Properties": the selected session's plan
    AllSessions,       // "All Sessions" › "Save grid view"
    Blocking,          // "SQL Blocking" › "Save blocking grid view"
    BlockingAutoSave,  // after every run of the blocking query, with "Auto save?" checked
    BlockingRerun,     // key F5: the blocking query is run again first
    BlockingCurrent,   // key F6: the blocking rows as they are
    DatabasePage,      // "Database Usage" › "Save grid view"; the word comes from the page
    StatementPlan,     // "Top SQL statement (2K8+)" › "Properties": the focused statement's plan
    DailyGrid,         // "Daily" › "Save grid view"
    DailyChart,        // "Daily" › "Save chart"
    SummaryGrid,       // "Summary" › "Save grid view"
    SummaryChart,      // "Summary" › "Save chart"
    DeadlockGraph,     // "Deadlocks" › "Save deadlock graph": the selected deadlock's graph
};

ExportAction action(Id id);

// The action for a database page (its word filled in), or nothing for a page without a
// grid to save.
std::optional<ExportAction> databasePage(PageId page);

} // namespace ExportActions
