/*
 * Presents an owned tree of TypeTreeNode as a one-column item model. Each index's internal pointer
 * is its node, its row is node->row, and parent() follows node->parent, so the nodes must be
 * linked consistently. Ticks change only through setData: it calls setTicked, recomputes anyTicked
 * over the whole tree, and emits dataChanged for the node, each of its descendants and each of its
 * ancestors. Icons come from a TypeIcons cache that every setNodes empties.
 */
#include "typetreemodel.h"

#include <algorithm>

namespace {

// Recursive search that stops at the first ticked node at any depth.
bool anyTickedIn(const TypeTreeModel::Nodes &nodes) {
    return std::any_of(nodes.begin(), nodes.end(), [](const auto &node) {
        return node->ticked || anyTickedIn(node->children);
    });
}

}  // namespace

TypeTreeModel::TypeTreeModel(QObject *parent) : QAbstractItemModel(parent) {}

void TypeTreeModel::setNodes(Nodes nodes, const QIcon &defaultIcon) {
    // The model reset makes views drop every index that points into the old nodes before those
    // nodes are freed.
    beginResetModel();
    m_nodes = std::move(nodes);
    m_defaultIcon = defaultIcon;
    // Empties the icon cache. With no metadata, only the picture lookup that data() uses still
    // yields icons.
    m_icons.reset(nullptr);
    m_anyTicked = anyTickedIn(m_nodes);
    endResetModel();
}

const TypeTreeNode *TypeTreeModel::node(const QModelIndex &index) const {
    return index.isValid() ? static_cast<const TypeTreeNode *>(index.internalPointer()) : nullptr;
}

const TypeTreeModel::Nodes &TypeTreeModel::childrenOf(const QModelIndex &parent) const {
    const TypeTreeNode *above = node(parent);
    // An invalid parent stands for the root, whose children are the top-level nodes.
    return above ? above->children : m_nodes;
}

QModelIndex TypeTreeModel::indexOf(const TypeTreeNode *node) const {
    // Relies on node->row being the node's position among its siblings.
    return node ? createIndex(node->row, 0, const_cast<TypeTreeNode *>(node)) : QModelIndex();
}

QModelIndex TypeTreeModel::index(int row, int column, const QModelIndex &parent) const {
    const Nodes &children = childrenOf(parent);
    // Only column 0 exists, and any row outside the children gives an invalid index.
    if (column != 0 || row < 0 || size_t(row) >= children.size()) {
        return {};
    }
    return createIndex(row, 0, children[size_t(row)].get());
}

QModelIndex TypeTreeModel::parent(const QModelIndex &index) const {
    const TypeTreeNode *child = node(index);
    // A top-level node's parent pointer is null, which yields the invalid root index.
    return child ? indexOf(child->parent) : QModelIndex();
}

int TypeTreeModel::rowCount(const QModelIndex &parent) const {
    // Only column 0 has children, as Qt's tree views expect.
    return parent.column() > 0 ? 0 : int(childrenOf(parent).size());
}

int TypeTreeModel::columnCount(const QModelIndex &) const {
    return 1;
}

QVariant TypeTreeModel::data(const QModelIndex &index, int role) const {
    const TypeTreeNode *shown = node(index);
    if (!shown) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return shown->name;
        case Qt::CheckStateRole:
            return shown->ticked ? Qt::Checked : Qt::Unchecked;
        case Qt::DecorationRole:
            if (!shown->icon.isNull()) {
                // Icons are cached by the image's cache key, so a picture shared by many types is
                // converted once.
                return m_icons.of(shown->icon);
            }
            // A node without its own picture shows the default icon only when it is marked for it.
            return shown->defaultIcon ? QVariant(m_defaultIcon) : QVariant();
        default:
            return {};
    }
}

bool TypeTreeModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    // The model owns the nodes, so a node reached through the const accessor may be changed here.
    auto *changed = const_cast<TypeTreeNode *>(node(index));
    if (!changed || role != Qt::CheckStateRole) {
        return false;
    }
    // Any state other than Checked, such as partially checked, unticks the node.
    setTicked(*changed, value.toInt() == Qt::Checked);
    m_anyTicked = anyTickedIn(m_nodes);
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    subtreeTicksChanged(*changed);
    // Each ancestor is notified, one at a time, up to the top level.
    for (const TypeTreeNode *above = changed->parent; above; above = above->parent) {
        const QModelIndex aboveIndex = indexOf(above);
        Q_EMIT dataChanged(aboveIndex, aboveIndex, {Qt::CheckStateRole});
    }
    return true;
}

// Tells the view about the nodes below `node`, a block of siblings at a time.
void TypeTreeModel::subtreeTicksChanged(const TypeTreeNode &node) {
    if (node.children.empty()) {
        return;
    }
    // One signal covers each block of siblings from first to last, then each child's own subtree
    // follows.
    Q_EMIT dataChanged(indexOf(node.children.front().get()), indexOf(node.children.back().get()),
                       {Qt::CheckStateRole});
    for (const auto &child : node.children) {
        subtreeTicksChanged(*child);
    }
}

Qt::ItemFlags TypeTreeModel::flags(const QModelIndex &index) const {
    const TypeTreeNode *shown = node(index);
    if (!shown) {
        return Qt::NoItemFlags;
    }
    // Leaves say so: a view expanding the whole tree then keeps no expanded state for them.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
           (shown->children.empty() ? Qt::ItemNeverHasChildren : Qt::NoItemFlags);
}
