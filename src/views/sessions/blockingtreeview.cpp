/*
 * Shows a BlockingTree in a read-only QTreeView backed by a QStandardItemModel. showRows rebuilds
 * the tree from the rows and turns each node into one row of ten cells filled from the list's
 * fields, with blocked sessions nested under their blocker. The session id on each first cell keys
 * a set of branches the user closed. Expand and collapse signals update that set, except during a
 * rebuild, and expandAsBefore applies it after each rebuild.
 */
#include "views/sessions/blockingtreeview.h"

#include "views/displayformat.h"

#include <QHeaderView>
#include <QLocale>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>

namespace {

// Carries the session id on the first cell of a row; the collapse memory and expandAsBefore read
// it back from there.
constexpr int SessionRole = Qt::UserRole + 1;

// Same order as the header labels; Statement, the last one, also bounds how many cells each row
// gets.
enum Column {
    Session,
    Waiters,
    LongestWait,
    Status,
    OpenTransactions,
    Login,
    Host,
    Program,
    WaitType,
    Statement
};

// Gives empty text for row -1 (a head with no blocker row) or for a field the list lacks; the
// field is looked up anew on every call.
QString valueOf(const GridRows& rows, int row, const char* field)
{
    const int column = fieldIndex(rows.fields, QString::fromLatin1(field));
    return row >= 0 && column >= 0 ? rows.rows[row].value(column).toString() : QString();
}

QString milliseconds(qint64 ms)
{
    return QLocale().toString(ms) + QStringLiteral(" ms");
}

} // namespace

BlockingTreeView::BlockingTreeView(QWidget* parent)
    : QWidget(parent)
    , m_view(new QTreeView(this))
    , m_model(new QStandardItemModel(this))
{
    setObjectName(QStringLiteral("BlockingTree"));
    m_model->setHorizontalHeaderLabels({QStringLiteral("Session"), QStringLiteral("Waiters"),
                                        QStringLiteral("Longest wait"), QStringLiteral("Status"),
                                        QStringLiteral("Open tran"), QStringLiteral("Login"),
                                        QStringLiteral("Host"), QStringLiteral("Program"),
                                        QStringLiteral("Wait type"), QStringLiteral("Statement")});
    m_view->setModel(m_model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setAlternatingRowColors(true);
    m_view->setUniformRowHeights(true);
    m_view->setWordWrap(false);
    m_view->header()->setStretchLastSection(true);
    // Nine widths for ten columns: the last one, Statement, stretches instead.
    const QList<int> widths{120, 60, 100, 80, 70, 120, 100, 180, 90};
    for (int c = 0; c < widths.size(); ++c)
        m_view->setColumnWidth(c, widths[c]);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    const auto remember = [this](const QModelIndex& index, bool collapsed) {
        // Expanding and collapsing done during a rebuild would otherwise be recorded as the user's
        // choice.
        if (m_rebuilding)
            return;
        const qint64 session = index.siblingAtColumn(0).data(SessionRole).toLongLong();
        if (collapsed)
            m_collapsed.insert(session);
        else
            m_collapsed.remove(session);
    };
    connect(m_view, &QTreeView::collapsed, this, [remember](const QModelIndex& i) { remember(i, true); });
    connect(m_view, &QTreeView::expanded, this, [remember](const QModelIndex& i) { remember(i, false); });
}

void BlockingTreeView::clear()
{
    // The set of closed branches is kept, so a branch closed before clearing stays closed when
    // rows come back.
    m_tree = {};
    m_model->removeRows(0, m_model->rowCount());
}

void BlockingTreeView::showRows(const GridRows& rows)
{
    m_rebuilding = true;
    m_model->removeRows(0, m_model->rowCount());
    m_tree = BlockingTree::of(rows);
    std::function<void(QStandardItem*, int, bool)> add = [&](QStandardItem* parent, int index, bool top) {
        const BlockingTree::Node& node = m_tree.nodes[index];
        QList<QStandardItem*> cells;
        for (int c = 0; c <= Statement; ++c)
            cells.append(new QStandardItem);
        QString session = QString::number(node.session);
        if (node.cycle)
            session += QStringLiteral(" (cycle)");
        cells[Session]->setText(session);
        cells[Session]->setData(node.session, SessionRole);
        if (node.cycle)
            cells[Session]->setToolTip(QStringLiteral("These sessions wait on each other in a circle"));
        if (node.waiters > 0) {
            cells[Waiters]->setText(QLocale().toString(node.waiters));
            cells[LongestWait]->setText(milliseconds(node.longestWaitMs));
        }
        // Only a root without a row of its own is a head. A cycle entry is blocked as well, so it
        // shows its waiting side, like every node below a root.
        if (top && node.row < 0) {
            // A head: what the list says of it as the blocking side.
            const int r = node.blockerRow;
            cells[Status]->setText(valueOf(rows, r, "blocking_status"));
            cells[OpenTransactions]->setText(valueOf(rows, r, "blocking_open_tran"));
            cells[Login]->setText(valueOf(rows, r, "blocking_db_user"));
            cells[Host]->setText(valueOf(rows, r, "blocking_host"));
            cells[Program]->setText(valueOf(rows, r, "blocking_app"));
            cells[Statement]->setText(valueOf(rows, r, "blocking_sql_text").simplified());
        } else {
            const int r = node.row;
            cells[Status]->setText(QStringLiteral("waiting"));
            cells[Login]->setText(valueOf(rows, r, "blocked_db_user"));
            cells[Host]->setText(valueOf(rows, r, "blocked_host"));
            cells[Program]->setText(valueOf(rows, r, "blocked_app"));
            cells[WaitType]->setText(valueOf(rows, r, "wait_type"));
            cells[Statement]->setText(valueOf(rows, r, "blocked_sql_text").simplified());
            // A leaf has nobody below it, so the Longest wait column shows its own wait instead.
            if (node.waiters == 0)
                cells[LongestWait]->setText(
                    milliseconds(valueOf(rows, r, "blocking_duration_ms").toLongLong()));
        }
        for (QStandardItem* cell : cells)
            cell->setToolTip(cell->toolTip().isEmpty() ? cell->text() : cell->toolTip());
        parent->appendRow(cells);
        for (int child : node.children)
            add(cells[Session], child, false);
    };
    for (int root : std::as_const(m_tree.roots))
        add(m_model->invisibleRootItem(), root, true);
    // Runs while m_rebuilding is still true, so its setExpanded calls leave m_collapsed unchanged.
    expandAsBefore();
    m_rebuilding = false;
}

void BlockingTreeView::expandAsBefore()
{
    // Open unless the user closed it: a new chain shows whole.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < m_model->rowCount(parent); ++r) {
            const QModelIndex index = m_model->index(r, 0, parent);
            // Leaves are skipped; only rows with children can be expanded.
            if (!m_model->hasChildren(index))
                continue;
            // A session id not in the set opens, so a head new to this list shows whole.
            m_view->setExpanded(index, !m_collapsed.contains(index.data(SessionRole).toLongLong()));
            walk(index);
        }
    };
    walk({});
}
