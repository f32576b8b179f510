#pragma once

#include <QAbstractListModel>
#include <QStringList>

class HistoryStore;

// The monitored instances of SQLInstanceTbl, for the pages' instance boxes. Reloads
// when the store opens or closes and grows at once when a name is registered.
class InstanceListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit InstanceListModel(HistoryStore* store, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(InstanceListModel)

    // Reads the list again; throws TolvaneError when the table cannot be read.
    void reload();
    const QStringList& names() const { return m_names; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    void append(const QString& name);

    HistoryStore* m_store;
    QStringList m_names;
};
