/*
 * Builds the Blocking page. A GridModel is wrapped in a BlockingModel proxy that marks chain
 * heads, and the grid shows the proxy. Beneath it sit a tree of the chains and a session detail
 * pane. showRows drives everything: it sets the model's rows, recomputes the chains, hands them
 * with their columns' positions in the layout to the proxy, and updates the summary label and the
 * tree. Focus in the grid or the tree picks the session shown in detail.
 */
#include "views/sessions/blockingpage.h"

#include "views/bandedgrid.h"
#include "views/pagetoolbar.h"
#include "views/sessions/blockingtreeview.h"
#include "views/sessions/sessioncolumns.h"
#include "views/sessions/sessiondetailpane.h"
#include "views/sessions/sessionkillmenu.h"

#include <QApplication>
#include <QCheckBox>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

// The blocking spid of a chain's head in bold with a mark; the other blockers in bold.
class BlockingModel final : public QIdentityProxyModel {
public:
    explicit BlockingModel(QObject* parent)
        : QIdentityProxyModel(parent)
        , m_headIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning))
    {}

    // A model reset is used because any cell's font, icon or tooltip may change with new chains.
    void setChains(const BlockingChains& chains, int blockingColumn, int durationColumn)
    {
        beginResetModel();
        m_chains = chains;
        m_blockingColumn = blockingColumn;
        m_durationColumn = durationColumn;
        endResetModel();
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const bool blockingCell = index.column() == m_blockingColumn;
        // Every cell of the blocking and duration columns is bold, head or not.
        if (role == Qt::FontRole && (blockingCell || index.column() == m_durationColumn)) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        if (blockingCell && (role == Qt::DecorationRole || role == Qt::ToolTipRole)) {
            // The cell's value is converted to a number, and a value that does not convert gives
            // 0.
            const qint64 session = index.data(Qt::EditRole).toLongLong();
            if (m_chains.heads.contains(session))
                return role == Qt::DecorationRole
                           ? QVariant(m_headIcon)
                           : QVariant(QStringLiteral("Session %1 heads a blocking chain").arg(session));
        }
        // Cells of sessions that head no chain fall back to the source's own data.
        return QIdentityProxyModel::data(index, role);
    }

private:
    QIcon m_headIcon;
    BlockingChains m_chains;
    // -1 matches no column, so nothing is bold or marked until setChains is called.
    int m_blockingColumn = -1;
    int m_durationColumn = -1;
};

BlockingPage::BlockingPage(QWidget* parent)
    : QWidget(parent)
    , m_model(new GridModel(this))
    , m_marked(new BlockingModel(this))
    , m_grid(new BandedGrid)
    , m_summary(new QLabel)
    , m_tree(new BlockingTreeView)
    , m_detail(new SessionDetailPane)
{
    setObjectName(QStringLiteral("BlockingPage"));
    QToolBar* bar = PageToolbar::create(this);
    QToolButton* save = PageToolbar::addButton(
        bar, QStringLiteral("btnSaveBlockXLS"), QStringLiteral("Save blocking grid view"),
        PageToolbar::saveGridIcon(), QStringLiteral("Save blocking grid view"));
    QToolButton* execute =
        PageToolbar::addButton(bar, QStringLiteral("btnExecBlocking"),
                               QStringLiteral("Get all blocking sessions from the connected server"),
                               PageToolbar::executeIcon(), QStringLiteral("Execute Query"));
    m_autoCollect =
        PageToolbar::addCheck(bar, QStringLiteral("chkAutoCollect"), QStringLiteral("Auto collect?"),
                              QStringLiteral("Auto collect SQL blocking?"), false);
    // Auto save starts ticked and auto collect unticked.
    m_autoSave = PageToolbar::addCheck(bar, QStringLiteral("chkBlockSave"), QStringLiteral("Auto save?"),
                                       QStringLiteral("Auto save blocking processes?"), true);
    m_summary->setObjectName(QStringLiteral("BlockingSummary"));
    m_summary->setContentsMargins(12, 0, 6, 0);
    bar->addWidget(m_summary);

    const GridLayout& layout = SessionColumns::blocking();
    m_grid->setObjectName(QStringLiteral("BlockingGrid"));
    applyGridLayout(m_grid, m_model, layout);
    m_marked->setSourceModel(m_model);
    // The grid is laid out over the GridModel and then given the proxy over that same model. The
    // kill menu below still reads rows from the GridModel by field name.
    m_grid->setModel(m_marked);
    // Each row offers two kills, one for the blocking session and one for the blocked one.
    SessionKillMenu::attach(m_grid, m_model,
                            {{QStringLiteral("blocking_spid"), QStringLiteral("Kill blocking session %1…")},
                             {QStringLiteral("blocked_spid"), QStringLiteral("Kill blocked session %1…")}},
                            [this](const QVariant& id) { Q_EMIT killRequested(id); });
    // The chains as a tree under the flat list.
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("BlockingSplitter"));
    split->addWidget(m_grid);
    auto* lower = new QSplitter(Qt::Horizontal);
    lower->setObjectName(QStringLiteral("BlockingDetailSplitter"));
    lower->addWidget(m_tree);
    lower->addWidget(m_detail);
    lower->setStretchFactor(0, 1);
    lower->setStretchFactor(1, 1);
    split->addWidget(lower);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    PageToolbar::layOutPage(this, bar, split);

    connect(execute, &QToolButton::clicked, this, &BlockingPage::executeRequested);
    connect(save, &QToolButton::clicked, this, &BlockingPage::saveGridRequested);
    connect(m_grid, &BandedGrid::currentRowChanged, this, &BlockingPage::focusGridSession);
    // Moving between columns within the same row can switch between the blocker and the blocked
    // session, so a change of current cell refocuses the detail too, not only a change of row.
    connect(m_grid->view()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &BlockingPage::focusGridSession);
    // A session of the tree: its id is the first column's text.
    connect(m_tree->view()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // "57", or "57 (cycle)" for a session met again in a cycle.
                const QString text = current.siblingAtColumn(0).data(Qt::DisplayRole).toString();
                bool ok = false;
                // Only the text before the first space is parsed, so "57 (cycle)" gives 57. Text
                // that is not a number, or an invalid index, leaves the pane as it was.
                const int session = text.section(u' ', 0, 0).toInt(&ok);
                if (current.isValid() && ok)
                    m_detail->setSession(session);
            });
}

// The column of the current cell is looked up in the blocking layout by position. For example, a
// cell in blocking_spid shows the blocker, while blocking_start_time, blocking_duration columns
// and every other column show the blocked session.
void BlockingPage::focusGridSession()
{
    // The blocking session for a cell of its side, else the blocked one.
    const int row = m_grid->currentRow();
    const QModelIndex current = m_grid->view()->currentIndex();
    const GridRows& rows = m_model->rows();
    QString field = QStringLiteral("blocked_spid");
    if (current.isValid()) {
        const QList<GridColumn>& columns = SessionColumns::blocking().columns;
        const int column = current.column();
        if (column >= 0 && column < columns.size() &&
            columns[column].field.startsWith(QLatin1String("blocking_")) &&
            columns[column].field != QLatin1String("blocking_start_time") &&
            !columns[column].field.startsWith(QLatin1String("blocking_duration")))
            field = QStringLiteral("blocking_spid");
    }
    const int column = fieldIndex(rows.fields, field);
    // A row out of range or a field missing from the list gives the pane an invalid QVariant.
    m_detail->setSession(row >= 0 && row < rows.rows.size() && column >= 0 ? rows.rows[row].value(column)
                                                                           : QVariant());
}

bool BlockingPage::autoCollect() const
{
    return m_autoCollect->isChecked();
}

bool BlockingPage::autoSave() const
{
    return m_autoSave->isChecked();
}

void BlockingPage::showRows(const GridRows& rows)
{
    m_model->setRows(rows);
    m_chains = BlockingChains::of(rows);
    // Finds a field's position in the blocking layout, or -1 when the layout lacks it, in which
    // case the proxy marks no column for it.
    auto shownColumn = [](const char* field) {
        const QList<GridColumn>& columns = SessionColumns::blocking().columns;
        for (qsizetype i = 0; i < columns.size(); ++i)
            if (columns[i].field == QLatin1String(field))
                return int(i);
        return -1;
    };
    m_marked->setChains(m_chains, shownColumn("blocking_spid"), shownColumn("blocking_duration_hms"));
    m_summary->setText(m_chains.summary());
    m_tree->showRows(rows);
}

void BlockingPage::clearRows()
{
    // With an empty list the chains are empty, the summary reads "0 blocked, 0 heads" and the tree
    // is emptied.
    showRows({});
}

const GridRows& BlockingPage::rows() const
{
    return m_model->rows();
}

QString BlockingPage::summaryText() const
{
    // Returns the label's text as set by the last showRows.
    return m_summary->text();
}
