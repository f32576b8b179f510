/*
 * Creates the two history pages around one shared instance list model and links them. Leaving the
 * Daily instance box copies its text to Summary. Either box asking for its list refreshes the
 * store's instances. Both pages' errors are forwarded.
 */
#include "views/history/historypages.h"

#include "history/historystore.h"
#include "history/instancelistmodel.h"
#include "views/history/dailyhistorypage.h"
#include "views/history/instancebox.h"
#include "views/history/summaryhistorypage.h"

HistoryPages::HistoryPages(HistoryStore* store, QObject* parent)
    : QObject(parent)
    , m_instances(new InstanceListModel(store, this))
    , m_daily(new DailyHistoryPage(store, m_instances))
    , m_summary(new SummaryHistoryPage(store, m_instances))
{
    connect(m_daily->instanceBox(), &InstanceBox::left, this,
            [this] { m_summary->instanceBox()->setEditText(m_daily->instanceBox()->currentText()); });
    for (InstanceBox* box : {m_daily->instanceBox(), m_summary->instanceBox()})
        connect(box, &InstanceBox::listRequested, store, &HistoryStore::refreshInstances);
    connect(m_daily, &DailyHistoryPage::errorOccurred, this, &HistoryPages::errorOccurred);
    connect(m_summary, &SummaryHistoryPage::errorOccurred, this, &HistoryPages::errorOccurred);
}

HistoryPages::~HistoryPages()
{
    // A QPointer is null once its page is deleted. A page that has a parent is left for that
    // parent to delete.
    if (m_daily && !m_daily->parent())
        delete m_daily;
    if (m_summary && !m_summary->parent())
        delete m_summary;
}

void HistoryPages::resetDates(const QDate& today)
{
    m_daily->resetDates(today);
    m_summary->resetDates(today);
}
