/*
 * Turns the application server's answer about the current PDM database into a tree of types for
 * the Add-type dialog. Rows are read from the answer's columns, linked into one whole tree and
 * sorted by caption at every level. That tree is then copied with the types a filter already has
 * pruned away. TypeTreeCache keeps the sorted whole tree and a copy of the answer it came from,
 * and rebuilds only when a different answer arrives, so a repeated call only redoes the pruning
 * copy. linkTypeTree, SetChecks and setTicked maintain the nodes' parent links, row numbers and
 * ticks.
 */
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

// The id and abstract flag come from the row; InFilter is always false here, and the picture comes
// from `icons`.
std::unique_ptr<TypeTreeNode> nodeOf(const TypeHierarchyRow &row, IconDecoder &icons) {
    auto node = std::make_unique<TypeTreeNode>();
    node->name = row.TypeName;
    node->info = {row.TypeId, row.IsAbstract, false};
    node->icon = icons.icon(row.Icon);
    return node;
}

// Packs both ids into one 64-bit key with the parent in the high half; casting to quint32 first
// keeps a negative type id from spilling into the high half, e.g. parent 2, type -1 gives
// 0x00000002FFFFFFFF.
quint64 pairKey(qint32 parentTypeId, qint32 typeId) {
    return quint64(quint32(parentTypeId)) << 32 | quint32(typeId);
}

// Every type that is no document and has no parent type at the root, every other type under
// the first node of its parent type.
Nodes wholeTree(const std::vector<TypeHierarchyRow> &rows, IconDecoder &icons) {
    Nodes roots;
    QHash<qint32, TypeTreeNode *> firstOfType;  // nodes keep their place: they are on the heap
    for (const TypeHierarchyRow &row : rows) {
        // Documents never become roots, even without a parent type; a parentless type listed twice
        // gets two roots, of which only the first can receive children.
        if (!row.IsDocument && row.ParentTypeId == 0) {
            TypeTreeNode *root = roots.emplace_back(nodeOf(row, icons)).get();
            if (!firstOfType.contains(row.TypeId)) {
                firstOfType.insert(row.TypeId, root);
            }
        }
    }
    // A type may be listed before its parent type: passes go on until one attaches nothing.
    // A type is put under a parent type once, however often the rows pair them.
    QSet<quint64> attachedPairs;
    std::vector<bool> done(rows.size(), false);
    // Example: rows C under B, B under A, A a root. Pass 1 cannot place C yet but attaches B under
    // A; pass 2 attaches C under B; pass 3 attaches nothing and ends the loop. Rows whose parent
    // type never gets a node are dropped.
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
            // A row is marked done even when its pair was attached before, so a duplicate pair
            // cannot keep the loop going.
            done[i] = true;
            if (!attachedPairs.contains(pairKey(row.ParentTypeId, row.TypeId))) {
                attachedPairs.insert(pairKey(row.ParentTypeId, row.TypeId));
                auto child = nodeOf(row, icons);
                // Only nested types fall back to the default picture; a root without a picture
                // shows none.
                child->defaultIcon = child->icon.isNull();
                if (!firstOfType.contains(row.TypeId)) {
                    firstOfType.insert(row.TypeId, child.get());
                }
                parent->children.push_back(std::move(child));
                attached = true;
            }
        }
    }
    return roots;
}

void sortByName(Nodes &nodes) {
    // The sort is stable, so types whose captions compare equal keep the server's order.
    std::stable_sort(nodes.begin(), nodes.end(), [](const auto &a, const auto &b) {
        return compareCaptions(a->name, b->name) < 0;
    });
    for (const auto &node : nodes) {
        sortByName(node->children);
    }
}

// A copy of the nodes without the types the filter has and without abstract types, unless a
// type the filter can still get is below them (the way to it stays); linked below `parent`.
Nodes offeredCopy(const Nodes &nodes, const QSet<QString> &inFilter, TypeTreeNode *parent) {
    Nodes copy;
    for (const auto &node : nodes) {
        // Children are copied first because a node is kept or dropped by whether anything survives
        // below it; their parent links are set once the kept node exists. Example: an abstract
        // type whose only child is in the filter vanishes with it, but if that child has a type
        // below it that is not in the filter, all three stay.
        Nodes children = offeredCopy(node->children, inFilter, nullptr);
        if (children.empty() && (node->info.IsAbstract || inFilter.contains(node->name))) {
            continue;
        }
        auto &made = copy.emplace_back(std::make_unique<TypeTreeNode>());
        made->name = node->name;
        made->info = node->info;
        made->icon = node->icon;
        made->defaultIcon = node->defaultIcon;
        made->parent = parent;
        // row is the node's index among its kept siblings.
        made->row = int(copy.size() - 1);
        made->children = std::move(children);
        for (const auto &child : made->children) {
            child->parent = made.get();
        }
    }
    return copy;
}

Nodes offeredCopy(const Nodes &whole, const QStringList &inFilter) {
    // Filter names are matched to node names exactly, case-sensitively.
    return offeredCopy(whole, QSet<QString>(inFilter.begin(), inFilter.end()), nullptr);
}

}  // namespace

std::optional<DataPacket> askTypeHierarchy(TCommonProc &proc) {
    // Gives nullopt without a remote connection, on a non-zero error code, or when the call
    // brought back no packet.
    if (!proc.RemoteConnection) {
        return std::nullopt;
    }
    ServerCall call = serverCall(QStringLiteral("GetInfoAboutCurrentBase"), {61});
    proc.RemoteConnection->AppServer().call(call);
    if (call.errCode() != 0 || !call.hasPacket) {
        return std::nullopt;
    }
    return std::move(call.packet);
}

std::vector<TypeHierarchyRow> typeHierarchyRows(const DataPacket &packet) {
    // Column positions are looked up once by name; abstract means a value above zero, document any
    // non-zero value.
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
    // Builds the whole tree anew on every call, unlike TypeTreeCache.
    Nodes whole = wholeTree(rows, icons);
    sortByName(whole);
    return offeredCopy(whole, inFilter);
}

TypeTreeCache::TypeTreeCache() = default;
TypeTreeCache::~TypeTreeCache() = default;

std::vector<std::unique_ptr<TypeTreeNode>> TypeTreeCache::typesToOffer(const DataPacket &answer,
                                                                       const QStringList &inFilter,
                                                                       IconDecoder &icons) {
    // The whole answer is compared with the stored copy; on a match the earlier tree and its
    // pictures are reused, even if `icons` is a different decoder.
    if (!m_answer || *m_answer != answer) {
        m_whole = wholeTree(typeHierarchyRows(answer), icons);
        sortByName(m_whole);
        m_answer = std::make_unique<DataPacket>(answer);
    }
    return offeredCopy(m_whole, inFilter);
}

// Numbers rows from 0 within each sibling list and points every node at its parent, top-level
// nodes at `parent`.
void linkTypeTree(std::vector<std::unique_ptr<TypeTreeNode>> &nodes, TypeTreeNode *parent) {
    int row = 0;
    for (const auto &node : nodes) {
        node->parent = parent;
        node->row = row++;
        linkTypeTree(node->children, node.get());
    }
}

void SetChecks(TypeTreeNode &node, bool ticked) {
    node.ticked = ticked;
    for (const auto &child : node.children) {
        SetChecks(*child, ticked);
    }
}

// Ticking spreads only down the subtree; unticking also clears every ancestor, so no ancestor
// stays ticked above an unticked node.
void setTicked(TypeTreeNode &node, bool ticked) {
    SetChecks(node, ticked);
    if (!ticked) {
        for (TypeTreeNode *above = node.parent; above; above = above->parent) {
            above->ticked = false;
        }
    }
}
