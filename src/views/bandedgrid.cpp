#include "views/bandedgrid.h"

#include "views/displayformat.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QVBoxLayout>

#include <limits>

// A row of cells painted in line with the table's column sections: used for the
// band captions above the header and the summaries below the rows.
class HeaderStrip final : public QWidget {
public:
    struct Cell {
        int first = 0;
        int count = 1;
        QString text;
        bool bold = false;
    };

    HeaderStrip(QTableView* view, QWidget* parent)
        : QWidget(parent)
        , m_view(view)
    {
        setFixedHeight(fontMetrics().height() + 8);
    }

    void setCells(QList<Cell> cells)
    {
        m_cells = std::move(cells);
        setVisible(!m_cells.isEmpty());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QHeaderView* header = m_view->horizontalHeader();
        const int offset = m_view->viewport()->mapTo(this, QPoint(0, 0)).x();
        for (const Cell& cell : m_cells) {
            if (cell.first >= header->count())
                continue;
            const int last = qMin(cell.first + cell.count, header->count()) - 1;
            const int x0 = header->sectionViewportPosition(cell.first);
            const int x1 = header->sectionViewportPosition(last) + header->sectionSize(last);
            QStyleOptionHeader opt;
            opt.initFrom(this);
            opt.rect = QRect(offset + x0, 0, x1 - x0, height());
            opt.text = cell.text;
            opt.textAlignment = Qt::AlignCenter;
            opt.section = cell.first;
            QFont f = font();
            f.setBold(cell.bold);
            p.setFont(f);
            style()->drawControl(QStyle::CE_Header, &opt, &p, this);
        }
    }

private:
    QTableView* m_view;
    QList<Cell> m_cells;
};

BandedGrid::BandedGrid(QWidget* parent)
    : QWidget(parent)
    , m_view(new QTableView(this))
    , m_bands(new HeaderStrip(m_view, this))
    , m_footer(new HeaderStrip(m_view, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bands);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);
    m_bands->hide();
    m_footer->hide();

    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setAlternatingRowColors(true);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_view->verticalHeader()->setVisible(false);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->horizontalHeader()->setSectionsClickable(true);

    QHeaderView* header = m_view->horizontalHeader();
    connect(header, &QHeaderView::sectionClicked, this, &BandedGrid::headerClicked);
    auto repaint = [this] {
        m_bands->update();
        m_footer->update();
    };
    connect(header, &QHeaderView::sectionResized, this, repaint);
    connect(header, &QHeaderView::geometriesChanged, this, repaint);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
}

void BandedGrid::setModel(QAbstractItemModel* model)
{
    if (QAbstractItemModel* old = m_view->model())
        disconnect(old, nullptr, this, nullptr);
    m_view->setModel(model);
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, &BandedGrid::updateStrips);
        connect(model, &QAbstractItemModel::rowsInserted, this, &BandedGrid::updateStrips);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &BandedGrid::updateStrips);
        connect(model, &QAbstractItemModel::dataChanged, this, &BandedGrid::updateStrips);
    }
    updateStrips();
}

QAbstractItemModel* BandedGrid::model() const
{
    return m_view->model();
}

void BandedGrid::setBands(const QList<Band>& bands)
{
    m_bandList = bands;
    updateStrips();
}

void BandedGrid::setFooters(const QList<Footer>& footers)
{
    m_footerList = footers;
    updateStrips();
}

void BandedGrid::setColumnWidths(const QList<int>& widths)
{
    for (int i = 0; i < widths.size(); ++i)
        if (widths[i] > 0)
            m_view->setColumnWidth(i, widths[i]);
}

QString BandedGrid::footerText(int column) const
{
    const QAbstractItemModel* m = m_view->model();
    if (!m)
        return {};
    for (const Footer& f : m_footerList) {
        if (f.column != column)
            continue;
        const int rows = m->rowCount();
        if (f.kind == Summary::Count)
            return QLocale().toString(rows);
        double sum = 0, lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
        int n = 0;
        for (int r = 0; r < rows; ++r) {
            const QVariant v = m->index(r, column).data(Qt::EditRole);
            if (v.isNull() || !v.isValid())
                continue;
            const double d = v.toDouble();
            sum += d;
            lo = qMin(lo, d);
            hi = qMax(hi, d);
            ++n;
        }
        double result = 0;
        switch (f.kind) {
        case Summary::Sum:
            result = sum;
            break;
        case Summary::Average:
            result = n ? sum / n : 0;
            break;
        case Summary::Min:
            result = n ? lo : 0;
            break;
        case Summary::Max:
            result = n ? hi : 0;
            break;
        case Summary::Count:
            break;
        }
        return DisplayFormat::format(result, f.format.isEmpty() ? QStringLiteral("###,##0.##") : f.format);
    }
    return {};
}

void BandedGrid::updateStrips()
{
    QList<HeaderStrip::Cell> bands;
    for (const Band& b : m_bandList)
        bands.append({b.firstColumn, b.columnCount, b.caption, true});
    m_bands->setCells(bands);

    QList<HeaderStrip::Cell> footers;
    for (const Footer& f : m_footerList)
        footers.append({f.column, 1, footerText(f.column), true});
    m_footer->setCells(footers);
}
