#pragma once

#include <QSortFilterProxyModel>

#include <functional>

// The rows of a grid that pass its filter: those whose shown text contains the filter's
// text (case-insensitive) in any shown column, and that a page's own test lets through.
class RowFilterModel final : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using ColumnShown = std::function<bool(int column)>;
    using RowTest = std::function<bool(int sourceRow)>;

    explicit RowFilterModel(QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(RowFilterModel)

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setColumnShown(ColumnShown shown);
    // Null lets every row through.
    void setRowTest(RowTest test);
    // After the columns shown or the page's test changed their minds.
    void refilter();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString m_text;
    ColumnShown m_shown;
    RowTest m_test;
};
