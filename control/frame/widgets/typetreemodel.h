#pragma once

#include "control/frame/typehierarchy.h"
#include "control/frame/widgets/typeicons.h"

#include <QAbstractItemModel>
#include <QIcon>

// The Add-type dialog's types as a model for a tree view: one column, the type's name, its
// picture and a tick box. The model owns the nodes; ticking follows setTicked. Items are made
// by the view as it needs them, so thousands of types cost no widget items.
class TypeTreeModel : public QAbstractItemModel {
public:
    using Nodes = std::vector<std::unique_ptr<TypeTreeNode>>;

    explicit TypeTreeModel(QObject *parent = nullptr);

    // Shows `nodes` (linked) instead of the nodes before; `defaultIcon` is the picture of the
    // nodes marked for it.
    void setNodes(Nodes nodes, const QIcon &defaultIcon = {});
    const Nodes &nodes() const { return m_nodes; }
    const TypeTreeNode *node(const QModelIndex &index) const;
    bool anyTicked() const { return m_anyTicked; }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QModelIndex indexOf(const TypeTreeNode *node) const;
    const Nodes &childrenOf(const QModelIndex &parent) const;
    void subtreeTicksChanged(const TypeTreeNode &node);

    Nodes m_nodes;
    QIcon m_defaultIcon;
    bool m_anyTicked = false;
    TypeIcons m_icons;
};
