#pragma once

#include <QChartView>
#include <QList>
#include <QString>

class QBarCategoryAxis;
class QGraphicsTextItem;
class QStackedBarSeries;
class QValueAxis;

// The "Wait Detail" bar chart: one bar per wait category, each in its own colour, with a
// mark above it giving the category and its value. No title, no legend, flat.
class WaitBarChart final : public QChartView {
    Q_OBJECT
public:
    struct Bar {
        QString label;
        double value = 0;
    };

    explicit WaitBarChart(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(WaitBarChart)

    // Replaces the bars, in the order given.
    void setBars(const QList<Bar>& bars);
    const QList<Bar>& bars() const { return m_bars; }
    // The text of a bar's mark.
    QString markText(int bar) const;
    // The colour a bar is drawn in.
    static QColor barColour(int bar);
    // The marks stand upright: the slots are too narrow for their words across.
    bool marksUpright() const { return m_upright; }
    // Where each mark is drawn, in the chart's coordinates.
    QList<QRectF> markRects() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeMarks();

    QStackedBarSeries* m_series;
    QBarCategoryAxis* m_x;
    QValueAxis* m_y;
    QList<Bar> m_bars;
    QList<QGraphicsTextItem*> m_marks;
    bool m_upright = false;
};
