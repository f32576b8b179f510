#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QAbstractItemModel;
class QTableView;
class HeaderStrip;

// The one grid of every page: a read-only table view with an optional row of band
// captions above the column headers and an optional footer row of summaries below.
class BandedGrid final : public QWidget {
    Q_OBJECT
public:
    struct Band {
        QString caption;
        int firstColumn = 0;
        int columnCount = 1;
    };
    enum class Summary { Count, Sum, Average, Min, Max };
    struct Footer {
        int column = 0;
        Summary kind = Summary::Sum;
        QString format; // DisplayFormat notation, e.g. "###,##0"
    };

    explicit BandedGrid(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(BandedGrid)

    QTableView* view() const { return m_view; }
    void setModel(QAbstractItemModel* model);
    QAbstractItemModel* model() const;

    void setBands(const QList<Band>& bands);
    void setFooters(const QList<Footer>& footers);
    // Pixel widths by column; 0 keeps the default.
    void setColumnWidths(const QList<int>& widths);

    // The footer's text for a column, empty without a summary there.
    QString footerText(int column) const;

Q_SIGNALS:
    void headerClicked(int column);

private:
    void updateStrips();

    QTableView* m_view;
    HeaderStrip* m_bands;
    HeaderStrip* m_footer;
    QList<Band> m_bandList;
    QList<Footer> m_footerList;
};
