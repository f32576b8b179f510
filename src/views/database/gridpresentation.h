#pragma once

#include <QIdentityProxyModel>
#include <QSet>

// How the analysis grids draw what a grid model holds: the named columns bold, caption
// and cells, and yes/no values as check marks instead of words. Values, captions and
// every other role pass through unchanged, so footers, sorting and exports read the
// model's own values.
class GridPresentation final : public QIdentityProxyModel {
    Q_OBJECT
public:
    explicit GridPresentation(QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(GridPresentation)

    void setBoldColumns(const QSet<int>& columns);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVariant boldFont() const;

    QSet<int> m_bold;
};
