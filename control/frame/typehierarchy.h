#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class DataPacket;
class IconDecoder;
struct TCommonProc;

// What the Add-type dialog offers, without widgets: the tree of the PDM database's types a
// filter may still get, or the types one link of a parent type reaches, and the ticks on them.

struct TFilterTypeNodeInfo {
    qint32 TypeId = 0;
    bool IsAbstract = false;
    // A parent type the filter has already. Such types are left out of the tree or stay on the
    // way to types the filter can still get, so that every node offered has it false.
    bool InFilter = false;
};

// A node of the Add-type dialog's tree of types.
struct TypeTreeNode {
    QString name;
    TFilterTypeNodeInfo info;
    QImage icon;               // null: the node has no picture of its own
    bool defaultIcon = false;  // shows the dialog's own first picture
    bool ticked = false;
    TypeTreeNode *parent = nullptr;  // null at the root
    int row = 0;                     // the place among the parent's children
    std::vector<std::unique_ptr<TypeTreeNode>> children;
};

// Sets every node's parent and row, after the tree took its final shape.
void linkTypeTree(std::vector<std::unique_ptr<TypeTreeNode>> &nodes,
                  TypeTreeNode *parent = nullptr);
// Gives the node and every node below it the tick.
void SetChecks(TypeTreeNode &node, bool ticked);
// What a click on a node's tick box does: SetChecks, and unticking also unticks the nodes above
// it, since a ticked node stands for all its subtree.
void setTicked(TypeTreeNode &node, bool ticked);

// The types a filter may still get, as a tree: the types that are no documents and have no
// parent type at the root, every other type under the first node of its parent type (passes
// over the rows until one attaches nothing, so that a type listed before its parent is found
// too), a type the filter has (`inFilter`) and an abstract type left out unless a type below it
// can still be added, every level sorted by name, linked.
// The pictures come from `icons`, which keeps those it decodes.
std::vector<std::unique_ptr<TypeTreeNode>> buildTypeTree(const DataPacket &answer,
                                                         const QStringList &inFilter,
                                                         IconDecoder &icons);

// The types `link` reaches from `parentType` (LoadOrvantLinkedTypes), sorted without regard to
// case, as linked root nodes with the pictures of the metadata cache's type image list; none
// without a connection.
std::vector<std::unique_ptr<TypeTreeNode>> linkedTypeNodes(TCommonProc &proc,
                                                           const QString &parentType,
                                                           const QString &link);

// The same trees, the last answer's whole tree kept for the next: the hierarchy rarely changes
// between two openings of the dialog, while the types the filter has do. An answer equal to the
// last one is not read again; only the kept tree is copied without what the filter has.
class TypeTreeCache {
public:
    TypeTreeCache();
    ~TypeTreeCache();
    std::vector<std::unique_ptr<TypeTreeNode>> typesToOffer(const DataPacket &answer,
                                                            const QStringList &inFilter,
                                                            IconDecoder &icons);
    // The tree from the server's answer of now (askTypeHierarchy), with the pictures `proc`
    // decoded; nullopt when that answer cannot be used.
    std::optional<std::vector<std::unique_ptr<TypeTreeNode>>>
    typesToOffer(TCommonProc &proc, const QStringList &inFilter);

private:
    std::unique_ptr<DataPacket> m_answer;
    std::vector<std::unique_ptr<TypeTreeNode>> m_whole;  // sorted, nothing left out
};
