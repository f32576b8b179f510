#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

// A two-column tree over one record: categories holding rows, each row showing one
// field of the record (caption, value). Rows may have child rows. Read-only.
//
// A row without a caption shows its field's name. Values are shown in the row's display
// format (none: the value's plain text; true and false as "Yes" and "No"), bold unless
// the row says otherwise; categories are bold too. Each cell's tooltip is its whole text.
class PropertyGridModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    struct Row {
        QString caption;
        QString field;         // empty for a category
        QString format;        // DisplayFormat notation
        bool expanded = true;  // a category or a row with children starts open
        QList<Row> children;   // nested rows (of a category, or of a row)
        int lines = 1;         // lines of text the value takes: more than one wraps it (a memo)
        bool boldValue = true; // the value in bold
    };

    explicit PropertyGridModel(QObject* parent = nullptr);
    ~PropertyGridModel() override;
    Q_DISABLE_COPY_MOVE(PropertyGridModel)

    void setRows(const QList<Row>& rows);
    // The record shown; values are looked up by field name, case-insensitively.
    void setRecord(const QStringList& fields, const QVariantList& values);
    void clearRecord();

    bool isCategory(const QModelIndex& index) const;
    bool initiallyExpanded(const QModelIndex& index) const;
    QString fieldOf(const QModelIndex& index) const;
    // The caption shown: the row's own, else its field's name.
    QString captionOf(const QModelIndex& index) const;
    int linesOf(const QModelIndex& index) const;
    // The cell text of a field's value, as shown.
    QString valueText(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Node;
    Node* nodeOf(const QModelIndex& index) const;
    QVariant valueOf(const QString& field) const;

    std::unique_ptr<Node> m_root;
    QStringList m_fields;
    QVariantList m_values;
};
