#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>

class GroupRowsModel;
class QAbstractItemModel;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QModelIndex;
class QSortFilterProxyModel;
class QTableView;
class HeaderStrip;
class RowFilterModel;

// The one grid of every page: a read-only table view with an optional row of band
// captions above the column headers and an optional footer row of summaries below.
// The first band can stay fixed at the left edge while the rest scrolls sideways; rows
// and cells can be selected several at a time; typing searches the focused column; the
// header's context menu hides and shows columns and whole bands; a clipped cell shows
// its whole text as a tooltip; a header click sorts, when sorting is switched on. A filter
// box above shows only the rows with its text in a shown column (Escape clears it), and
// Ctrl+C copies the selected rows, tab-separated under their captions.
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
    ~BandedGrid() override;
    Q_DISABLE_COPY_MOVE(BandedGrid)

    QTableView* view() const { return m_view; }
    void setModel(QAbstractItemModel* model);
    // The model given to setModel (the view may show it through a sorting proxy).
    QAbstractItemModel* model() const { return m_source; }

    void setBands(const QList<Band>& bands);
    const QList<Band>& bands() const { return m_bandList; }
    // The first band stays at the left edge while the grid scrolls sideways.
    void setFirstBandFixed(bool fixed);
    void setFooters(const QList<Footer>& footers);
    // Pixel widths by column; a column given 0 fits its caption and its typical value
    // (again as rows come, wider only), until the user sizes it.
    void setColumnWidths(const QList<int>& widths);
    // A header click sorts by that column (again: the other way round).
    void setSortingEnabled(bool enabled);
    // Groups the rows by the values of a column, each group under a heading row; -1
    // shows them ungrouped.
    void setGroupColumn(int column);

    // What the grid shows, as an export writes it: the columns not hidden, in their order
    // on screen, with their captions and display formats; the bands over them (by shown
    // column); every row in the order on screen, values as the model holds them. A group's
    // heading is a row of its own with its text in the first column.
    struct Shown {
        QStringList captions;
        QStringList formats;
        QList<Band> bands;
        QList<QVariantList> rows;
    };
    Shown shown() const;

    // The footer's text for a column, empty without a summary there.
    QString footerText(int column) const;
    // The model's row of a view index, and of the focused row (-1 without one).
    int sourceRow(const QModelIndex& viewIndex) const;
    int currentRow() const;

    // Hides or shows a column, or every column of a band.
    void setColumnHidden(int column, bool hidden);
    void setBandHidden(int band, bool hidden);
    bool isColumnHidden(int column) const;

    // The filter: its box, and a page's own test of the model's rows (null: all pass),
    // run again by refilter() when the page's toggles change.
    QLineEdit* filterBox() const { return m_filterBox; }
    void setRowFilter(std::function<bool(int row)> test);
    void refilter();
    // A page's toggles, beside the filter box.
    void addFilterWidget(QWidget* widget);
    // The selected rows as Ctrl+C copies them: the shown columns' captions, then each row,
    // tab-separated, one line each; empty with nothing selected.
    QString selectedRowsText() const;

    // The header's context menu, as the user gets it (for tests).
    QMenu* createHeaderMenu();
    // The rows' context menu for the focused row, filled by rowMenuRequested (for tests).
    QMenu* createRowMenu();

Q_SIGNALS:
    void headerClicked(int column);
    // The focused row changed; the model's row, -1 when none.
    void currentRowChanged(int row);
    // A cell's context menu is about to open for the focused row (the model's row, -1 when
    // none): what is added to the menu is offered; an empty menu does not open.
    void rowMenuRequested(int row, QMenu* menu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateStrips();
    void updateFrozen();
    void updateGroupSpans();
    void applyColumnWidths();
    void fitColumns(bool mayNarrow);
    int fixedColumns() const;
    bool showClippedText(QTableView* view, const QPoint& viewportPos, const QPoint& globalPos);
    void copySelectedRows();

    QTableView* m_view;
    QTableView* m_frozen; // the fixed first band, laid over the left edge of m_view
    HeaderStrip* m_bands;
    HeaderStrip* m_footer;
    QAbstractItemModel* m_source = nullptr;
    RowFilterModel* m_filter;
    QLineEdit* m_filterBox;
    QHBoxLayout* m_filterBar;
    QSortFilterProxyModel* m_sorter = nullptr;
    GroupRowsModel* m_grouper = nullptr;
    QList<Band> m_bandList;
    QList<Footer> m_footerList;
    bool m_firstBandFixed = false;
    int m_frozenColumns = 0; // the columns held in place now: the fixed band's, or its leading ones
    int m_frozenWidth = 0;
    QList<int> m_bandWidths; // the fixed band's columns as wide as they would be with room; -1 unknown
    bool m_fittingFrozen = false;
    QList<int> m_columnWidths; // as given to setColumnWidths
    QSet<int> m_fittedColumns; // the columns whose width follows their caption and values
    bool m_fittingColumns = false;
};
