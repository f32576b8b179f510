/*
 * Overrides data and headerData of an identity proxy for the font and check-state roles, leaving
 * every other call to the source model.
 */
#include "views/database/gridpresentation.h"

#include <QFont>

GridPresentation::GridPresentation(QObject* parent)
    : QIdentityProxyModel(parent)
{}

void GridPresentation::setBoldColumns(const QSet<int>& columns)
{
    m_bold = columns;
    // Tells attached views that the font of every cell and caption may have changed, so a new bold
    // set shows without a reset. Nothing is sent for an empty model.
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::FontRole});
    if (columnCount() > 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

QVariant GridPresentation::boldFont() const
{
    QFont bold;
    bold.setBold(true);
    return bold;
}

QVariant GridPresentation::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::FontRole && m_bold.contains(index.column()))
        return boldFont();
    if (role == Qt::DisplayRole || role == Qt::CheckStateRole) {
        // Booleans are judged by their edit value. Their display text becomes empty and the check
        // state comes from true or false, so a true cell shows only a checked box. A null bool
        // falls through unchanged.
        const QVariant value = QIdentityProxyModel::data(index, Qt::EditRole);
        if (value.typeId() == QMetaType::Bool && !value.isNull()) {
            if (role == Qt::DisplayRole)
                return QString();
            return int(value.toBool() ? Qt::Checked : Qt::Unchecked);
        }
    }
    return QIdentityProxyModel::data(index, role);
}

QVariant GridPresentation::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::FontRole && orientation == Qt::Horizontal && m_bold.contains(section))
        return boldFont();
    return QIdentityProxyModel::headerData(section, orientation, role);
}
