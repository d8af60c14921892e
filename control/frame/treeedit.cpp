/*
 * Records edits of a tree as steps that can be undone and redone. TreeRecorder sits in front of
 * the tree's observer, forwarding each notice to the one it replaced, and turns inserts, removals,
 * moves and sorts into steps. Edits of a watched node are compared with a copy on
 * noteWatchedChange. Steps name nodes by their path of rows from the root, so they stay valid
 * after the nodes themselves are taken out or replaced. take() hands over the collected TreeEdit,
 * and replay() applies its steps forwards or backwards to the same tree.
 */
#include "treeedit.h"

#include <algorithm>
#include <iterator>

namespace {

// The node to show once the child at `row` of `parent` is gone: the child now at its row, else
// the one before it, else the parent; null for the root.
TreeNode *nearby(TreeNode &parent, int row) {
    if (parent.childCount() > 0) {
        return parent.childNode(std::min(row, parent.childCount() - 1));
    }
    return parent.parentNode() ? &parent : nullptr;
}

}  // namespace

TreeEdit::Path TreeEdit::pathOf(const TreeNode &node) {
    Path path;
    // The root has no parent, so its path is empty; each row is put in front as the walk climbs.
    for (const TreeNode *at = &node; at->parentNode(); at = at->parentNode()) {
        path.prepend(at->row());
    }
    return path;
}

TreeNode *TreeEdit::nodeAt(TreeNode &root, const Path &path) {
    TreeNode *node = &root;
    // Rows are not checked: the path must fit the tree as it is at this step of a replay.
    for (const int row : path) {
        node = node->childNode(row);
    }
    return node;
}

bool TreeEdit::changesNodesOnly() const {
    // Moves alone do not count as a change, but they do not stop one either.
    bool changed = false;
    for (const Step &step : m_steps) {
        if (step.kind == Kind::Insert || step.kind == Kind::Remove) {
            return false;
        }
        changed = changed || step.kind == Kind::Change;
    }
    return changed;
}

void TreeEdit::absorb(TreeEdit &later) {
    // Two changes of the same node fold into one step that keeps the earlier before and the later
    // after; for a Change step, `parent` is the path of the changed node itself.
    if (isOneNodeChange() && later.isOneNodeChange() &&
        m_steps.front().parent == later.m_steps.front().parent) {
        m_steps.front().after = std::move(later.m_steps.front().after);
    } else {
        std::move(later.m_steps.begin(), later.m_steps.end(), std::back_inserter(m_steps));
    }
    later.m_steps.clear();
    m_firstCaption = later.m_firstCaption;
}

bool TreeEdit::cancelsOut() const {
    // A change whose before and after are the same node contents has no effect.
    return isOneNodeChange() && m_steps.front().node->sameNode(*m_steps.front().after);
}

TreeNode *TreeEdit::replay(TreeNode &root, bool undo,
                           const std::function<void(const TreeNode &)> &aboutToDetach) {
    TreeNode *shown = nullptr;
    if (undo) {
        // Undo replays the steps in reverse, so each one sees the tree as it was just after it was
        // done.
        for (auto step = m_steps.rbegin(); step != m_steps.rend(); ++step) {
            shown = replayStep(root, *step, true, aboutToDetach);
        }
    } else {
        for (Step &step : m_steps) {
            shown = replayStep(root, step, false, aboutToDetach);
        }
    }
    return shown;
}

TreeNode *TreeEdit::replayStep(TreeNode &root, Step &step, bool undo,
                               const std::function<void(const TreeNode &)> &aboutToDetach) {
    // For a Change this is the changed node, not its parent.
    TreeNode *at = nodeAt(root, step.parent);
    // An insertion undone and a removal redone take the child out; the other way round they
    // put it back.
    const bool takeOut = (step.kind == Kind::Insert) == undo;
    switch (step.kind) {
        case Kind::Insert:
        case Kind::Remove:
            if (takeOut) {
                // The callback runs while the child is still attached. The taken subtree is kept
                // in the step for the opposite replay, and insertChild moves it back out.
                aboutToDetach(*at->childNode(step.row));
                step.node = at->takeChild(step.row);
                return nearby(*at, step.row);
            }
            return at->insertChild(step.row, std::move(step.node));
        case Kind::Move:
            at->moveChild(undo ? step.to : step.row, undo ? step.row : step.to);
            return at->childNode(undo ? step.row : step.to);
        case Kind::Change:
            // `node` holds the contents before the change and `after` those after it.
            at->assignNode(undo ? *step.node : *step.after);
            return at;
    }
    return nullptr;
}

TreeRecorder::~TreeRecorder() {
    // Another observer may have been attached in front of this one since; then the chain is left
    // as it is.
    if (m_root && m_root->ownObserver() == this) {
        m_root->setObserver(m_next);
    }
}

void TreeRecorder::attach(TreeNode &root) {
    m_root = &root;
    m_next = root.ownObserver();
    root.setObserver(this);
}

void TreeRecorder::setRecording(bool recording) {
    m_recording = recording;
    m_edit = {};
    m_reset = false;
}

void TreeRecorder::watch(const TreeNode *node) {
    m_watched = node;
    // A copy of the node alone serves as the baseline that noteWatchedChange compares with.
    m_watchedCopy = node ? node->cloneNode() : nullptr;
}

void TreeRecorder::noteWatchedChange() {
    if (!m_recording || !m_watched || m_watched->sameNode(*m_watchedCopy)) {
        return;
    }
    TreeEdit::Step step{.kind = TreeEdit::Kind::Change,
                        .parent = TreeEdit::pathOf(*m_watched),
                        .node = std::move(m_watchedCopy),
                        .after = m_watched->cloneNode()};
    // The baseline moves up, so the next change is recorded from here.
    m_watchedCopy = m_watched->cloneNode();
    add(std::move(step), *m_watched);
}

TreeEdit TreeRecorder::take() {
    TreeEdit edit = std::move(m_edit);
    m_edit = {};
    m_reset = false;
    return edit;
}

void TreeRecorder::add(TreeEdit::Step step, const TreeNode &touched) {
    if (m_edit.m_steps.empty()) {
        m_edit.m_firstCaption = touched.caption();
    }
    m_edit.m_steps.push_back(std::move(step));
}

void TreeRecorder::beginInsert(const TreeNode &parent, int first, int last) {
    m_insertParent = &parent;
    m_insertFirst = first;
    m_insertLast = last;
    if (m_next) {
        m_next->beginInsert(parent, first, last);
    }
}

// The insert is recorded only now, once the new children exist. The step holds no node: an undo
// fills it in when it takes the child out.
void TreeRecorder::endInsert() {
    if (m_next) {
        m_next->endInsert();
    }
    if (m_recording && m_insertParent) {
        const TreeEdit::Path parent = TreeEdit::pathOf(*m_insertParent);
        for (int row = m_insertFirst; row <= m_insertLast; ++row) {
            add({.kind = TreeEdit::Kind::Insert, .parent = parent, .row = row},
                *m_insertParent->childNode(row));
        }
    }
    m_insertParent = nullptr;
}

void TreeRecorder::beginRemove(const TreeNode &parent, int first, int last) {
    const TreeEdit::Path parentPath = m_recording ? TreeEdit::pathOf(parent) : TreeEdit::Path();
    for (int row = first; row <= last; ++row) {
        const TreeNode &child = *parent.childNode(row);
        // A removed subtree that holds the watched node would leave m_watched dangling.
        if (isWithin(m_watched, child)) {
            watch(nullptr);
        }
        // Each child is removed from the first row in turn: the next one moves up into it.
        if (m_recording) {
            add({.kind = TreeEdit::Kind::Remove,
                 .parent = parentPath,
                 .row = first,
                 .node = child.cloneSubtree()},
                child);
        }
    }
    if (m_next) {
        m_next->beginRemove(parent, first, last);
    }
}

void TreeRecorder::endRemove() {
    if (m_next) {
        m_next->endRemove();
    }
}

void TreeRecorder::beginMove(const TreeNode &parent, int from, int to) {
    if (m_recording) {
        add({.kind = TreeEdit::Kind::Move,
             .parent = TreeEdit::pathOf(parent),
             .row = from,
             .to = to},
            *parent.childNode(from));
    }
    if (m_next) {
        m_next->beginMove(parent, from, to);
    }
}

void TreeRecorder::endMove() {
    if (m_next) {
        m_next->endMove();
    }
}

void TreeRecorder::beginReorder(const TreeNode &node) {
    if (m_recording) {
        m_reordered = &node;
        m_orderBefore.clear();
        // The child order of every level below `node` with two or more children, taken before the
        // sort and keyed by parent.
        std::vector<const TreeNode *> pending{&node};
        while (!pending.empty()) {
            const TreeNode *parent = pending.back();
            pending.pop_back();
            std::vector<const TreeNode *> children;
            for (int row = 0; row < parent->childCount(); ++row) {
                children.push_back(parent->childNode(row));
                pending.push_back(parent->childNode(row));
            }
            if (children.size() > 1) {
                m_orderBefore.insert(parent, std::move(children));
            }
        }
    }
    if (m_next) {
        m_next->beginReorder(node);
    }
}

void TreeRecorder::endReorder() {
    if (m_next) {
        m_next->endReorder();
    }
    if (!m_recording || !m_reordered) {
        return;
    }
    // The sort as moves of one child at a time, level by level from the top: replayed forwards
    // the levels above a node are sorted before its children move, so that its path then is the
    // one it has now; backwards its children move back before the levels above.
    std::vector<const TreeNode *> pending{m_reordered};
    for (size_t next = 0; next < pending.size(); ++next) {
        const TreeNode *parent = pending[next];
        for (int row = 0; row < parent->childCount(); ++row) {
            pending.push_back(parent->childNode(row));
        }
        const auto before = m_orderBefore.constFind(parent);
        if (before == m_orderBefore.cend() || parent->childCount() < 2) {
            continue;
        }
        std::vector<const TreeNode *> order = *before;
        // Each row takes the child the sort put there, moved up from `from` (never before `row`).
        // For example, c a b sorted to a b c gives the moves 1 to 0 and then 2 to 1.
        for (int row = 0; row < int(order.size()); ++row) {
            const TreeNode *wanted = parent->childNode(row);
            if (order[size_t(row)] == wanted) {
                continue;
            }
            const int from = int(std::find(order.begin(), order.end(), wanted) - order.begin());
            // The same rotation moveChild makes, so the copy follows what the replay will do.
            std::rotate(order.begin() + row, order.begin() + from, order.begin() + from + 1);
            add({.kind = TreeEdit::Kind::Move,
                 .parent = TreeEdit::pathOf(*parent),
                 .row = from,
                 .to = row},
                *wanted);
        }
    }
    m_reordered = nullptr;
    m_orderBefore.clear();
}

void TreeRecorder::beginReset() {
    watch(nullptr);
    // Once set, this stays until take() or setRecording().
    m_reset = m_reset || m_recording;
    if (m_next) {
        m_next->beginReset();
    }
}

void TreeRecorder::endReset() {
    if (m_next) {
        m_next->endReset();
    }
}

void TreeRecorder::captionChanged(const TreeNode &node) {
    // Captions are recorded through noteWatchedChange, not here.
    if (m_next) {
        m_next->captionChanged(node);
    }
}
