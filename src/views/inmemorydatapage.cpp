/*
 * Builds the in-memory data page: a strip of tool buttons and a row-count label above a
 * BandedGrid, which shows the MemTable through a MemTableModel. Date-time cells go through
 * DateTimeDelegate so that seconds show. Column widths are set again after each model reset.
 * Refresh switches the table's display updates on only around the refresh itself. Export is only
 * signalled, for the owner to carry out.
 */
#include "views/inmemorydatapage.h"

#include "sampling/memtable.h"
#include "sampling/memtablemodel.h"
#include "views/bandedgrid.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The grid's default look of a date-time: the locale's short date and its time with seconds,
// so that samples a few seconds apart do not look alike.
class DateTimeDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        // Values other than date-times keep the default text.
        if (value.typeId() != QMetaType::QDateTime)
            return QStyledItemDelegate::displayText(value, locale);
        QString time = locale.timeFormat(QLocale::ShortFormat);
        // When the locale's short time has no seconds, each "mm" becomes "mm:ss", so "HH:mm"
        // becomes "HH:mm:ss". A format that already has seconds is left as it is.
        if (!time.contains(QLatin1Char('s')))
            time.replace(QLatin1String("mm"), QLatin1String("mm:ss"));
        return locale.toString(value.toDateTime(),
                               locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + time);
    }
};

// The hint serves as both tool tip and status tip. The icon comes from the parent's style, so
// parent must not be null.
QToolButton* toolButton(const QString& name, const QString& text, const QString& hint,
                        QStyle::StandardPixmap icon, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setStatusTip(hint);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    return b;
}

} // namespace

InMemoryDataPage::InMemoryDataPage(MemTable* table, QWidget* parent)
    : QWidget(parent)
    , m_table(table)
    , m_model(new MemTableModel(table, this))
    , m_grid(new BandedGrid(this))
    , m_export(toolButton(QStringLiteral("btnExportTxt"), QStringLiteral("Save grid view"),
                          QStringLiteral("Save grid view"), QStyle::SP_DialogSaveButton, this))
    , m_refresh(toolButton(QStringLiteral("btnRefresh"), QStringLiteral("Execute"),
                           QStringLiteral("Refresh in-memory data"), QStyle::SP_BrowserReload, this))
    , m_count(new QLabel(QStringLiteral("In-memory Rows:"), this))
{
    setObjectName(QStringLiteral("tbInMemoryContent"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("tbrInMemory"));
    auto* bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(4, 2, 4, 2);
    bar->addWidget(m_export);
    bar->addWidget(m_refresh);
    bar->addSpacing(16);
    m_count->setObjectName(QStringLiteral("lblRecordCount"));
    bar->addWidget(m_count);
    bar->addStretch(1);
    layout->addWidget(toolbar);
    layout->addWidget(m_grid, 1);

    m_grid->setObjectName(QStringLiteral("DBGridActiveData"));
    m_grid->setModel(m_model);
    // The delegate is parented to the view and goes with it.
    m_grid->view()->setItemDelegate(new DateTimeDelegate(m_grid->view()));
    // Most columns are narrower than their field name: show the name's beginning.
    m_grid->view()->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A reset puts the sections back to the default width.
    connect(m_model, &QAbstractItemModel::modelReset, this, &InMemoryDataPage::applyColumnWidths);
    // This covers the columns present at construction; later resets come through the connection
    // above.
    applyColumnWidths();

    connect(m_export, &QToolButton::clicked, this, &InMemoryDataPage::exportRequested);
    connect(m_refresh, &QToolButton::clicked, this, &InMemoryDataPage::refreshGrid);
}

void InMemoryDataPage::setRecordCount(int rows)
{
    // The whole text is rebuilt on each call.
    m_count->setText(QStringLiteral("In-memory Rows: ") + QString::number(rows));
}

void InMemoryDataPage::refreshGrid()
{
    // Without a table there is nothing to refresh.
    if (!m_table)
        return;
    // Updates must be on while refresh runs and off again afterwards, so later samples leave the
    // grid as it was.
    m_table->setDisplayUpdatesEnabled(true);
    m_table->refresh();
    m_table->setDisplayUpdatesEnabled(false);
}

void InMemoryDataPage::applyColumnWidths()
{
    QList<int> widths;
    // Widths are chosen by header text, so a column keeps its width wherever it sits. Two named
    // fields take the header's default section size, and any other field takes 64.
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const QString field = m_model->headerData(c, Qt::Horizontal).toString();
        if (field == u"SQLInstance")
            widths.append(130);
        else if (field == u"collection_time")
            widths.append(146);
        else if (field == u"SQLCPUUsage" || field == u"MBSecRead")
            widths.append(m_grid->view()->horizontalHeader()->defaultSectionSize());
        else
            widths.append(64);
    }
    // One width per column, in column order.
    m_grid->setColumnWidths(widths);
}
