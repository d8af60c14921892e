/*
 * Shows a TreeNode tree as a one-column Qt item model without storing anything per node. An index
 * carries its node as the internal pointer and takes its row from node->row(). parent() climbs
 * with parentNode(), and the invisible root maps to the invalid index, so its children are the
 * top-level rows. As the tree's observer, the model turns each insert, removal, move, reorder,
 * reset and caption change into the matching model signals. It drops all of them while the tree is
 * hidden and catches up with a reset when the tree is shown again.
 */
#include "nodetreemodel.h"

NodeTreeModel::NodeTreeModel(QObject *parent) : QAbstractItemModel(parent) {}

NodeTreeModel::~NodeTreeModel() {
    if (m_root) {
        // Tells the tree to drop this model as its observer.
        m_root->setObserver(nullptr);
    }
}

void NodeTreeModel::setRoot(TreeNode *root) {
    // The reset brackets the pointer swap, so views drop every index of the old tree before its
    // nodes are replaced.
    beginResetModel();
    if (m_root) {
        m_root->setObserver(nullptr);
    }
    m_root = root;
    if (m_root) {
        m_root->setObserver(this);
    }
    endResetModel();
}

void NodeTreeModel::setTreeHidden(bool hidden) {
    // Skipping an unchanged state avoids a needless reset, which would cost the view its selection
    // and folding.
    if (hidden == m_hidden) {
        return;
    }
    beginResetModel();
    m_hidden = hidden;
    endResetModel();
}

void NodeTreeModel::setRename(std::function<bool(const TreeNode &)> renamable,
                              std::function<void(TreeNode &, const QString &)> rename) {
    m_renamable = std::move(renamable);
    m_rename = std::move(rename);
}

TreeNode *NodeTreeModel::nodeOf(const QModelIndex &index) const {
    return index.isValid() ? static_cast<TreeNode *>(index.internalPointer()) : nullptr;
}

QModelIndex NodeTreeModel::indexOf(const TreeNode *node) const {
    // Hidden, null, root and parentless nodes all get the invalid index; the root is the invisible
    // parent of the top rows.
    if (m_hidden || !node || node == m_root || !node->parentNode()) {
        return {};
    }
    return createIndex(node->row(), 0, const_cast<TreeNode *>(node));
}

void NodeTreeModel::refreshIcons() {
    // Every row of every level may show another icon: the views repaint what they show.
    Q_EMIT layoutAboutToBeChanged();
    Q_EMIT layoutChanged();
}

QModelIndex NodeTreeModel::index(int row, int column, const QModelIndex &parent) const {
    const TreeNode *parentNode = parent.isValid() ? nodeOf(parent) : root();
    // Only column 0 and rows inside the parent's child count exist: row 3 of a node with 3
    // children is invalid.
    if (!parentNode || column != 0 || row < 0 || row >= parentNode->childCount()) {
        return {};
    }
    return createIndex(row, 0, parentNode->childNode(row));
}

QModelIndex NodeTreeModel::parent(const QModelIndex &child) const {
    const TreeNode *node = nodeOf(child);
    return node ? indexOf(node->parentNode()) : QModelIndex();
}

int NodeTreeModel::rowCount(const QModelIndex &parent) const {
    // Following the Qt convention, only items in column 0 have children.
    if (parent.column() > 0) {
        return 0;
    }
    const TreeNode *node = parent.isValid() ? nodeOf(parent) : root();
    return node ? node->childCount() : 0;
}

int NodeTreeModel::columnCount(const QModelIndex &) const {
    return 1;
}

QVariant NodeTreeModel::data(const QModelIndex &index, int role) const {
    const TreeNode *node = nodeOf(index);
    if (!node) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return node->caption();
        case Qt::DecorationRole:
            // When no icon callback is set, rows have no decoration.
            return m_iconOf ? QVariant(m_iconOf(*node)) : QVariant();
        default:
            return {};
    }
}

QVariant NodeTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section != 0 || orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    return m_headerCaption;
}

bool NodeTreeModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    TreeNode *node = nodeOf(index);
    // An edit succeeds only through EditRole with a rename callback set; the callback changes the
    // tree itself.
    if (!node || role != Qt::EditRole || !m_rename) {
        return false;
    }
    m_rename(*node, value.toString());
    return true;
}

Qt::ItemFlags NodeTreeModel::flags(const QModelIndex &index) const {
    const TreeNode *node = nodeOf(index);
    if (!node) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A row is editable in place only when a rename predicate is set and accepts its node.
    if (m_renamable && m_renamable(*node)) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

void NodeTreeModel::beginInsert(const TreeNode &parent, int first, int last) {
    // While hidden, the views have no rows, so no row signals are sent in this or the other
    // callbacks; setTreeHidden(false) catches up with a reset.
    if (m_hidden) {
        return;
    }
    beginInsertRows(indexOf(&parent), first, last);
}

void NodeTreeModel::endInsert() {
    if (m_hidden) {
        return;
    }
    endInsertRows();
}

void NodeTreeModel::beginRemove(const TreeNode &parent, int first, int last) {
    if (m_hidden) {
        return;
    }
    beginRemoveRows(indexOf(&parent), first, last);
}

void NodeTreeModel::endRemove() {
    if (m_hidden) {
        return;
    }
    endRemoveRows();
}

// Moving row 1 to row 3 passes destination 4, while moving row 3 to row 1 passes 1.
void NodeTreeModel::beginMove(const TreeNode &parent, int from, int to) {
    if (m_hidden) {
        return;
    }
    const QModelIndex index = indexOf(&parent);
    // The model counts the destination before the move: one further down when moving down.
    beginMoveRows(index, from, from, index, to > from ? to + 1 : to);
}

void NodeTreeModel::endMove() {
    if (m_hidden) {
        return;
    }
    endMoveRows();
}

void NodeTreeModel::beginReorder(const TreeNode &) {
    if (m_hidden) {
        return;
    }
    Q_EMIT layoutAboutToBeChanged();
    // Every persistent index of the whole model is saved together with the node it points at; the
    // node argument is not used.
    m_reordered = persistentIndexList();
    m_reorderedNodes.clear();
    for (const QModelIndex &index : std::as_const(m_reordered)) {
        m_reorderedNodes.append(nodeOf(index));
    }
}

void NodeTreeModel::endReorder() {
    if (m_hidden) {
        return;
    }
    QModelIndexList moved;
    // Each saved node's index is rebuilt from its new row, so selections and the filter box's kept
    // indexes follow their nodes.
    for (const TreeNode *node : std::as_const(m_reorderedNodes)) {
        moved.append(indexOf(node));
    }
    changePersistentIndexList(m_reordered, moved);
    m_reordered.clear();
    m_reorderedNodes.clear();
    Q_EMIT layoutChanged();
}

void NodeTreeModel::beginReset() {
    if (m_hidden) {
        return;
    }
    beginResetModel();
}

void NodeTreeModel::endReset() {
    if (m_hidden) {
        return;
    }
    endResetModel();
}

void NodeTreeModel::captionChanged(const TreeNode &node) {
    if (m_hidden) {
        return;
    }
    const QModelIndex index = indexOf(&node);
    // The display role is in the list, so the filter model runs its search again for the new
    // caption.
    Q_EMIT dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole, Qt::DecorationRole});
}
