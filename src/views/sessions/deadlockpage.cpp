/*
 * Lists deadlock graphs in a grid and shows the selected one in two tabs: a tree of its processes
 * and resources, and the raw graph XML. showDeadlocks keeps the list in m_deadlocks and writes one
 * grid row per graph in the same order, so a grid row number is also an index into that list.
 * current() and showGraph rely on this and treat any other row as no selection. The toolbar
 * buttons only emit signals; setReading swaps which of Execute and Cancel is enabled, and Save is
 * enabled exactly when a graph is shown.
 */
#include "views/sessions/deadlockpage.h"

#include "views/bandedgrid.h"
#include "views/pagetoolbar.h"
#include "views/textmemo.h"

#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Appends a caption/value row under parent; the value is repeated as tooltip because the tree does
// not wrap text.
QTreeWidgetItem* item(QTreeWidgetItem* parent, const QString& caption, const QString& value = {})
{
    auto* i = new QTreeWidgetItem(parent, {caption, value});
    i->setToolTip(1, value);
    return i;
}

// Maps the two known source names to readable text; any other name passes through unchanged.
QString sourceText(const QString& source)
{
    if (source == QLatin1String("event_file"))
        return QStringLiteral("system_health event file");
    if (source == QLatin1String("ring_buffer"))
        return QStringLiteral("system_health ring buffer");
    return source;
}

} // namespace

DeadlockPage::DeadlockPage(QWidget* parent)
    : QWidget(parent)
    , m_model(new GridModel(this))
    , m_grid(new BandedGrid)
    , m_message(new QLabel)
    , m_tree(new QTreeWidget)
    , m_xml(readOnlyMemo(QStringLiteral("MemoDeadlockGraph")))
{
    setObjectName(QStringLiteral("DeadlockPage"));
    QToolBar* bar = PageToolbar::create(this);
    m_execute = PageToolbar::addButton(
        bar, QStringLiteral("btnReadDeadlocks"),
        QStringLiteral("Read the deadlocks that the server's system_health session kept"),
        PageToolbar::executeIcon(), QStringLiteral("Execute Query"));
    m_cancel = PageToolbar::addButton(
        bar, QStringLiteral("btnCancelDeadlocks"), QStringLiteral("Stop reading the deadlock history"),
        style()->standardIcon(QStyle::SP_BrowserStop), QStringLiteral("Cancel"));
    // Nothing is being read and nothing is selected yet, so Cancel and Save start disabled.
    m_cancel->setEnabled(false);
    m_save = PageToolbar::addButton(bar, QStringLiteral("btnSaveDeadlock"),
                                    QStringLiteral("Save the selected deadlock graph as an .xdl file"),
                                    PageToolbar::saveGridIcon(), QStringLiteral("Save deadlock graph"));
    m_save->setEnabled(false);
    m_message->setObjectName(QStringLiteral("DeadlockSummary"));
    m_message->setContentsMargins(12, 0, 6, 0);
    bar->addWidget(m_message);

    // The first names match the rows.fields that showDeadlocks builds; the Source field is
    // captioned "Read from".
    m_model->setColumns({{QStringLiteral("Time"), QStringLiteral("Time"), {}, 150},
                         {QStringLiteral("Victim"), QStringLiteral("Victim"), {}, 70},
                         {QStringLiteral("Sessions"), QStringLiteral("Sessions"), {}, 110},
                         {QStringLiteral("Resources"), QStringLiteral("Resources"), {}, 520},
                         {QStringLiteral("Source"), QStringLiteral("Read from"), {}, 0}});
    m_grid->setObjectName(QStringLiteral("DeadlockGrid"));
    m_grid->setModel(m_model);
    m_grid->setColumnWidths({150, 80, 110, 560, 190});

    m_tree->setObjectName(QStringLiteral("DeadlockTree"));
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({QStringLiteral("Process or resource"), QStringLiteral("Detail")});
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    // Statements are long: the tree scrolls sideways rather than cut them.
    m_tree->header()->setStretchLastSection(false);
    m_tree->setColumnWidth(0, 300);
    m_tree->setAlternatingRowColors(true);
    m_tree->setWordWrap(false);

    auto* detail = new QTabWidget;
    detail->setObjectName(QStringLiteral("DeadlockTabs"));
    detail->setDocumentMode(true);
    detail->addTab(m_tree, QStringLiteral("Processes and Resources"));
    detail->addTab(m_xml, QStringLiteral("Deadlock Graph XML"));

    auto* split = new QSplitter(Qt::Vertical);
    split->setObjectName(QStringLiteral("DeadlockSplitter"));
    split->addWidget(m_grid);
    split->addWidget(detail);
    // The detail tabs get three parts of the height to the grid's two.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    PageToolbar::layOutPage(this, bar, split);

    connect(m_execute, &QToolButton::clicked, this, &DeadlockPage::executeRequested);
    connect(m_cancel, &QToolButton::clicked, this, &DeadlockPage::cancelRequested);
    connect(m_save, &QToolButton::clicked, this, &DeadlockPage::saveGraphRequested);
    // Moving through the grid refreshes both detail tabs for the new row.
    connect(m_grid, &BandedGrid::currentRowChanged, this, &DeadlockPage::showGraph);
}

void DeadlockPage::showDeadlocks(const QList<DeadlockGraph>& deadlocks)
{
    m_deadlocks = deadlocks;
    GridRows rows;
    rows.fields = QStringList{QStringLiteral("Time"), QStringLiteral("Victim"), QStringLiteral("Sessions"),
                              QStringLiteral("Resources"), QStringLiteral("Source")};
    for (const DeadlockGraph& d : deadlocks)
        rows.rows << QVariantList{d.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                  d.isValid() ? d.victimsText() : QStringLiteral("?"), d.sessionsText(),
                                  d.isValid() ? d.resourcesText() : d.error, sourceText(d.source)};
    m_model->setRows(rows);
    // The summary names the source of the first deadlock only. Example: two deadlocks from the
    // ring buffer read "2 deadlocks, from the system_health ring buffer".
    const QString from = deadlocks.isEmpty() ? QString() : sourceText(deadlocks.first().source);
    m_message->setText(deadlocks.isEmpty()
                           ? QStringLiteral("No deadlocks kept by system_health")
                           : QStringLiteral("%1 deadlock%2, from the %3")
                                 .arg(deadlocks.size())
                                 .arg(deadlocks.size() == 1 ? QString() : QStringLiteral("s"), from));
    // The first deadlock is selected each time a new list arrives.
    if (!deadlocks.isEmpty())
        m_grid->view()->setCurrentIndex(m_grid->view()->model()->index(0, 0));
    // Called directly so the detail follows the new list even when it is empty; a row outside the
    // list clears the detail.
    showGraph(m_grid->currentRow());
}

void DeadlockPage::showMessage(const QString& text)
{
    m_deadlocks.clear();
    m_model->clear();
    m_message->setText(text);
    // Row -1 clears the tree and the XML and disables Save.
    showGraph(-1);
}

void DeadlockPage::setReading(bool reading)
{
    m_execute->setEnabled(!reading);
    m_cancel->setEnabled(reading);
}

QString DeadlockPage::message() const
{
    return m_message->text();
}

const DeadlockGraph* DeadlockPage::current() const
{
    const int row = m_grid->currentRow();
    // With no current row (-1), or a row past the end of the list, the result is nullptr.
    return row >= 0 && row < m_deadlocks.size() ? &m_deadlocks[row] : nullptr;
}

void DeadlockPage::showGraph(int row)
{
    m_tree->clear();
    const DeadlockGraph* d = row >= 0 && row < m_deadlocks.size() ? &m_deadlocks[row] : nullptr;
    m_save->setEnabled(d != nullptr);
    m_xml->setPlainText(d ? d->xml : QString());
    if (!d)
        return;
    // An invalid graph shows only its error, as the single row of the tree.
    if (!d->isValid()) {
        item(m_tree->invisibleRootItem(), d->error);
        return;
    }
    QTreeWidgetItem* processes =
        item(m_tree->invisibleRootItem(), QStringLiteral("Processes (%1)").arg(d->processes.size()));
    for (const DeadlockGraph::Process& p : d->processes) {
        // Joins program, host and login with a middle dot; an empty part still leaves its
        // separator.
        const QString who = QStringList{p.program, p.host, p.login}.join(QStringLiteral(" · "));
        QTreeWidgetItem* process =
            item(processes,
                 QStringLiteral("Session %1%2")
                     .arg(d->sessionOf(p.id), p.victim ? QStringLiteral(" (victim)") : QString()),
                 who);
        // The victim stands out with a critical icon and a bold caption.
        if (p.victim) {
            process->setIcon(0, style()->standardIcon(QStyle::SP_MessageBoxCritical));
            QFont bold = process->font(0);
            bold.setBold(true);
            process->setFont(0, bold);
        }
        item(process, QStringLiteral("Database"), p.database);
        item(process, QStringLiteral("Waits for"),
             QStringLiteral("%1 lock on %2").arg(p.lockMode, p.waitResource));
        item(process, QStringLiteral("Wait time (ms)"), QString::number(p.waitTimeMs));
        item(process, QStringLiteral("Log used (bytes)"), QString::number(p.logUsed));
        item(process, QStringLiteral("Isolation level"), p.isolationLevel);
        item(process, QStringLiteral("Transaction"), p.transactionName);
        // Adds one row per statement the process lists, with whitespace collapsed to fit one line.
        for (const QString& statement : p.statements)
            item(process, QStringLiteral("Statement"), statement.simplified());
        item(process, QStringLiteral("Input buffer"), p.inputBuffer.simplified());
    }
    QTreeWidgetItem* resources =
        item(m_tree->invisibleRootItem(), QStringLiteral("Resources (%1)").arg(d->resources.size()));
    for (const DeadlockGraph::Resource& r : d->resources) {
        QTreeWidgetItem* resource = item(resources, DeadlockGraph::resourceText(r));
        // Under each resource come first the sessions holding a lock on it, then those waiting for
        // one, each with its lock mode.
        for (const DeadlockGraph::Lock& owner : r.owners)
            item(resource, QStringLiteral("Held by session %1").arg(d->sessionOf(owner.processId)),
                 QStringLiteral("%1 lock").arg(owner.mode));
        for (const DeadlockGraph::Lock& waiter : r.waiters)
            item(resource, QStringLiteral("Wanted by session %1").arg(d->sessionOf(waiter.processId)),
                 QStringLiteral("%1 lock").arg(waiter.mode));
    }
    // Everything opens and both columns fit their contents. Because the last section does not
    // stretch, long statements widen the tree and it scrolls sideways.
    m_tree->expandAll();
    m_tree->resizeColumnToContents(0);
    m_tree->resizeColumnToContents(1);
}
