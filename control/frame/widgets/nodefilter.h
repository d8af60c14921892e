#pragma once

#include "control/frame/nodesearch.h"

#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QSortFilterProxyModel>

class NodeTreeModel;
class QTreeView;
class TreeNode;

// A page's tree as its view shows it while a search text narrows it: the nodes whose caption
// contains the text (TextMatch) and the nodes above them; everything while the text is empty.
// Which nodes stay is worked out in one pass over the tree for each text and each change of the
// tree, and filterAcceptsRow() only looks a node up: that set already holds the parents of the
// matches, which is what recursive filtering would otherwise find by searching below every
// hidden row again.
class NodeFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit NodeFilterModel(NodeTreeModel *source, QObject *parent = nullptr);

    void setFilterText(const QString &text);
    const TextMatch &match() const { return m_match; }
    bool isFiltering() const { return !m_match.isEmpty(); }
    // Whether the node is shown (a null node never is).
    bool shows(const TreeNode *node) const;
    // How many nodes the search leaves (0 while the text is empty).
    qsizetype shownCount() const { return m_shown.size(); }

    // The node of an index of this model, and the index of a node (invalid when it is hidden).
    TreeNode *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(const TreeNode *node) const;
    NodeTreeModel *nodeModel() const { return m_source; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    // The nodes shown worked out again for the tree as it is now.
    void refresh();

    NodeTreeModel *m_source;
    TextMatch m_match;
    QSet<const TreeNode *> m_shown;
};

// The search box above a page's tree or list. Typing narrows the view (NodeFilterModel) and
// unfolds what is left when it is little; Enter and F3 select the next node that matches,
// Shift+F3 the one before; Esc (or the box's clear button) shows the whole tree again, folded
// as it was before the search, with the node last selected still selected. The node shown in
// the editors is left like any other node when the search hides it (its edits are committed),
// and selected again when the search ends. Ctrl+F anywhere on the page puts the focus here.
// A node is selected through the view, so the page shows it as if the user had clicked it.
class NodeFilterBox : public QLineEdit {
    Q_OBJECT
public:
    // `page` is where Ctrl+F and F3 work; `root` is the tree `filter` shows.
    NodeFilterBox(QTreeView *view, NodeFilterModel *filter, const TreeNode &root, QWidget *page,
                  QWidget *parent);

    // Selects the next node that matches the text (the one before with `backwards`); false
    // when none does or the box is empty.
    bool selectNextMatch(bool backwards = false);
    // Ends the search for a node the page selects that the search hides: the whole tree as it
    // was unfolded, the selection left to the page.
    void endSearch();

    // The most nodes a search unfolds all of its result for.
    static constexpr int kUnfoldLimit = 2000;

private:
    void applyText(const QString &text);
    // The unfolded nodes of the whole tree, kept while a search narrows it.
    void rememberUnfolded();
    void restoreUnfolded();

    QTreeView *m_view;
    NodeFilterModel *m_filter;
    const TreeNode &m_root;
    // The node last selected, selected again when the search ends.
    QPersistentModelIndex m_kept;
    QList<QPersistentModelIndex> m_unfolded;  // of the tree model
};
