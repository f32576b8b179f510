#include "views/headerstrip.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QTableView>

HeaderStrip::HeaderStrip(QTableView* view, QWidget* parent)
    : QWidget(parent)
    , m_view(view)
{
    setFixedHeight(fontMetrics().height() + 8);
}

void HeaderStrip::setCells(QList<Cell> cells)
{
    m_cells = std::move(cells);
    setVisible(!m_cells.isEmpty());
    update();
}

void HeaderStrip::setFixedRight(int pixels)
{
    if (pixels == m_fixedRight)
        return;
    m_fixedRight = pixels;
    update();
}

void HeaderStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QHeaderView* header = m_view->horizontalHeader();
    int fixedRight = m_fixedRight; // where the fixed columns end, in viewport coordinates
    // Both widgets map to their window: the viewport is not inside the strip.
    const int offset =
        m_view->viewport()->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
    auto paintCell = [&](const Cell& cell) {
        // The span of the cell's visible sections; in content coordinates when fixed.
        int x0 = INT_MAX;
        int x1 = INT_MIN;
        for (int c = cell.first; c < cell.first + cell.count && c < header->count(); ++c) {
            if (header->isSectionHidden(c))
                continue;
            const int x = cell.fixed ? header->sectionPosition(c) : header->sectionViewportPosition(c);
            x0 = std::min(x0, x);
            x1 = std::max(x1, x + header->sectionSize(c));
        }
        if (x0 >= x1)
            return;
        // The caption is centred in the part of the band that is in view.
        x0 = std::max(x0, cell.fixed ? 0 : fixedRight);
        x1 = std::min(x1, m_view->viewport()->width());
        if (x0 >= x1)
            return;
        QStyleOptionHeader opt;
        opt.initFrom(this);
        opt.rect = QRect(offset + x0, 0, x1 - x0, height());
        opt.text = fontMetrics().elidedText(cell.text, Qt::ElideRight, x1 - x0 - 6);
        opt.textAlignment = Qt::AlignCenter;
        opt.section = cell.first;
        QFont f = font();
        f.setBold(cell.bold);
        p.setFont(f);
        style()->drawControl(QStyle::CE_Header, &opt, &p, this);
    };
    for (const Cell& cell : m_cells)
        if (cell.fixed)
            for (int c = cell.first; c < cell.first + cell.count && c < header->count(); ++c)
                if (!header->isSectionHidden(c))
                    fixedRight = std::max(fixedRight, header->sectionPosition(c) + header->sectionSize(c));
    // Fixed cells last, over whatever scrolled beneath them.
    for (const Cell& cell : m_cells)
        if (!cell.fixed)
            paintCell(cell);
    for (const Cell& cell : m_cells)
        if (cell.fixed)
            paintCell(cell);
}
