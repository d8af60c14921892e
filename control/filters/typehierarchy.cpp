#include "typehierarchy.h"

#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"
#include "control/connect/remoteconnection.h"
#include "control/frame/captions.h"
#include "platform/datapacket.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

using Nodes = std::vector<std::unique_ptr<TypeTreeNode>>;

std::unique_ptr<TypeTreeNode> nodeOf(const TypeHierarchyRow &row, const QStringList &inFilter,
                                     IconDecoder &icons) {
    auto node = std::make_unique<TypeTreeNode>();
    node->name = row.TypeName;
    node->info = {row.TypeId, row.IsAbstract, inFilter.contains(row.TypeName)};
    node->icon = icons.icon(row.Icon);
    return node;
}

// Whether a type the filter can still get is at or below the node; marks the node's way there
// as not in the filter, so that it stays visible.
bool keepsAddableTypes(TypeTreeNode &node) {
    bool addable = !node.info.InFilter && !node.info.IsAbstract;
    for (const auto &child : node.children) {
        addable = keepsAddableTypes(*child) || addable;
    }
    if (addable) {
        node.info.InFilter = false;
    }
    return addable;
}

void dropInFilter(Nodes &nodes) {
    std::erase_if(nodes, [](const auto &node) { return node->info.InFilter; });
    for (const auto &node : nodes) {
        dropInFilter(node->children);
    }
}

// Removes abstract nodes without children, bottom up, until none is left.
void dropAbstractLeaves(Nodes &nodes) {
    for (const auto &node : nodes) {
        dropAbstractLeaves(node->children);
    }
    std::erase_if(nodes,
                  [](const auto &node) { return node->info.IsAbstract && node->children.empty(); });
}

quint64 pairKey(qint32 parentTypeId, qint32 typeId) {
    return quint64(quint32(parentTypeId)) << 32 | quint32(typeId);
}

void sortByName(Nodes &nodes) {
    std::stable_sort(nodes.begin(), nodes.end(), [](const auto &a, const auto &b) {
        return compareCaptions(a->name, b->name) < 0;
    });
    for (const auto &node : nodes) {
        sortByName(node->children);
    }
}

}  // namespace

std::optional<std::vector<TypeHierarchyRow>> readTypeHierarchy(TCommonProc &proc) {
    if (!proc.RemoteConnection) {
        return std::nullopt;
    }
    ServerCall call = serverCall(QStringLiteral("GetInfoAboutCurrentBase"), {61});
    proc.RemoteConnection->AppServer().call(call);
    if (call.errCode() != 0 || !call.hasPacket) {
        return std::nullopt;
    }
    const DataPacket &packet = call.packet;
    const int idColumn = packet.columnIndex(QStringLiteral("_ID_TYPE"));
    const int parentColumn = packet.columnIndex(QStringLiteral("_ID_PARENT_TYPE"));
    const int nameColumn = packet.columnIndex(QStringLiteral("_TYPENAME"));
    const int abstractColumn = packet.columnIndex(QStringLiteral("_IS_ABSTRACT"));
    const int documentColumn = packet.columnIndex(QStringLiteral("_DOCUMENT"));
    const int iconColumn = packet.columnIndex(QStringLiteral("_ICON"));
    std::vector<TypeHierarchyRow> rows;
    rows.reserve(size_t(packet.rowCount()));
    for (int row = 0; row < packet.rowCount(); ++row) {
        rows.push_back({qint32(packet.integer(row, idColumn)),
                        qint32(packet.integer(row, parentColumn)), packet.text(row, nameColumn),
                        packet.integer(row, abstractColumn) > 0,
                        packet.integer(row, documentColumn) != 0, packet.bytes(row, iconColumn)});
    }
    return rows;
}

std::vector<std::unique_ptr<TypeTreeNode>> buildTypeTree(const std::vector<TypeHierarchyRow> &rows,
                                                         const QStringList &inFilter,
                                                         IconDecoder &icons) {
    Nodes roots;
    QHash<qint32, TypeTreeNode *> firstOfType;  // nodes keep their place: they are on the heap
    for (const TypeHierarchyRow &row : rows) {
        if (!row.IsDocument && row.ParentTypeId == 0) {
            TypeTreeNode *root = roots.emplace_back(nodeOf(row, inFilter, icons)).get();
            if (!firstOfType.contains(row.TypeId)) {
                firstOfType.insert(row.TypeId, root);
            }
        }
    }
    // A type may be listed before its parent type: passes go on until one attaches nothing.
    // A type is put under a parent type once, however often the rows pair them.
    QSet<quint64> attachedPairs;
    std::vector<bool> done(rows.size(), false);
    for (bool attached = true; attached;) {
        attached = false;
        for (size_t i = 0; i < rows.size(); ++i) {
            const TypeHierarchyRow &row = rows[i];
            if (done[i] || row.ParentTypeId == 0) {
                continue;
            }
            TypeTreeNode *parent = firstOfType.value(row.ParentTypeId);
            if (!parent) {
                continue;  // perhaps in a later pass
            }
            done[i] = true;
            if (!attachedPairs.contains(pairKey(row.ParentTypeId, row.TypeId))) {
                attachedPairs.insert(pairKey(row.ParentTypeId, row.TypeId));
                auto child = nodeOf(row, inFilter, icons);
                child->defaultIcon = child->icon.isNull();
                if (!firstOfType.contains(row.TypeId)) {
                    firstOfType.insert(row.TypeId, child.get());
                }
                parent->children.push_back(std::move(child));
                attached = true;
            }
        }
    }
    for (const auto &root : roots) {
        keepsAddableTypes(*root);
    }
    dropInFilter(roots);
    dropAbstractLeaves(roots);
    sortByName(roots);
    return roots;
}
