/*
 * Turns the server's description of the type hierarchy into the trees the Add-type dialog shows,
 * and keeps ticks consistent on them. For type mode, wholeTree reads the answer's rows into nodes,
 * sortByName orders every level, and offeredCopy makes a fresh, linked copy without what the
 * filter has and without abstract leaves. buildTypeTree runs these three steps every time.
 * TypeTreeCache instead keeps the sorted whole tree and a copy of the answer it came from, so an
 * equal answer skips the first two steps. For link mode, linkedTypeNodes builds a flat list of
 * roots from type names. linkTypeTree, SetChecks and setTicked work on any of these trees once
 * they have their shape.
 */
#include "typehierarchy.h"

#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"
#include "control/frame/captions.h"
#include "platform/datapacket.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

using Nodes = std::vector<std::unique_ptr<TypeTreeNode>>;

// The columns of the server's description of the type hierarchy.
struct HierarchyColumns {
    // Each column index is looked up once by name, so the row accessors below only index. The
    // packet is held by reference, so it must outlive this object.
    explicit HierarchyColumns(const DataPacket &answer)
        : packet(answer),
          id(answer.columnIndex(QStringLiteral("_ID_TYPE"))),
          parent(answer.columnIndex(QStringLiteral("_ID_PARENT_TYPE"))),
          name(answer.columnIndex(QStringLiteral("_TYPENAME"))),
          abstract(answer.columnIndex(QStringLiteral("_IS_ABSTRACT"))),
          document(answer.columnIndex(QStringLiteral("_DOCUMENT"))),
          icon(answer.columnIndex(QStringLiteral("_ICON"))) {}

    qint32 typeId(int row) const { return qint32(packet.integer(row, id)); }
    qint32 parentTypeId(int row) const { return qint32(packet.integer(row, parent)); }
    // Any nonzero value marks a document. This is only checked when picking roots: a document row
    // with a parent type is still attached under it.
    bool isDocument(int row) const { return packet.integer(row, document) != 0; }

    std::unique_ptr<TypeTreeNode> nodeOf(int row, IconDecoder &icons) const {
        auto node = std::make_unique<TypeTreeNode>();
        node->name = packet.text(row, name);
        // The abstract flag counts only when the value is positive. InFilter always starts false
        // here.
        node->info = {typeId(row), packet.integer(row, abstract) > 0, false};
        node->icon = icons.icon(packet.bytesView(row, icon));
        return node;
    }

    const DataPacket &packet;
    const int id, parent, name, abstract, document, icon;
};

// Packs both ids into one 64-bit key, with the parent in the high half and the type in the low
// half. Casting through quint32 first keeps a negative id from sign-extending into the other half.
// For example, parent 3 and type 5 give 0x0000000300000005.
quint64 pairKey(qint32 parentTypeId, qint32 typeId) {
    return quint64(quint32(parentTypeId)) << 32 | quint32(typeId);
}

// Every type that is no document and has no parent type at the root, every other type under
// the first node of its parent type.
Nodes wholeTree(const DataPacket &answer, IconDecoder &icons) {
    const HierarchyColumns hierarchy(answer);
    Nodes roots;
    QHash<qint32, TypeTreeNode *> firstOfType;  // nodes keep their place: they are on the heap
    firstOfType.reserve(answer.rowCount());
    // First pass, roots only. A type listed twice as a root makes two roots, but only the first
    // one found is remembered to take children.
    for (int row = 0; row < answer.rowCount(); ++row) {
        if (!hierarchy.isDocument(row) && hierarchy.parentTypeId(row) == 0) {
            TypeTreeNode *root = roots.emplace_back(hierarchy.nodeOf(row, icons)).get();
            if (!firstOfType.contains(hierarchy.typeId(row))) {
                firstOfType.insert(hierarchy.typeId(row), root);
            }
        }
    }
    // A type may be listed before its parent type: passes go on until one attaches nothing.
    // A type is put under a parent type once, however often the rows pair them.
    QSet<quint64> attachedPairs;
    attachedPairs.reserve(answer.rowCount());
    std::vector<bool> done(size_t(answer.rowCount()), false);
    // A row is marked done as soon as its parent type has a node, so each row attaches at most
    // once. A row whose parent type never gets a node is left out. Example: rows C(parent B),
    // B(parent A), A(root). Pass one skips C, since B has no node yet, then attaches B. Pass two
    // attaches C. Pass three attaches nothing, and the loop ends.
    for (bool attached = true; attached;) {
        attached = false;
        for (int row = 0; row < answer.rowCount(); ++row) {
            const qint32 parentTypeId = hierarchy.parentTypeId(row);
            if (done[size_t(row)] || parentTypeId == 0) {
                continue;
            }
            TypeTreeNode *parent = firstOfType.value(parentTypeId);
            if (!parent) {
                continue;  // perhaps in a later pass
            }
            done[size_t(row)] = true;
            const qint32 typeId = hierarchy.typeId(row);
            // The set's growth tells whether the pair is new. A repeated pair of parent and type
            // is marked done without making a second node.
            const qsizetype pairs = attachedPairs.size();
            attachedPairs.insert(pairKey(parentTypeId, typeId));
            if (attachedPairs.size() > pairs) {
                auto child = hierarchy.nodeOf(row, icons);
                // A child without a decoded picture is marked to show the dialog's own picture.
                child->defaultIcon = child->icon.isNull();
                // Only a type's first node takes its subtypes. So a type that appears under two
                // parents gets children only in the place it was first attached.
                if (!firstOfType.contains(typeId)) {
                    firstOfType.insert(typeId, child.get());
                }
                parent->children.push_back(std::move(child));
                attached = true;
            }
        }
    }
    return roots;
}

void sortByName(Nodes &nodes) {
    // stable_sort keeps siblings with equal captions in the order of their rows. The recursion
    // then sorts every level below.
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
        // Children are filtered before their node is decided on, so a node's fate depends on its
        // filtered subtree. Example: abstract A has child B, which is in the filter, and B has
        // child C, which is not. C stays, so B stays on the way to it, and so A stays. The
        // children get their parent below, once the node exists.
        Nodes children = offeredCopy(node->children, inFilter, nullptr);
        if (children.empty() && (node->info.IsAbstract || inFilter.contains(node->name))) {
            continue;
        }
        // ticked is not copied, so every copy starts with nothing ticked.
        auto &made = copy.emplace_back(std::make_unique<TypeTreeNode>());
        made->name = node->name;
        made->info = node->info;
        made->icon = node->icon;
        made->defaultIcon = node->defaultIcon;
        made->parent = parent;
        // The row is the index among the kept siblings, so dropped siblings leave no gaps.
        made->row = int(copy.size() - 1);
        made->children = std::move(children);
        for (const auto &child : made->children) {
            child->parent = made.get();
        }
    }
    return copy;
}

Nodes offeredCopy(const Nodes &whole, const QStringList &inFilter) {
    // The filter list becomes a set once here, for name lookups at every node.
    return offeredCopy(whole, QSet<QString>(inFilter.begin(), inFilter.end()), nullptr);
}

}  // namespace

std::vector<std::unique_ptr<TypeTreeNode>> buildTypeTree(const DataPacket &answer,
                                                         const QStringList &inFilter,
                                                         IconDecoder &icons) {
    // Builds, sorts and filters afresh on each call, with nothing kept.
    Nodes whole = wholeTree(answer, icons);
    sortByName(whole);
    return offeredCopy(whole, inFilter);
}

TypeTreeCache::TypeTreeCache() = default;
TypeTreeCache::~TypeTreeCache() = default;

std::vector<std::unique_ptr<TypeTreeNode>> TypeTreeCache::typesToOffer(const DataPacket &answer,
                                                                       const QStringList &inFilter,
                                                                       IconDecoder &icons) {
    // The answer is compared by value with the kept copy. Only a first or different answer
    // rebuilds and sorts the whole tree. On an equal answer, `icons` is not used, and the kept
    // nodes keep the pictures decoded earlier. Either way a new filtered copy is returned, so
    // ticking it never touches m_whole.
    if (!m_answer || *m_answer != answer) {
        m_whole = wholeTree(answer, icons);
        sortByName(m_whole);
        m_answer = std::make_unique<DataPacket>(answer);
    }
    return offeredCopy(m_whole, inFilter);
}

std::optional<std::vector<std::unique_ptr<TypeTreeNode>>>
TypeTreeCache::typesToOffer(TCommonProc &proc, const QStringList &inFilter) {
    const auto answer = askTypeHierarchy(proc);
    // A null answer gives nullopt and leaves the kept tree and answer as they were.
    if (!answer) {
        return std::nullopt;
    }
    return typesToOffer(*answer, inFilter, proc.typeIcons);
}

std::vector<std::unique_ptr<TypeTreeNode>> linkedTypeNodes(TCommonProc &proc,
                                                           const QString &parentType,
                                                           const QString &link) {
    // Without a remote connection, nothing is asked and the list is empty.
    if (!proc.RemoteConnection) {
        return {};
    }
    QStringList types;
    LoadOrvantLinkedTypes(proc, parentType, link, types);
    // Ordered without regard to case. The sort is stable, so names that differ only in case keep
    // the order they came in.
    std::stable_sort(types.begin(), types.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    Nodes nodes;
    for (const QString &type : std::as_const(types)) {
        auto &node = nodes.emplace_back(std::make_unique<TypeTreeNode>());
        node->name = type;
        const int image = GetTypeImageListIndexByName(proc, type);
        // An index outside the image list's bounds leaves the icon null. defaultIcon stays false
        // in link mode.
        if (image >= 0 && image < proc.OrvantTypesImageList.size()) {
            node->icon = proc.OrvantTypesImageList[image];
        }
    }
    // These nodes have no children, so linking only gives each one a null parent and its row.
    linkTypeTree(nodes);
    return nodes;
}

// Rows restart at zero at every level. Call this after the last change of shape, since later
// insertions or removals leave parent and row stale.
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

// Ticking never ticks ancestors, even when all their children end up ticked. Only unticking walks
// up, clearing every ancestor up to the root.
void setTicked(TypeTreeNode &node, bool ticked) {
    SetChecks(node, ticked);
    if (!ticked) {
        for (TypeTreeNode *above = node.parent; above; above = above->parent) {
            above->ticked = false;
        }
    }
}
