#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QTableView;

// A row of cells painted in line with a table's column sections: the band captions above
// a grid's header and the summaries below its rows. A cell spans columns; hidden columns
// take no room, and a fixed cell stays at the left edge while the table scrolls.
class HeaderStrip final : public QWidget {
public:
    struct Cell {
        int first = 0;
        int count = 1;
        QString text;
        bool bold = false;
        bool fixed = false;
    };

    HeaderStrip(QTableView* view, QWidget* parent);
    Q_DISABLE_COPY_MOVE(HeaderStrip)

    void setCells(QList<Cell> cells);
    // Where the table's fixed columns end, in viewport pixels: the other cells are drawn
    // only to the right of it, as their columns are.
    void setFixedRight(int pixels);
    const QList<Cell>& cells() const { return m_cells; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTableView* m_view;
    QList<Cell> m_cells;
    int m_fixedRight = 0;
};
