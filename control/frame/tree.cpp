/*
 * Keeps each node's children in order as owned pointers, their row numbers in step with their
 * positions, and tells the observer of the tree's root of every change of shape before and after
 * it. Sorted places come from compareCaptions. addSorted and moveToSortedPlace keep one level in
 * that order, and sortChildren re-sorts a level or a whole subtree under one reorder notice. A
 * node built apart from an observed tree reports to no one until it is attached.
 */
#include "tree.h"

#include "control/frame/captions.h"

#include <algorithm>

namespace {

bool captionLess(const std::unique_ptr<TreeNode> &a, const std::unique_ptr<TreeNode> &b) {
    return compareCaptions(a->caption(), b->caption()) < 0;
}

}  // namespace

TreeNode::TreeNode(QString caption) : m_caption(std::move(caption)) {}

TreeNode::~TreeNode() = default;

// Only the root's observer counts: a node's own m_observer is never consulted while it has a
// parent.
TreeObserver *TreeNode::observer() const {
    const TreeNode *node = this;
    while (node->m_parent) {
        node = node->m_parent;
    }
    return node->m_observer;
}

void TreeNode::renumberFrom(int row) {
    // A negative row renumbers the whole level.
    for (size_t i = size_t(std::max(row, 0)); i < m_children.size(); ++i) {
        m_children[i]->m_row = int(i);
    }
}

void TreeNode::setCaption(QString caption) {
    if (caption == m_caption) {
        return;
    }
    m_caption = std::move(caption);
    // A root's caption is not reported, since the root has no row to show; the node stays where it
    // is until moveToSortedPlace is called.
    if (TreeObserver *watcher = observer(); watcher && m_parent) {
        watcher->captionChanged(*this);
    }
}

TreeNode *TreeNode::ChildNodeExists(const QString &caption) const {
    for (const auto &child : m_children) {
        if (child->caption().compare(caption, Qt::CaseInsensitive) == 0) {
            return child.get();
        }
    }
    return nullptr;
}

TreeNode *TreeNode::insertChild(int row, std::unique_ptr<TreeNode> child) {
    // A row out of range is clamped, so an insert never fails: -5 inserts first, 99 appends.
    row = std::clamp(row, 0, childCount());
    TreeObserver *watcher = observer();
    if (watcher) {
        watcher->beginInsert(*this, row, row);
    }
    child->m_parent = this;
    TreeNode *inserted = m_children.insert(m_children.begin() + row, std::move(child))->get();
    renumberFrom(row);
    if (watcher) {
        watcher->endInsert();
    }
    return inserted;
}

TreeNode *TreeNode::appendChild(std::unique_ptr<TreeNode> child) {
    return insertChild(childCount(), std::move(child));
}

TreeNode *TreeNode::addSorted(std::unique_ptr<TreeNode> child) {
    // Settings come back in display order: a node usually belongs at the end.
    if (m_children.empty() || !captionLess(child, m_children.back())) {
        return insertChild(childCount(), std::move(child));
    }
    // upper_bound needs the level already in caption order; it puts the child after every equal
    // caption, which keeps insertion order among equals.
    const auto place = std::upper_bound(m_children.begin(), m_children.end(), child, captionLess);
    return insertChild(int(place - m_children.begin()), std::move(child));
}

std::unique_ptr<TreeNode> TreeNode::takeChild(int row) {
    // The row is not checked: it must name an existing child. The observer is told while the child
    // is still in place, so it can copy it.
    TreeObserver *watcher = observer();
    if (watcher) {
        watcher->beginRemove(*this, row, row);
    }
    std::unique_ptr<TreeNode> taken = std::move(m_children[size_t(row)]);
    m_children.erase(m_children.begin() + row);
    renumberFrom(row);
    taken->m_parent = nullptr;
    taken->m_row = -1;
    if (watcher) {
        watcher->endRemove();
    }
    return taken;
}

void TreeNode::moveChild(int from, int to) {
    // For example, with four children, moveChild(1, 9) moves the child at 1 to 3, and an invalid
    // `from` does nothing.
    to = std::clamp(to, 0, childCount() - 1);
    if (from == to || from < 0 || from >= childCount()) {
        return;
    }
    TreeObserver *watcher = observer();
    if (watcher) {
        watcher->beginMove(*this, from, to);
    }
    auto begin = m_children.begin();
    if (from < to) {
        // Rotating [from, to] left by one moves the child down: from 1 to 3, a b c d becomes a c d
        // b.
        std::rotate(begin + from, begin + from + 1, begin + to + 1);
    } else {
        // Rotating [to, from] right by one moves the child up: from 3 to 1, a b c d becomes a d b
        // c.
        std::rotate(begin + to, begin + from, begin + from + 1);
    }
    renumberFrom(std::min(from, to));
    if (watcher) {
        watcher->endMove();
    }
}

void TreeNode::moveToSortedPlace() {
    if (!m_parent) {
        return;
    }
    // The place a stable sort gives it: after the siblings before it that do not sort after
    // it and the siblings after it that sort before it.
    const auto &siblings = m_parent->m_children;
    // For example, siblings "a", "c", this node as "b" at row 2, then "d": only "a" counts, so
    // place 1.
    int place = 0;
    for (int i = 0; i < int(siblings.size()); ++i) {
        const int order = compareCaptions(siblings[size_t(i)]->caption(), m_caption);
        if ((i < m_row && order <= 0) || (i > m_row && order < 0)) {
            ++place;
        }
    }
    m_parent->moveChild(m_row, place);
}

void TreeNode::sortLevel(bool recursive) {
    // sortLevel sends no notices of its own; sortChildren wraps the whole recursion in one
    // begin/end pair.
    std::stable_sort(m_children.begin(), m_children.end(), captionLess);
    renumberFrom(0);
    if (recursive) {
        for (const auto &child : m_children) {
            child->sortLevel(true);
        }
    }
}

void TreeNode::sortChildren(bool recursive) {
    TreeObserver *watcher = observer();
    if (watcher) {
        watcher->beginReorder(*this);
    }
    sortLevel(recursive);
    if (watcher) {
        watcher->endReorder();
    }
}

std::unique_ptr<TreeNode> TreeNode::cloneNode() const {
    return std::make_unique<TreeNode>(m_caption);
}

std::unique_ptr<TreeNode> TreeNode::cloneSubtree() const {
    std::unique_ptr<TreeNode> copy = cloneNode();
    for (const auto &child : m_children) {
        // The copy is detached, so appending to it notifies no observer.
        copy->appendChild(child->cloneSubtree());
    }
    return copy;
}

bool TreeNode::sameNode(const TreeNode &other) const {
    return m_caption == other.m_caption;
}

void TreeNode::assignNode(const TreeNode &other) {
    setCaption(other.m_caption);
}

void TreeNode::clearChildren() {
    TreeObserver *watcher = observer();
    if (watcher) {
        watcher->beginReset();
    }
    // The children and their subtrees are destroyed, so pointers to them are invalid after this
    // call.
    m_children.clear();
    if (watcher) {
        watcher->endReset();
    }
}

bool isWithin(const TreeNode *node, const TreeNode &ancestor) {
    for (; node; node = node->parentNode()) {
        if (node == &ancestor) {
            return true;
        }
    }
    return false;
}
