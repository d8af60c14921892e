#pragma once

#include "control/frame/tree.h"

#include <QAbstractItemModel>
#include <QIcon>

#include <functional>

// An item model over a page's tree, one column: the node's caption and icon. The model holds
// nothing per node: an index points at its node, and the tree tells the model of every change
// of its shape (TreeObserver), so that a view of tens of thousands of nodes costs no more than
// the nodes it shows.
class NodeTreeModel : public QAbstractItemModel, private TreeObserver {
    Q_OBJECT
public:
    explicit NodeTreeModel(QObject *parent = nullptr);
    ~NodeTreeModel() override;

    // The tree shown, by its invisible root (null: none). The model observes it until another
    // one is set; the tree must not go before that.
    void setRoot(TreeNode *root);
    // The root of the tree shown; null while none is set or the tree is hidden.
    TreeNode *root() const { return m_hidden ? nullptr : m_root; }
    // While hidden, the model shows no node and follows no change of the tree (it stays the
    // tree's observer); shown again, it shows the tree as it is then (a reset).
    void setTreeHidden(bool hidden);
    // The icon of a node (called while painting: keep it cheap).
    void setIconOf(std::function<QIcon(const TreeNode &)> iconOf) { m_iconOf = std::move(iconOf); }
    // Which nodes may be renamed in place, and what a rename does (it changes the tree itself).
    void setRename(std::function<bool(const TreeNode &)> renamable,
                   std::function<void(TreeNode &, const QString &)> rename);

    // The model as its tree's observer, for an observer put in front of it that passes every
    // change on (an edit recorder).
    TreeObserver &treeObserver() { return *this; }

    TreeNode *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(const TreeNode *node) const;
    // Icons are asked again (after the icon list changed).
    void refreshIcons();
    // The caption of the one column, for a view that shows its header (none by default).
    void setHeaderCaption(const QString &caption) { m_headerCaption = caption; }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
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

    TreeNode *m_root = nullptr;
    bool m_hidden = false;
    QString m_headerCaption;
    std::function<QIcon(const TreeNode &)> m_iconOf;
    std::function<bool(const TreeNode &)> m_renamable;
    std::function<void(TreeNode &, const QString &)> m_rename;
    QModelIndexList m_reordered;  // persistent indexes during a reorder
    QList<const TreeNode *> m_reorderedNodes;
};
