/*
 * Filters a source model's rows, first by the page's row test and then by a case-insensitive text
 * match over the shown columns. setText and setRowTest re-run the filter themselves, but a new
 * column test waits until refilter is called.
 */
#include "views/rowfiltermodel.h"

RowFilterModel::RowFilterModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{}

void RowFilterModel::setText(const QString& text)
{
    // Setting the same text again does no filtering pass.
    if (text == m_text)
        return;
    m_text = text;
    refilter();
}

void RowFilterModel::setColumnShown(ColumnShown shown)
{
    m_shown = std::move(shown);
}

void RowFilterModel::setRowTest(RowTest test)
{
    m_test = std::move(test);
    refilter();
}

void RowFilterModel::refilter()
{
    invalidateFilter();
}

bool RowFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (m_test && !m_test(sourceRow))
        return false;
    // Surrounding spaces are dropped, so text of only spaces shows every row the test passes.
    const QString needle = m_text.trimmed();
    if (needle.isEmpty())
        return true;
    const QAbstractItemModel* model = sourceModel();
    for (int c = 0; c < model->columnCount(sourceParent); ++c) {
        if (m_shown && !m_shown(c))
            continue;
        const QString text = model->index(sourceRow, c, sourceParent).data(Qt::DisplayRole).toString();
        if (text.contains(needle, Qt::CaseInsensitive))
            return true;
    }
    return false;
}
