#pragma once

#include "control/frame/tree.h"

#include <QHash>
#include <QList>

#include <functional>
#include <memory>
#include <vector>

// One edit of a page's tree, as the changes it made in order: children inserted, removed or
// moved, and nodes given another caption or record. Undoing it replays the changes backwards,
// redoing it forwards again; each must start from the tree as the edit (or its undo) left it,
// which an undo stack ensures. Nodes are found by their rows from the root, as they were when
// the change was made. A removed subtree is kept as a copy; an inserted one is taken out by an
// undo and put back by the redo, so that no change copies more than the nodes it touched.
class TreeEdit {
public:
    enum class Kind { Insert, Remove, Move, Change };
    using Path = QList<int>;

    TreeEdit() = default;
    TreeEdit(TreeEdit &&) = default;
    TreeEdit &operator=(TreeEdit &&) = default;

    bool isEmpty() const { return m_steps.empty(); }
    // Whether the edit only changed the caption or record of one node.
    bool isOneNodeChange() const {
        return m_steps.size() == 1 && m_steps.front().kind == Kind::Change;
    }
    // What the edit did first (the kind of its first change), and the caption of the node that
    // change touched, as the change left it (a removed node's as it went).
    Kind firstKind() const { return m_steps.front().kind; }
    QString firstCaption() const { return m_firstCaption; }

    // Whether the edit changed captions or records, and maybe the order, but added or removed
    // nothing (an edit in a node's editors, a rename that re-sorts included).
    bool changesNodesOnly() const;
    // Takes a later edit into this one: undone and redone, the two are one edit. A change of the
    // same one node replaces this edit's end; any other edit's changes are appended.
    void absorb(TreeEdit &later);
    // Whether redoing the edit leaves the tree as undoing it does (a change undone by a later
    // one of the same node).
    bool cancelsOut() const;

    // Replays the edit backwards (undo) or forwards (redo) on the tree of `root`; returns the
    // node to show for it (the node the last change replayed touched, or its parent); null for
    // none. `aboutToDetach` is told of every node about to leave the tree.
    TreeNode *replay(TreeNode &root, bool undo,
                     const std::function<void(const TreeNode &)> &aboutToDetach);

    // The path of `node` from the root of its tree: its row and those of its parents above it.
    static Path pathOf(const TreeNode &node);
    static TreeNode *nodeAt(TreeNode &root, const Path &path);

private:
    friend class TreeRecorder;
    struct Step {
        Kind kind = Kind::Insert;
        Path parent;  // Insert, Remove, Move: the parent's path; Change: the node's path
        int row = 0;  // Insert, Remove: the child's row; Move: the row it left
        int to = 0;   // Move: the row it went to
        // Insert: the subtree while undone; Remove: its copy while not undone; Change: the node
        // before (`node`) and after (`after`).
        std::unique_ptr<TreeNode> node = nullptr;
        std::unique_ptr<TreeNode> after = nullptr;
    };
    TreeNode *replayStep(TreeNode &root, Step &step, bool undo,
                         const std::function<void(const TreeNode &)> &aboutToDetach);

    std::vector<Step> m_steps;
    QString m_firstCaption;
};

// Records the edits of one tree: it stands in front of the tree's observer (a model) and tells
// it everything as before, noting each change of the tree's shape while recording, and what
// happened to the one node it watches (the node a page shows in its editors): records change
// outside the tree's knowledge, so the recorder compares the watched node with its copy when
// asked (noteWatchedChange()).
class TreeRecorder : public TreeObserver {
public:
    TreeRecorder() = default;
    ~TreeRecorder() override;
    TreeRecorder(const TreeRecorder &) = delete;
    TreeRecorder &operator=(const TreeRecorder &) = delete;

    // Starts observing the tree of `root` in front of the observer it has.
    void attach(TreeNode &root);

    // While not recording, changes are passed on and nothing is noted; what was noted and not
    // taken is dropped.
    void setRecording(bool recording);
    bool isRecording() const { return m_recording; }

    // The node whose caption and record changes are noted (null: none), as it is now.
    void watch(const TreeNode *node);
    const TreeNode *watched() const { return m_watched; }
    // Notes a change of the watched node since it was watched or last noted.
    void noteWatchedChange();

    // Whether the tree was rebuilt while recording: what was noted cannot be replayed.
    bool wasReset() const { return m_reset; }
    // What was noted since the last take, as one edit; nothing is noted after it.
    TreeEdit take();

    void beginInsert(const TreeNode &parent, int first, int last) override;
    void endInsert() override;
    void beginRemove(const TreeNode &parent, int first, int last) override;
    void endRemove() override;
    void beginMove(const TreeNode &parent, int from, int to) override;
    void endMove() override;
    void beginReorder(const TreeNode &node) override;
    void endReorder() override;
    void beginReset() override;
    void endReset() override;
    void captionChanged(const TreeNode &node) override;

private:
    void add(TreeEdit::Step step, const TreeNode &touched);

    TreeNode *m_root = nullptr;
    TreeObserver *m_next = nullptr;
    bool m_recording = false;
    bool m_reset = false;
    TreeEdit m_edit;
    const TreeNode *m_watched = nullptr;
    std::unique_ptr<TreeNode> m_watchedCopy;
    // Between beginInsert and endInsert: where the children go.
    const TreeNode *m_insertParent = nullptr;
    int m_insertFirst = 0;
    int m_insertLast = -1;
    // Between beginReorder and endReorder: the sorted node and the children of every node below
    // it before the sort.
    const TreeNode *m_reordered = nullptr;
    QHash<const TreeNode *, std::vector<const TreeNode *>> m_orderBefore;
};
