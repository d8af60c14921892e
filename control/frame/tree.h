#pragma once

#include <QHash>
#include <QString>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

class TreeNode;

// Told of every change of a tree's shape, before and after it, in the order an item model
// reports changes to its views. A model over a tree (frame/widgets/nodetreemodel.h) forwards
// these; the tree itself knows nothing of models or views. Changes to a subtree that is not
// (yet) part of an observed tree are not told: a copy is built apart and attached at once.
class TreeObserver {
public:
    virtual ~TreeObserver() = default;
    virtual void beginInsert(const TreeNode &parent, int first, int last) = 0;
    virtual void endInsert() = 0;
    virtual void beginRemove(const TreeNode &parent, int first, int last) = 0;
    virtual void endRemove() = 0;
    // One child moving from row `from` to end up at row `to` of the same parent.
    virtual void beginMove(const TreeNode &parent, int from, int to) = 0;
    virtual void endMove() = 0;
    // The children of `node` re-sorted, and with them maybe those of every node below it.
    virtual void beginReorder(const TreeNode &node) = 0;
    virtual void endReorder() = 0;
    virtual void beginReset() = 0;
    virtual void endReset() = 0;
    virtual void captionChanged(const TreeNode &node) = 0;
};

// A node of a settings tree: its caption, its place among its siblings and its children. The
// pages' trees derive typed nodes from it (RecordNode); models and views see only this.
class TreeNode {
public:
    explicit TreeNode(QString caption = {});
    virtual ~TreeNode();
    TreeNode(const TreeNode &) = delete;
    TreeNode &operator=(const TreeNode &) = delete;

    const QString &caption() const { return m_caption; }
    // Changes the caption in place (see moveToSortedPlace()).
    void setCaption(QString caption);

    TreeNode *parentNode() const { return m_parent; }
    // The position among the siblings; -1 for a node without parent.
    int row() const { return m_row; }
    int childCount() const { return int(m_children.size()); }
    TreeNode *childNode(int row) const { return m_children[size_t(row)].get(); }

    // The first child whose caption equals `caption` without regard to letter case; null when
    // none.
    TreeNode *ChildNodeExists(const QString &caption) const;

    // Room for `count` children in all, for a load that knows how many follow.
    void reserveChildren(int count) { m_children.reserve(size_t(std::max(count, 0))); }
    TreeNode *insertChild(int row, std::unique_ptr<TreeNode> child);
    TreeNode *appendChild(std::unique_ptr<TreeNode> child);
    // Adds a child at its place in caption order, after the children of an equal caption.
    TreeNode *addSorted(std::unique_ptr<TreeNode> child);
    std::unique_ptr<TreeNode> takeChild(int row);
    // Moves the child at `from` so that it ends up at `to`.
    void moveChild(int from, int to);
    // Moves this node among its siblings to the place of its caption in caption order.
    void moveToSortedPlace();
    // Sorts the children by caption, keeping the order of equal captions; their children too
    // when `recursive`.
    void sortChildren(bool recursive);
    // Removes every child (with their subtrees).
    void clearChildren();

    // The observer of the tree this node is the root of (null: none).
    void setObserver(TreeObserver *observer) { m_observer = observer; }
    TreeObserver *ownObserver() const { return m_observer; }

    // What an undo of an edit keeps of a node: a copy of the node alone (its caption and
    // record, no children) or of its whole subtree, not attached to any tree; whether `other`
    // (a node of the same kind) has the same caption and record; and taking over the caption
    // and record of such a node (the tree's observer is told of the caption).
    virtual std::unique_ptr<TreeNode> cloneNode() const;
    virtual std::unique_ptr<TreeNode> cloneSubtree() const;
    virtual bool sameNode(const TreeNode &other) const;
    virtual void assignNode(const TreeNode &other);

private:
    TreeObserver *observer() const;
    void renumberFrom(int row);
    void sortLevel(bool recursive);

    QString m_caption;
    TreeNode *m_parent = nullptr;
    int m_row = -1;
    TreeObserver *m_observer = nullptr;
    std::vector<std::unique_ptr<TreeNode>> m_children;
};

// Whether `node` is `ancestor` or lies below it (false for null).
bool isWithin(const TreeNode *node, const TreeNode &ancestor);

// A node of a page's tree that may own a record of the page's type; a node without one is a
// group. Its parent and children are nodes of the same kind.
template <typename Record>
class RecordNode : public TreeNode {
public:
    explicit RecordNode(QString caption = {}, std::unique_ptr<Record> data = nullptr)
        : TreeNode(std::move(caption)), m_data(std::move(data)) {}

    Record *data() const { return m_data.get(); }
    std::unique_ptr<Record> takeData() { return std::move(m_data); }
    void setData(std::unique_ptr<Record> data) { m_data = std::move(data); }
    bool isGroup() const { return !m_data; }

    RecordNode *parent() const { return static_cast<RecordNode *>(parentNode()); }
    RecordNode *child(int row) const { return static_cast<RecordNode *>(childNode(row)); }
    RecordNode *ChildNodeExists(const QString &caption) const {
        return static_cast<RecordNode *>(TreeNode::ChildNodeExists(caption));
    }
    RecordNode *addSorted(std::unique_ptr<RecordNode> node) {
        return static_cast<RecordNode *>(TreeNode::addSorted(std::move(node)));
    }
    RecordNode *appendChild(std::unique_ptr<RecordNode> node) {
        return static_cast<RecordNode *>(TreeNode::appendChild(std::move(node)));
    }
    RecordNode *insertChild(int row, std::unique_ptr<RecordNode> node) {
        return static_cast<RecordNode *>(TreeNode::insertChild(row, std::move(node)));
    }
    std::unique_ptr<RecordNode> takeChild(int row) {
        return std::unique_ptr<RecordNode>(
            static_cast<RecordNode *>(TreeNode::takeChild(row).release()));
    }

    // The children in order, as typed pointers: for (RecordNode *child : node.children()).
    class Children {
    public:
        class iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = RecordNode *;
            using difference_type = std::ptrdiff_t;
            using pointer = RecordNode **;
            using reference = RecordNode *;
            iterator() = default;
            iterator(const RecordNode *node, int row) : m_node(node), m_row(row) {}
            RecordNode *operator*() const { return m_node->child(m_row); }
            iterator &operator++() {
                ++m_row;
                return *this;
            }
            iterator operator++(int) {
                iterator before = *this;
                ++m_row;
                return before;
            }
            bool operator==(const iterator &other) const { return m_row == other.m_row; }

        private:
            const RecordNode *m_node = nullptr;
            int m_row = 0;
        };
        explicit Children(const RecordNode &node) : m_node(node) {}
        iterator begin() const { return iterator(&m_node, 0); }
        iterator end() const { return iterator(&m_node, m_node.childCount()); }

    private:
        const RecordNode &m_node;
    };
    Children children() const { return Children(*this); }

    // Whether the node and its subtree hold the same captions, records and order as `other`.
    bool sameSubtree(const RecordNode &other) const {
        if (caption() != other.caption() || childCount() != other.childCount() ||
            bool(m_data) != bool(other.m_data) || (m_data && !(*m_data == *other.m_data))) {
            return false;
        }
        for (int row = 0; row < childCount(); ++row) {
            if (!child(row)->sameSubtree(*other.child(row))) {
                return false;
            }
        }
        return true;
    }

    std::unique_ptr<TreeNode> cloneNode() const override {
        return std::make_unique<RecordNode>(caption(),
                                            m_data ? std::make_unique<Record>(*m_data) : nullptr);
    }
    std::unique_ptr<TreeNode> cloneSubtree() const override { return copySubtree(); }
    bool sameNode(const TreeNode &other) const override {
        const auto &same = static_cast<const RecordNode &>(other);
        return caption() == same.caption() && bool(m_data) == bool(same.m_data) &&
               (!m_data || *m_data == *same.m_data);
    }
    void assignNode(const TreeNode &other) override {
        const auto &source = static_cast<const RecordNode &>(other);
        m_data = source.m_data ? std::make_unique<Record>(*source.m_data) : nullptr;
        setCaption(source.caption());
    }

    // A deep, independent copy of the node and its subtree, not attached to any tree.
    std::unique_ptr<RecordNode> copySubtree() const {
        auto copy = std::make_unique<RecordNode>(
            caption(), m_data ? std::make_unique<Record>(*m_data) : nullptr);
        for (const RecordNode *node : children()) {
            copy->appendChild(node->copySubtree());
        }
        return copy;
    }

private:
    std::unique_ptr<Record> m_data;
};

// A page's tree: an invisible root whose children are the top-level nodes.
// A node a load made under a name the administrator's name map replaced, with the name stored.
template <typename Record>
struct MappedNode {
    QString stored;
    std::unique_ptr<RecordNode<Record>> node;
};

// Puts the mapped nodes under `parent` after its others, each by `add(parent, node)`, for a
// page that keeps one node a name (names compared by `key`): where the map gives nodes of
// different stored names one name, the node of the name already there (stored so, or met
// first) stays and each other one is dropped, `merged(stored, name)` told. Nodes stored under
// one name are all kept, as a load without a map keeps them. `mapped` is emptied.
template <typename Record, typename Key, typename Add, typename Merged>
void addMappedNodes(RecordNode<Record> &parent, std::vector<MappedNode<Record>> &mapped, Key key,
                    Add add, Merged merged) {
    QHash<QString, QString> storedAs;  // by key: the stored name whose nodes stay
    for (const RecordNode<Record> *node : parent.children()) {
        storedAs.insert(key(node->caption()), node->caption());
    }
    for (MappedNode<Record> &mappedNode : mapped) {
        const QString name = mappedNode.node->caption();
        auto owner = storedAs.constFind(key(name));
        if (owner == storedAs.cend()) {
            owner = storedAs.insert(key(name), mappedNode.stored);
        }
        if (*owner != mappedNode.stored) {
            merged(mappedNode.stored, name);
        } else {
            add(parent, std::move(mappedNode.node));
        }
    }
    mapped.clear();
}

template <typename Record>
class RecordTree {
public:
    using Node = RecordNode<Record>;

    Node &root() { return m_root; }
    const Node &root() const { return m_root; }
    bool isEmpty() const { return m_root.childCount() == 0; }
    bool operator==(const RecordTree &other) const { return m_root.sameSubtree(other.m_root); }
    // Removes every node, freeing the records.
    void clear() { m_root.clearChildren(); }
    // Replaces every node by a deep, independent copy of `other`'s (the records' texts are
    // shared until either side changes them).
    void copyFrom(const RecordTree &other) {
        clear();
        m_root.reserveChildren(other.m_root.childCount());
        for (const Node *node : other.m_root.children()) {
            m_root.appendChild(node->copySubtree());
        }
    }
    void setObserver(TreeObserver *observer) { m_root.setObserver(observer); }

private:
    Node m_root;
};
