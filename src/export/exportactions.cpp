/*
 * Describes each export action as a value and decides whether it runs. action() maps an Id to an
 * ExportAction through make(), and databasePage() starts from the DatabasePage action and puts in
 * the word its page has in PageWords. shouldExport() checks an action against the caller's
 * ExportState, and exportBaseName() starts the file name.
 */
#include "export/exportactions.h"

#include "export/exportnames.h"

#include <array>

// The checks run in order: the connection the action needs must be open, then an auto-save action
// needs "Auto save?" checked, and only then do rows decide. InMemoryData needs no connection, so a
// closed one does not stop it.
bool shouldExport(const ExportAction& action, const ExportState& state)
{
    if (action.connection != RequiredConnection::None && !state.connectionOpen)
        return false;
    if (action.needsAutoSave && !state.autoSave)
        return false;
    return state.hasRows;
}

// For the instance "SRV\INST" and the ActiveSessions action this gives "SRV -
// INST_ActiveSessions".
QString exportBaseName(const ExportAction& action, const QString& instanceName)
{
    return ExportNames::exportPrefix(instanceName) + action.word;
}

namespace ExportActions {

namespace {

struct PageWord {
    PageId page;
    const char* word;
};

// The trailing blank of "Fragmentation " is part of the file names users know.
constexpr std::array<PageWord, 8> PageWords{{
    {PageId::Tables, "Table"},
    {PageId::IndexUsage, "IndexSettings"},
    {PageId::MissingIndex, "MissingIndex"},
    {PageId::IndexInternals, "IndexUtilization"},
    {PageId::Fragmentation, "Fragmentation "},
    {PageId::Databases, "Databases"},
    {PageId::TopProcedures, "ExpensiveSPROC"},
    {PageId::TopStatements, "ExpensiveSQLStatement"},
}};

// The defaults fit most actions: the instance comes from the sample table and auto-save is not
// required.
ExportAction make(ExportKind kind, const char* word, const char* extension, RequiredConnection connection,
                  InstanceSource source = InstanceSource::SampleTable, bool autoSave = false)
{
    return {kind, QString::fromLatin1(word), QString::fromLatin1(extension), connection, autoSave, source};
}

} // namespace

ExportAction action(Id id)
{
    using K = ExportKind;
    using C = RequiredConnection;
    using S = InstanceSource;
    // Blocking, BlockingRerun and BlockingCurrent give the same action, and BlockingAutoSave
    // differs only in needing auto-save. DatabasePage has an empty word, which databasePage()
    // fills in.
    switch (id) {
    case Id::InMemoryData:
        return make(K::Csv, "CurrentPerf", "CSV", C::None);
    case Id::ActiveSessions:
        return make(K::Spreadsheet, "ActiveSessions", "XLS", C::Monitoring);
    case Id::ActiveSessionPlan:
        return make(K::PlanText, "QueryPlan", "sqlplan", C::Monitoring);
    case Id::AllSessions:
        return make(K::Spreadsheet, "AllSessions", "XLS", C::Monitoring);
    case Id::Blocking:
    case Id::BlockingRerun:
    case Id::BlockingCurrent:
        return make(K::Spreadsheet, "SQLBlocking", "XLS", C::Monitoring);
    case Id::BlockingAutoSave:
        return make(K::Spreadsheet, "SQLBlocking", "XLS", C::Monitoring, S::SampleTable, true);
    case Id::DatabasePage:
        return make(K::Spreadsheet, "", "XLS", C::Analysis);
    case Id::StatementPlan:
        return make(K::PlanText, "SQLStatementQueryPlan", "sqlplan", C::Monitoring);
    case Id::DailyGrid:
        return make(K::Csv, "DailyPerf", "CSV", C::None, S::DailyQuery);
    case Id::DailyChart:
        return make(K::ChartPicture, "DailyPerf", "jpeg", C::None, S::DailyQuery);
    case Id::SummaryGrid:
        return make(K::Csv, "SummaryPerf", "CSV", C::None, S::SummaryInstanceBox);
    case Id::SummaryChart:
        return make(K::ChartPicture, "SummaryPerf", "jpeg", C::None, S::SummaryInstanceBox);
    case Id::DeadlockGraph:
        return make(K::DeadlockGraph, "Deadlock", "xdl", C::None);
    }
    // An Id outside the switch yields a default ExportAction: Spreadsheet, with an empty word and
    // extension.
    return {};
}

std::optional<ExportAction> databasePage(PageId page)
{
    // A linear search of the table; a page that is not listed gets no action.
    for (const PageWord& p : PageWords) {
        if (p.page == page) {
            ExportAction a = action(Id::DatabasePage);
            a.word = QString::fromLatin1(p.word);
            return a;
        }
    }
    return std::nullopt;
}

} // namespace ExportActions
