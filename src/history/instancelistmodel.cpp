/*
 * Keeps a flat list of instance names in step with the HistoryStore. A full reset from instances()
 * happens whenever the store opens, closes or finishes loading a server's list, and a single row
 * is appended when a name is registered. The constructor fills the list at once only when the
 * store is already open.
 */
#include "history/instancelistmodel.h"

#include "history/historystore.h"

InstanceListModel::InstanceListModel(HistoryStore* store, QObject* parent)
    : QAbstractListModel(parent)
    , m_store(store)
{
    connect(store, &HistoryStore::opened, this, &InstanceListModel::reload);
    connect(store, &HistoryStore::closed, this, &InstanceListModel::reload);
    connect(store, &HistoryStore::instanceRegistered, this, &InstanceListModel::append);
    connect(store, &HistoryStore::instancesLoaded, this, &InstanceListModel::reload);
    if (store->isOpen())
        reload();
}

void InstanceListModel::reload()
{
    // The names are read before beginResetModel(), so if instances() throws, the model is left as
    // it was rather than halfway through a reset.
    QStringList names = m_store->instances();
    beginResetModel();
    m_names = std::move(names);
    endResetModel();
}

void InstanceListModel::append(const QString& name)
{
    // A name that a reload has already listed is not added a second time.
    if (m_names.contains(name))
        return;
    const int row = int(m_names.size());
    beginInsertRows({}, row, row);
    m_names.append(name);
    endInsertRows();
}

int InstanceListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_names.size());
}

QVariant InstanceListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= m_names.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_names.at(index.row());
    return {};
}
