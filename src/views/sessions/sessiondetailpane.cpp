/*
 * Builds and fills the pane that shows one session's detail: a headline with Refresh and Copy
 * above a splitter holding a property grid of facts and tabs with three memos and a lock grid.
 * setSession only records the focused session and restarts a single-shot timer. When the timer
 * fires, requestIfDue emits sessionRequested unless the pane is hidden or that session was already
 * asked for. The caller answers with showDetail, which fills every part and keeps the Detail for
 * Copy, or with showMessage, which empties them all. m_shown links these steps: it holds the
 * session last asked for or shown, so repeated focus or show events do not ask again.
 */
#include "views/sessions/sessiondetailpane.h"

#include "views/bandedgrid.h"
#include "views/gridmodel.h"
#include "views/propertygrid.h"
#include "views/propertygridmodel.h"
#include "views/textmemo.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Row = PropertyGridModel::Row;

// The focus may run over many rows (arrow keys held down): only where it rests is asked for.
constexpr int SettleMs = 300;

// A leaf row of the property grid. field names the value the row shows, and showDetail puts the
// same key in the fields list it hands to setRecord. format is passed on unchanged and is empty by
// default.
Row fact(const QString& field, const QString& caption, const QString& format = {})
{
    Row row;
    row.field = field;
    row.caption = caption;
    row.format = format;
    return row;
}

// A grouping row: a caption with child rows and no field of its own.
Row category(const QString& caption, const QList<Row>& children)
{
    Row row;
    row.caption = caption;
    row.children = children;
    return row;
}

// An invalid time gives an empty string. A valid time gives date, 24-hour time and seconds.
QString timeText(const QDateTime& when)
{
    return when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

} // namespace

// Widgets created without a parent are reparented once they are added to the layouts and tabs
// below. The two models and the timer take this as parent.
SessionDetailPane::SessionDetailPane(QWidget* parent)
    : QWidget(parent)
    , m_headline(new QLabel)
    , m_refresh(new QToolButton)
    , m_copy(new QToolButton)
    , m_facts(new PropertyGridModel(this))
    , m_factGrid(new PropertyGrid)
    , m_tabs(new QTabWidget)
    , m_inputBuffer(readOnlyMemo(QStringLiteral("MemoInputBuffer")))
    , m_statement(readOnlyMemo(QStringLiteral("MemoSessionStatement")))
    , m_batch(readOnlyMemo(QStringLiteral("MemoSessionBatch")))
    , m_lockModel(new GridModel(this))
    , m_locks(new BandedGrid)
    , m_settle(new QTimer(this))
{
    setObjectName(QStringLiteral("SessionDetailPane"));
    m_headline->setObjectName(QStringLiteral("lblSessionDetail"));
    m_headline->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_refresh->setObjectName(QStringLiteral("btnRefreshSessionDetail"));
    m_refresh->setText(QStringLiteral("Refresh"));
    m_refresh->setToolTip(QStringLiteral("Read the focused session's detail from the server again"));
    m_refresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    m_refresh->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_copy->setObjectName(QStringLiteral("btnCopySessionDetail"));
    m_copy->setText(QStringLiteral("Copy"));
    m_copy->setToolTip(QStringLiteral("Copy the session's detail to the clipboard as text"));
    m_copy->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_copy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Copy stays disabled until showDetail has a detail to copy; showMessage disables it again.
    m_copy->setEnabled(false);

    m_factGrid->setObjectName(QStringLiteral("SessionDetailGrid"));
    m_factGrid->setGridModel(m_facts);
    m_factGrid->setHeaderWidth(150);

    // Each column is field, caption, format and a trailing zero. The field names are the six that
    // showDetail lists in locks.fields.
    m_lockModel->setColumns(
        {{QStringLiteral("RequestStatus"), QStringLiteral("Status"), {}, 0},
         {QStringLiteral("ResourceType"), QStringLiteral("Resource"), {}, 0},
         {QStringLiteral("RequestMode"), QStringLiteral("Mode"), {}, 0},
         {QStringLiteral("DatabaseName"), QStringLiteral("Database"), {}, 0},
         {QStringLiteral("ObjectName"), QStringLiteral("Object"), {}, 0},
         {QStringLiteral("LockCount"), QStringLiteral("Locks (#)"), QStringLiteral("###,##0"), 0}});
    m_locks->setObjectName(QStringLiteral("SessionLocksGrid"));
    m_locks->setModel(m_lockModel);
    // One pixel width per column above, in the same order.
    m_locks->setColumnWidths({55, 85, 45, 90, 160, 65});

    m_tabs->setObjectName(QStringLiteral("SessionDetailTabs"));
    m_tabs->setDocumentMode(true);
    m_tabs->addTab(m_inputBuffer, QStringLiteral("Input Buffer"));
    m_tabs->addTab(m_statement, QStringLiteral("Statement"));
    m_tabs->addTab(m_batch, QStringLiteral("Batch"));
    // The Locks tab is index 3. showDetail and showMessage rename it by that index, so a tab
    // inserted before it would shift which tab they rename.
    m_tabs->addTab(m_locks, QStringLiteral("Locks"));

    auto* top = new QHBoxLayout;
    top->setContentsMargins(6, 2, 2, 2);
    top->addWidget(m_headline, 1);
    top->addWidget(m_refresh);
    top->addWidget(m_copy);
    auto* split = new QSplitter(Qt::Horizontal);
    split->setObjectName(QStringLiteral("SessionDetailSplitter"));
    split->addWidget(m_factGrid);
    split->addWidget(m_tabs);
    // When the splitter shares out width, the facts get two parts and the tabs three.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addWidget(split, 1);

    // Single-shot, and each setSession or show restarts it. Only a focus that rests for SettleMs
    // leads to a request.
    m_settle->setSingleShot(true);
    m_settle->setInterval(SettleMs);
    connect(m_settle, &QTimer::timeout, this, &SessionDetailPane::requestIfDue);
    // Refresh emits directly, bypassing the timer and the m_shown check, so the shown session is
    // read again. Nothing is emitted without a session.
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        if (m_session.isValid())
            Q_EMIT sessionRequested(m_session);
    });
    connect(m_copy, &QToolButton::clicked, this, &SessionDetailPane::copyToClipboard);
    // Starts in the same empty state that setSession gives for no session.
    showMessage(QStringLiteral("Select a session to see its detail."));
}

// An invalid and a null value both mean no session. The pending request is cancelled and m_shown
// is cleared, so focusing that session again later asks for it anew.
void SessionDetailPane::setSession(const QVariant& sessionId)
{
    m_session = sessionId;
    if (!m_session.isValid() || m_session.isNull()) {
        m_settle->stop();
        m_shown = {};
        showMessage(QStringLiteral("Select a session to see its detail."));
        return;
    }
    // A valid session is not requested at once. Restarting the timer drops any earlier pending
    // timeout, and requestIfDue runs after SettleMs.
    m_settle->start();
}

// Becoming visible restarts the timer. A session that requestIfDue skipped while the pane was
// hidden is then asked for.
void SessionDetailPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_settle->start();
}

void SessionDetailPane::requestIfDue()
{
    // Nothing is asked while the pane is out of sight, nor twice for the session shown.
    if (!isVisible() || !m_session.isValid() || m_session == m_shown)
        return;
    // m_shown is set before the answer arrives, so another timeout before showDetail does not emit
    // a second request.
    m_shown = m_session;
    m_headline->setText(QStringLiteral("Session %1: reading its detail…").arg(m_session.toString()));
    Q_EMIT sessionRequested(m_session);
}

// Fills every part from one Detail and keeps a copy for Copy. m_shown takes the detail's own id.
// If the focus moved while the answer was on its way, m_session still differs from it, and the
// timer that setSession restarted asks again.
void SessionDetailPane::showDetail(const SessionDetail::Detail& d)
{
    m_detail = d;
    m_shown = QVariant(d.sessionId);
    m_copy->setEnabled(true);
    QString head = QStringLiteral("Session %1").arg(d.sessionId);
    // Only the non-empty parts among login, host and program are appended. With an empty host the
    // result is "Session 53 · login · program".
    for (const QString& part : {d.login, d.host, d.program})
        if (!part.isEmpty())
            head += QStringLiteral(" · ") + part;
    m_headline->setText(head);
    m_headline->setToolTip(head);

    // fields and values run in parallel: each key pairs with the value at the same index, and the
    // rows below name these keys. The transaction and tempdb loops append to both lists together
    // so they stay aligned.
    QStringList fields{
        QStringLiteral("Status"),      QStringLiteral("Database"),  QStringLiteral("Command"),
        QStringLiteral("WaitType"),    QStringLiteral("BlockedBy"), QStringLiteral("LoginTime"),
        QStringLiteral("LastRequest"), QStringLiteral("OpenTran"),  QStringLiteral("Locks")};
    // A blocking id of 0 or less shows as an empty string. The last entry is a placeholder that is
    // filled once the locks are counted.
    QVariantList values{d.status,
                        d.database,
                        d.command,
                        d.waitType,
                        d.blockedBy > 0 ? QVariant(d.blockedBy) : QVariant(QString()),
                        timeText(d.loginTime),
                        timeText(d.lastRequestStart),
                        d.openTransactions,
                        QVariant()};
    qint64 granted = 0;
    qint64 waiting = 0;
    // Lock counts are summed by status: GRANT adds to held and any other status adds to waited
    // for. Locks GRANT 3, GRANT 2 and WAIT 1 give "5 held, 1 waited for".
    for (const SessionDetail::Lock& l : d.locks)
        (l.status == QLatin1String("GRANT") ? granted : waiting) += l.count;
    values.last() = QStringLiteral("%1 held, %2 waited for").arg(granted).arg(waiting);

    QList<Row> session{fact(QStringLiteral("Status"), QStringLiteral("Status")),
                       fact(QStringLiteral("Database"), QStringLiteral("Database")),
                       fact(QStringLiteral("Command"), QStringLiteral("Command")),
                       fact(QStringLiteral("WaitType"), QStringLiteral("Wait type")),
                       fact(QStringLiteral("BlockedBy"), QStringLiteral("Blocked by")),
                       fact(QStringLiteral("LoginTime"), QStringLiteral("Login time")),
                       fact(QStringLiteral("LastRequest"), QStringLiteral("Last request start")),
                       fact(QStringLiteral("OpenTran"), QStringLiteral("Open transactions (#)")),
                       fact(QStringLiteral("Locks"), QStringLiteral("Locks"))};
    // Keys come from each transaction's list index, not its id: the first gets tran0_name as its
    // parent row, with tran0_begin through tran0_records as its five children.
    QList<Row> transactions;
    for (qsizetype i = 0; i < d.transactions.size(); ++i) {
        const SessionDetail::Transaction& t = d.transactions[i];
        const QString key = QStringLiteral("tran%1_").arg(i);
        Row row = fact(key + QStringLiteral("name"), QStringLiteral("Transaction %1").arg(t.id));
        row.children = {fact(key + QStringLiteral("begin"), QStringLiteral("Started")),
                        fact(key + QStringLiteral("state"), QStringLiteral("Type and state")),
                        fact(key + QStringLiteral("log"), QStringLiteral("Log used")),
                        fact(key + QStringLiteral("reserved"), QStringLiteral("Log reserved")),
                        fact(key + QStringLiteral("records"), QStringLiteral("Log records (#)"),
                             QStringLiteral("###,##0"))};
        transactions << row;
        fields << key + QStringLiteral("name") << key + QStringLiteral("begin")
               << key + QStringLiteral("state") << key + QStringLiteral("log")
               << key + QStringLiteral("reserved") << key + QStringLiteral("records");
        // Six values, in the order of the six keys just appended: the name marked user or system,
        // the start, type and state, the two log sizes as text, and the record count.
        values << (t.name + (t.user ? QStringLiteral(" (user)") : QStringLiteral(" (system)")))
               << timeText(t.begin) << QStringLiteral("%1, %2").arg(t.type, t.state)
               << SessionDetail::bytesText(t.logBytesUsed) << SessionDetail::bytesText(t.logBytesReserved)
               << t.logRecords;
    }
    // With no transactions, a single "none" row fills the category. tempdb gets no such row when
    // it is empty.
    if (transactions.isEmpty()) {
        transactions << fact(QStringLiteral("NoTran"), QStringLiteral("Open transactions"));
        fields << QStringLiteral("NoTran");
        values << QStringLiteral("none");
    }
    // Each tempdb row is captioned with its scope and keyed by index, for example tempdb0. Its
    // value shows allocated and freed pages for user and internal objects.
    QList<Row> tempdb;
    for (qsizetype i = 0; i < d.tempdb.size(); ++i) {
        const SessionDetail::TempdbPages& p = d.tempdb[i];
        const QString key = QStringLiteral("tempdb%1").arg(i);
        tempdb << fact(key, p.scope);
        fields << key;
        values << QStringLiteral("user %1 / %2, internal %3 / %4")
                      .arg(p.userObjects)
                      .arg(p.userObjectsFreed)
                      .arg(p.internalObjects)
                      .arg(p.internalObjectsFreed);
    }
    // The three categories are always present. applyInitialExpansion runs last, once the new rows
    // and values are set.
    m_facts->setRows({category(QStringLiteral("Session"), session),
                      category(QStringLiteral("Transactions"), transactions),
                      category(QStringLiteral("tempdb pages (allocated / freed)"), tempdb)});
    m_facts->setRecord(fields, values);
    m_factGrid->applyInitialExpansion();

    // The input buffer has three cases. With no source, the server gave no buffer. A source with
    // empty text reported no statement. Otherwise the text itself is shown. The tooltip names
    // source and event only when there is a source.
    QString buffer = d.inputBuffer;
    if (d.inputBufferSource.isEmpty())
        buffer = QStringLiteral("(The server could not give the input buffer.)");
    else if (buffer.isEmpty())
        buffer = QStringLiteral("(empty: %1 reports no statement for this session)").arg(d.inputBufferSource);
    m_inputBuffer->setPlainText(buffer);
    m_inputBuffer->setToolTip(
        d.inputBufferSource.isEmpty()
            ? QString()
            : QStringLiteral("From %1 (%2)").arg(d.inputBufferSource, d.inputBufferEvent));
    m_statement->setPlainText(d.statementText);
    m_batch->setPlainText(d.batchText);
    // One lock row per lock, in the Detail's order, under the same six field names as the columns
    // set in the constructor.
    GridRows locks;
    locks.fields = QStringList{QStringLiteral("RequestStatus"), QStringLiteral("ResourceType"),
                               QStringLiteral("RequestMode"),   QStringLiteral("DatabaseName"),
                               QStringLiteral("ObjectName"),    QStringLiteral("LockCount")};
    for (const SessionDetail::Lock& l : d.locks)
        locks.rows << QVariantList{l.status, l.resourceType, l.mode, l.database, l.object, l.count};
    m_lockModel->setRows(locks);
    // The tab counts lock rows, not summed lock counts: four rows give "Locks (4)".
    m_tabs->setTabText(3, QStringLiteral("Locks (%1)").arg(d.locks.size()));
}

// Clears everything showDetail fills and drops the stored detail. m_shown is left as it is, so the
// same session is not asked for again until setSession clears it or Refresh is clicked.
void SessionDetailPane::showMessage(const QString& text)
{
    m_detail.reset();
    m_copy->setEnabled(false);
    m_headline->setText(text);
    m_headline->setToolTip(text);
    m_facts->setRows({});
    m_facts->clearRecord();
    for (QPlainTextEdit* memo : {m_inputBuffer, m_statement, m_batch})
        memo->clear();
    m_lockModel->clear();
    m_tabs->setTabText(3, QStringLiteral("Locks"));
}

// Empty once showMessage has dropped the detail.
QString SessionDetailPane::copyText() const
{
    return m_detail ? SessionDetail::text(*m_detail) : QString();
}

QString SessionDetailPane::headline() const
{
    return m_headline->text();
}

void SessionDetailPane::copyToClipboard()
{
    // Does nothing without a stored detail.
    if (m_detail)
        QApplication::clipboard()->setText(copyText());
}
