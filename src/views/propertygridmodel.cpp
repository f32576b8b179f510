/*
 * Serves a tree of Row definitions as a two-column item model of captions and values, each value
 * looked up by field name in the current record. setRows copies the rows into a tree of Node
 * objects owned by the root and resets the model. setRecord only swaps the names and values and
 * reports every value cell changed, so views keep shape and expansion. Each index carries a
 * pointer to its Node, and parent() follows the Node's parent link. A row with no field is a
 * category: a caption with no value.
 */
#include "views/propertygridmodel.h"

#include "views/displayformat.h"
#include "views/gridmodel.h"

#include <QFont>

#include <algorithm>

// indexInParent lets parent() build the parent's index without searching its siblings.
struct PropertyGridModel::Node {
    Row row;
    Node* parent = nullptr;
    int indexInParent = 0;
    std::vector<std::unique_ptr<Node>> children;

    static std::unique_ptr<Node> build(const Row& r, Node* parent, int index)
    {
        auto n = std::make_unique<Node>();
        n->row = r;
        // The subtree lives only as child nodes, so each Row's children are held once.
        n->row.children.clear();
        n->parent = parent;
        n->indexInParent = index;
        for (int i = 0; i < r.children.size(); ++i)
            n->children.push_back(build(r.children[i], n.get(), i));
        return n;
    }
};

PropertyGridModel::PropertyGridModel(QObject* parent)
    : QAbstractItemModel(parent)
    , m_root(std::make_unique<Node>())
{}

PropertyGridModel::~PropertyGridModel() = default;

void PropertyGridModel::setRows(const QList<Row>& rows)
{
    beginResetModel();
    Row top;
    top.children = rows;
    // The rows become children of an empty top row whose node is the invisible root; the old
    // nodes, which earlier indexes point at, are freed inside the reset.
    m_root = Node::build(top, nullptr, 0);
    endResetModel();
}

void PropertyGridModel::setRecord(const QStringList& fields, const QVariantList& values)
{
    m_fields = fields;
    m_values = values;
    // Only values change; the tree keeps its shape and expansion.
    std::function<void(const QModelIndex&)> touch = [&](const QModelIndex& parent) {
        const int n = rowCount(parent);
        if (n == 0)
            return;
        Q_EMIT dataChanged(index(0, 1, parent), index(n - 1, 1, parent));
        for (int i = 0; i < n; ++i)
            touch(index(i, 0, parent));
    };
    touch({});
}

void PropertyGridModel::clearRecord()
{
    // With no names every lookup fails, so each value shows what DisplayFormat makes of an invalid
    // QVariant.
    setRecord({}, {});
}

PropertyGridModel::Node* PropertyGridModel::nodeOf(const QModelIndex& index) const
{
    // An invalid index stands for the root, so top-level rows come from the same code as nested
    // ones.
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_root.get();
}

bool PropertyGridModel::isCategory(const QModelIndex& index) const
{
    return index.isValid() && nodeOf(index)->row.field.isEmpty();
}

bool PropertyGridModel::initiallyExpanded(const QModelIndex& index) const
{
    return index.isValid() && nodeOf(index)->row.expanded;
}

QString PropertyGridModel::fieldOf(const QModelIndex& index) const
{
    return index.isValid() ? nodeOf(index)->row.field : QString();
}

QString PropertyGridModel::captionOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    const Row& r = nodeOf(index)->row;
    return r.caption.isEmpty() ? r.field : r.caption;
}

int PropertyGridModel::linesOf(const QModelIndex& index) const
{
    // A row asking for fewer than one line still counts as one.
    return index.isValid() ? std::max(1, nodeOf(index)->row.lines) : 1;
}

QString PropertyGridModel::valueText(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    const Row& r = nodeOf(index)->row;
    if (r.field.isEmpty())
        return {};
    const QVariant v = valueOf(r.field);
    // Only a boolean without a format reads Yes or No; everything else goes through DisplayFormat.
    if (v.typeId() == QMetaType::Bool && r.format.isEmpty())
        return v.toBool() ? QStringLiteral("Yes") : QStringLiteral("No");
    return DisplayFormat::format(v, r.format);
}

QVariant PropertyGridModel::valueOf(const QString& field) const
{
    // A negative index, or one past the end of a shorter values list, gives an invalid QVariant.
    const int i = fieldIndex(m_fields, field);
    return i >= 0 && i < m_values.size() ? m_values[i] : QVariant();
}

QModelIndex PropertyGridModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    Node* p = nodeOf(parent);
    // hasIndex has checked the row against rowCount, so the child exists; the raw pointer stays
    // good only until the next setRows.
    return createIndex(row, column, p->children[size_t(row)].get());
}

QModelIndex PropertyGridModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    Node* p = nodeOf(child)->parent;
    // Children of the root are top level and so have an invalid parent.
    if (!p || p == m_root.get())
        return {};
    return createIndex(p->indexInParent, 0, p);
}

int PropertyGridModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children, so a value cell never opens a subtree.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(nodeOf(parent)->children.size());
}

int PropertyGridModel::columnCount(const QModelIndex&) const
{
    return 2;
}

QVariant PropertyGridModel::data(const QModelIndex& index, int role) const
{
    // A view asks for its current cell even when there is none (Ctrl+C in an empty grid):
    // nothing to show, nothing to warn about.
    if (!index.isValid())
        return {};
    // IndexIsValid also confirms the index belongs to this model and lies in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Row& r = nodeOf(index)->row;
    const bool category = r.field.isEmpty();
    const bool value = index.column() == 1;
    switch (role) {
    case Qt::DisplayRole:
        if (!value)
            return captionOf(index);
        return category ? QVariant() : QVariant(valueText(index));
    case Qt::EditRole:
        return value ? valueOf(r.field) : QVariant(captionOf(index));
    case Qt::FontRole:
        // Category captions are always bold; a value is bold only when its row asks for it.
        if (category || (value && r.boldValue)) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    case Qt::TextAlignmentRole:
        // Multi-line values sit top left so their lines read down; single-line values align right.
        if (value)
            return QVariant::fromValue(r.lines > 1 ? Qt::AlignTop | Qt::AlignLeft
                                                   : Qt::AlignVCenter | Qt::AlignRight);
        return QVariant::fromValue(Qt::AlignVCenter | Qt::AlignLeft);
    case Qt::ToolTipRole: {
        // The whole text, however narrow the column: a caption, or a value under its caption.
        if (!value)
            return captionOf(index);
        // An empty value gets no tooltip; others read "Caption: value".
        const QString text = category ? QString() : valueText(index);
        return text.isEmpty() ? QVariant() : QVariant(captionOf(index) + QStringLiteral(": ") + text);
    }
    default:
        return {};
    }
}

QVariant PropertyGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return section == 0 ? QStringLiteral("Property") : QStringLiteral("Value");
    return {};
}
