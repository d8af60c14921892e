/*
 * Edits the shape of the integration tree: it builds records for new nodes, decides which add and
 * paste commands apply to a selection, adds, deletes and copies subtrees, and picks what to select
 * after a deletion. Object nodes take their caption from the record's type name, and nodes without
 * a record stand for groups. Every insertion goes through addSorted, and the pointer it returns is
 * what these functions hand back to the page. A deletion first frees the records below the node
 * with DeleteChildrenNodeData, then lets the parent take the child.
 */
#include "configedit.h"

#include "control/integration/configcolumns.h"

namespace {

// The anchor kind an object kind is added under.
ConfigNodeKind anchorOf(ConfigNodeKind kind) {
    // Materials hang under a DSE and every other kind under a process; for example, anchorOf(Oper)
    // is TechProc.
    return kind == Mater ? DSE : TechProc;
}

// A node made from a caption alone, with no record, as the groups are.
std::unique_ptr<ConfigNode> groupNode(const char *caption) {
    return std::make_unique<ConfigNode>(QString::fromUtf8(caption));
}

// The caption is copied into a local first, so it is read from the record before the record is
// handed over to the node.
std::unique_ptr<ConfigNode> objectNode(std::unique_ptr<TConfigNodeData> data) {
    QString caption = data->TypeName;
    return std::make_unique<ConfigNode>(std::move(caption), std::move(data));
}

}  // namespace

std::unique_ptr<TConfigNodeData> newNodeData(ConfigNodeKind kind) {
    auto data = std::make_unique<TConfigNodeData>();
    data->Kind = kind;
    if (const ConfigKindInfo *info = configKindInfo(kind)) {
        data->TypeName = QString::fromUtf8(info->defaultCaption);
        // A kind without info keeps an empty type name and code; a process gets the fixed code,
        // and any other kind gets its tag.
        data->Code = kind == TechProc ? QStringLiteral("kmp") : QString::fromUtf8(info->tag);
    }
    return data;
}

ConfigNode *addProcess(ConfigTree &tree) {
    // The groups are in place before the process joins the tree: it appears whole.
    auto process = objectNode(newNodeData(TechProc));
    for (const char *group : kProcessGroups) {
        process->addSorted(groupNode(group));
    }
    return tree.root().addSorted(std::move(process));
}

bool addAllowed(const ConfigTree &tree, const ConfigNode *selected, ConfigNodeKind kind) {
    // A process may always be added when nothing is selected or the tree is empty; for any other
    // case, a selection without a record (a group) refuses. For example, adding an Oper with a
    // process selected passes through anchorOf, but adding a Mater with a process selected fails,
    // because its anchor is a DSE.
    if (kind == TechProc && (!selected || tree.isEmpty())) {
        return true;
    }
    if (!selected || !selected->data()) {
        return false;
    }
    const qint32 shown = selected->data()->Kind;
    return kind == TechProc ? shown == TechProc : shown == anchorOf(kind) || shown == kind;
}

ConfigNode *addObjectNode(ConfigNode *selected, ConfigNodeKind kind) {
    // A process goes through addProcess instead, and a kind without info has no group caption to
    // look for.
    if (!selected || !selected->data() || kind == TechProc || !configKindInfo(kind)) {
        return nullptr;
    }
    ConfigNode *parent = nullptr;
    if (selected->data()->Kind == anchorOf(kind)) {
        // Null when the anchor lacks the kind's group; the function then returns null below.
        parent = selected->ChildNodeExists(QString::fromUtf8(configKindInfo(kind)->group));
    } else if (selected->data()->Kind == kind) {
        // Beside a node of the same kind: the new node goes into that node's group.
        parent = selected->parent();
    }
    if (!parent) {
        return nullptr;
    }
    auto node = objectNode(newNodeData(kind));
    // A new DSE gets its materials group at once, so a later add of a material under it finds the
    // group by caption.
    if (kind == DSE) {
        node->addSorted(groupNode(kMaterialsGroup));
    }
    return parent->addSorted(std::move(node));
}

// Example: deleting the only object of a group finds no sibling, falls back to the group, and the
// group is replaced by its process. Deleting the only process finds nothing, because the invisible
// root has no parent.
ConfigNode *nodeToSelectAfterDeleting(const ConfigNode &node) {
    ConfigNode *parent = node.parent();
    if (!parent) {
        return nullptr;
    }
    const int index = node.row();
    ConfigNode *chosen = nullptr;
    if (index + 1 < parent->childCount()) {
        chosen = parent->child(index + 1);
    } else if (index > 0) {
        chosen = parent->child(index - 1);
    } else if (parent->parent()) {  // not the invisible root
        chosen = parent;
    }
    if (chosen && chosen->isGroup()) {
        // A chosen group gives way to the node that owns it, unless that owner is the invisible
        // root or missing, in which case nothing is chosen.
        chosen = chosen->parent() && chosen->parent()->parent() ? chosen->parent() : nullptr;
    }
    return chosen;
}

void deleteNode(ConfigNode &node) {
    // A node without a parent, such as the invisible root, is left untouched.
    if (ConfigNode *parent = node.parent()) {
        DeleteChildrenNodeData(node);
        parent->takeChild(node.row());  // frees the node and its subtree
    }
}

ConfigNode *deleteConfigNode(ConfigTree &tree, ConfigNode &node) {
    // Chosen while the node is still in place, since row() and parent() are read from it; the
    // chosen sibling or ancestor outlives the deletion.
    ConfigNode *next = nodeToSelectAfterDeleting(node);
    deleteNode(node);
    if (!next && !tree.isEmpty()) {
        next = tree.root().child(0);
    }
    return next;
}

void DeleteChildrenNodeData(ConfigNode &node) {
    // Each child's subtree loses its records before the child's own record is taken.
    for (ConfigNode *child : node.children()) {
        DeleteChildrenNodeData(*child);
        child->takeData();
    }
}

ConfigNode *CopyNode(const ConfigNode &source, ConfigNode &target) {
    // The copy is made apart, then added: it may land inside the source's own subtree.
    return target.addSorted(source.copySubtree());
}

bool copyAllowed(const ConfigNode *node) {
    return node && node->data();
}

bool pasteAllowed(const ConfigNode *buffered, const ConfigNode *selected) {
    if (!buffered || !buffered->data() || !selected) {
        return false;
    }
    const qint32 kind = buffered->data()->Kind;
    // Onto an object, the kinds must match, so the paste lands beside it; onto a group, the
    // group's caption must be the kind's group caption.
    if (selected->data()) {
        return kind == selected->data()->Kind;
    }
    const ConfigKindInfo *info = configKindInfo(kind);
    return info && kind != TechProc && selected->caption() == QString::fromUtf8(info->group);
}

ConfigNode *pasteConfigNode(ConfigTree &tree, const ConfigNode *buffered, ConfigNode *selected) {
    if (!selected || !buffered || !buffered->data()) {
        return nullptr;
    }
    const TConfigNodeData &source = *buffered->data();
    // A process is always pasted at the root, whatever is selected; only the fields kindFields
    // lists for a process are copied, together with the type name, code and attribute lists.
    if (source.Kind == TechProc) {
        // A new process: the process's own fields only, then copies of its groups.
        auto data = std::make_unique<TConfigNodeData>();
        data->Kind = TechProc;
        data->TypeName = source.TypeName;
        data->Code = source.Code;
        data->ObjectAttributes = source.ObjectAttributes;
        data->LinkAttributes = source.LinkAttributes;
        for (const ConfigField field : kindFields(TechProc)) {
            data->setText(field, source.text(field));
        }
        auto process = std::make_unique<ConfigNode>(buffered->caption(), std::move(data));
        for (const ConfigNode *group : buffered->children()) {
            process->addSorted(group->copySubtree());
        }
        return tree.root().addSorted(std::move(process));
    }
    // A selected group receives the copy; a selected object passes on its parent, so that pasting
    // an Oper onto an Oper puts it in the same group.
    ConfigNode *target = selected->isGroup() ? selected : selected->parent();
    return target ? CopyNode(*buffered, *target) : nullptr;
}
