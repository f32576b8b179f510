#pragma once

#include <QIcon>
#include <QWidget>

class QBoxLayout;
class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QSpinBox;
class QToolButton;

// One group of the ribbon: columns of items above a caption line. Large buttons take
// a whole column; small items stack up to three to a column; a subgroup starts a new
// column behind a thin separator.
class RibbonGroup final : public QWidget {
    Q_OBJECT
public:
    RibbonGroup(const QString& caption, QWidget* parent);
    Q_DISABLE_COPY_MOVE(RibbonGroup)

    QToolButton* addLargeButton(const QString& name, const QString& caption, const QIcon& icon,
                                bool startsSubgroup = false);
    QToolButton* addButton(const QString& name, const QString& caption, const QIcon& icon,
                           bool startsSubgroup = false);
    QSpinBox* addSpin(const QString& name, const QString& caption, int width, int minimum, int maximum,
                      int value);
    QCheckBox* addCheck(const QString& name, const QString& caption, const QIcon& icon, bool startsSubgroup);

    // The small buttons of each column, left to right: what a narrow window shows as
    // icons only.
    const QList<QList<QToolButton*>>& buttonColumns() const { return m_buttonColumns; }

private:
    QBoxLayout* smallSlot(bool startsSubgroup);
    void addSeparator();

    QHBoxLayout* m_columns;
    QBoxLayout* m_currentColumn = nullptr;
    int m_itemsInColumn = 0;
    QList<QList<QToolButton*>> m_buttonColumns;
};

// The ribbon: a single tab whose header is hidden, holding groups side by side. When
// the window is too narrow for every caption, columns of small buttons show their icons
// only (their captions stay in the tooltips), in the order given by setCompactOrder.
class Ribbon final : public QWidget {
    Q_OBJECT
public:
    explicit Ribbon(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(Ribbon)

    RibbonGroup* addGroup(const QString& caption);
    // The button columns that give up their captions first, first to last.
    void setCompactOrder(const QList<QList<QToolButton*>>& columns);
    // How many of them show icons only now.
    int compactColumns() const { return m_compacted; }

    // The width with every caption shown, and with all compactable columns as icons.
    int fullWidth() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void compact(int columns);
    // The layout's width with so many columns as icons, measured once: measuring switches
    // the buttons, which asks for a new layout, so it must not happen inside a size hint.
    int widthWith(int columns) const;
    void measure();

    QHBoxLayout* m_groups;
    QList<QList<QToolButton*>> m_compactOrder;
    int m_compacted = 0;
    QList<int> m_widths; // by number of icon-only columns; empty until measured
};
