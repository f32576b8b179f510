#pragma once

#include <QString>
#include <QWidget>

class BandedGrid;
class QComboBox;
class QSpinBox;

// "Top SPROC (2K5+)": the costliest procedures of the plan cache, ranked by the measure
// chosen above the grid and limited to the number asked for.
class TopProceduresPage final : public QWidget {
    Q_OBJECT
public:
    explicit TopProceduresPage(BandedGrid* grid, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(TopProceduresPage)

    // The ranking's code: the first character of the chosen entry ("4" for CPU).
    QString orderCode() const;
    int topCount() const;

    QComboBox* orderBox() const { return m_order; }
    QSpinBox* topBox() const { return m_top; }

private:
    QComboBox* m_order;
    QSpinBox* m_top;
};
