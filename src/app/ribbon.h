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

private:
    QBoxLayout* smallSlot(bool startsSubgroup);
    void addSeparator();

    QHBoxLayout* m_columns;
    QBoxLayout* m_currentColumn = nullptr;
    int m_itemsInColumn = 0;
};

// The ribbon: a single tab whose header is hidden, holding groups side by side.
class Ribbon final : public QWidget {
    Q_OBJECT
public:
    explicit Ribbon(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(Ribbon)

    RibbonGroup* addGroup(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* m_groups;
};
