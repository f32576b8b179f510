/*
 * Shows the index usage grid beside a detail pane listing the fields of the focused row.
 * detailRows builds the pane's property rows: categories holding rows that each name a column of
 * the query, some with a date-time or count format. The constructor puts the grid and pane in a
 * DetailSplitter. It sends each current-row change to showRow and empties the pane on every model
 * reset. An event filter on the grid's view moves the focus to the table-name column before a
 * typed character reaches the view.
 */
#include "views/database/indexusagepage.h"

#include "views/bandedgrid.h"
#include "views/database/databasecolumns.h"
#include "views/database/detailsplitter.h"
#include "views/gridlayout.h"
#include "views/gridmodel.h"
#include "views/propertygrid.h"
#include "views/propertygridmodel.h"

#include <QKeyEvent>
#include <QTableView>
#include <QVBoxLayout>

namespace {

using Row = PropertyGridModel::Row;

// A heading row with only a caption and child rows, and no field name or format.
Row category(const char* caption, QList<Row> rows)
{
    return Row{QString::fromLatin1(caption), QString(), QString(), true, std::move(rows)};
}

// Caption first, then the query field's name and an optional format, with no children.
Row field(const char* name, const char* caption, const QString& format = {})
{
    return Row{QString::fromLatin1(caption), QString::fromLatin1(name), format, true, {}};
}

// Dates use the grid's shared date-time format and counts the pattern ###,##0.
Row when(const char* name, const char* caption)
{
    return field(name, caption, GridDateTimeFormat);
}

Row count(const char* name, const char* caption)
{
    return field(name, caption, QStringLiteral("###,##0"));
}

QList<Row> detailRows()
{
    return {
        category("Schema & object", {field("schema_id", "schema id"), field("schema_name", "schema"),
                                     field("object_id", "object id"), field("index_id", "index id"),
                                     field("IndexDepth", "index depth"), count("Rows", "# rows"),
                                     field("SizeMB", "size (mb)"), field("fill_factor", "fill factor")}),
        category("Key description", {field("is_primary_key", "primary key?"), field("is_unique", "unique?"),
                                     field("is_unique_constraint", "unique constraint?")}),
        category("User activities",
                 {count("user_seeks", "user seeks"), when("last_user_seek", "last user seek"),
                  count("user_scans", "user scans"), when("last_user_scan", "last user scan"),
                  count("user_lookups", "user lookups"), when("last_user_lookup", "last user lookup"),
                  count("user_updates", "user updates"), when("last_user_update", "last user update")}),
        category("System activities",
                 {count("system_seeks", "system seeks"), when("last_system_seek", "last system seek"),
                  count("system_scans", "system scans"), when("last_system_scan", "last system scan"),
                  count("system_lookups", "system lookups"), when("last_system_lookup", "last system lookup"),
                  count("system_updates", "system updates"),
                  when("last_system_update", "last system update")}),
        category("Index settings",
                 {field("is_disabled", "disabled?"), field("is_padded", "padded?"),
                  field("ignore_dup_key", "ignore duplicate key?"), field("is_hypothetical", "hypothetical?"),
                  field("allow_row_locks", "allow row locks?"),
                  field("allow_page_locks", "allow page locks?"), field("has_filter", "filtered?"),
                  field("filter_definition", "filter definition")}),
    };
}

} // namespace

IndexUsagePage::IndexUsagePage(BandedGrid* grid, GridModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_grid(grid)
    , m_splitter(new DetailSplitter)
    , m_pane(new PropertyGrid)
    , m_detail(new PropertyGridModel(this))
{
    setObjectName(QStringLiteral("IndexUsagePage"));
    m_pane->setObjectName(QStringLiteral("cxDBVerticalGrid2"));
    m_detail->setRows(detailRows());
    m_pane->setGridModel(m_detail);
    m_pane->applyInitialExpansion();
    m_pane->setHeaderWidth(150);
    m_splitter->setObjectName(QStringLiteral("IndexUsageSplitter"));
    // Both panes go into the splitter, which becomes their parent; the detail pane starts closed.
    m_splitter->setPanes(grid, m_pane);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);

    // The filter sees each key before the view does.
    grid->view()->installEventFilter(this);
    connect(grid, &BandedGrid::currentRowChanged, this, &IndexUsagePage::showRow);
    // After a reset the old row number no longer matches the rows, so the pane is cleared until
    // the next current-row change.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { showRow(-1); });
}

bool IndexUsagePage::eventFilter(QObject* watched, QEvent* event)
{
    // Typing searches the table names, whichever cell has the focus.
    if (watched == m_grid->view() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Only printable text with no Ctrl, Alt or Meta moves the focus, so shortcuts and
        // navigation keys act as usual. With no current row, the move goes to row 0.
        if (!text.isEmpty() && text.at(0).isPrint() &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            QTableView* view = m_grid->view();
            const int table = DatabaseColumns::columnOf(DatabaseColumns::layout(AnalysisPage::IndexUsage),
                                                        QStringLiteral("object_name"));
            const QModelIndex current = view->currentIndex();
            if (table >= 0 && view->model()->rowCount() > 0 && current.column() != table)
                view->setCurrentIndex(view->model()->index(qMax(current.row(), 0), table));
        }
    }
    // The key is never consumed; it goes on to the view, which now has the focus in the table-name
    // column.
    return QWidget::eventFilter(watched, event);
}

void IndexUsagePage::showRow(int row)
{
    const GridRows& rows = m_model->rows();
    // row indexes the model's rows directly; -1 or any row past the end clears the pane.
    if (row < 0 || row >= rows.rows.size())
        m_detail->clearRecord();
    else
        m_detail->setRecord(rows.fields, rows.rows[row]);
}
