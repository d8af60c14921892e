#include "configedit.h"

#include "control/integration/configcolumns.h"

namespace {

// The anchor kind an object kind is added under.
TConfigNodeKind anchorOf(TConfigNodeKind kind) {
    return kind == Mater ? DSE : TechProc;
}

std::unique_ptr<ConfigNode> groupNode(const char *caption) {
    return std::make_unique<ConfigNode>(QString::fromUtf8(caption));
}

}  // namespace

std::unique_ptr<TConfigNodeData> newNodeData(TConfigNodeKind kind) {
    auto data = std::make_unique<TConfigNodeData>();
    data->Kind = kind;
    if (const ConfigKindInfo *info = configKindInfo(kind)) {
        data->TypeName = QString::fromUtf8(info->defaultCaption);
        data->Code = kind == TechProc ? QStringLiteral("kmp") : QString::fromUtf8(info->tag);
    }
    return data;
}

ConfigNode *AddProcess(ConfigTree &tree) {
    auto data = newNodeData(TechProc);
    QString caption = data->TypeName;
    ConfigNode *process =
        tree.root().addChild(std::make_unique<ConfigNode>(std::move(caption), std::move(data)));
    for (const char *group : kProcessGroups) {
        process->addChild(groupNode(group));
    }
    return process;
}

ConfigNode *AddObject(ConfigNode *selected, TConfigNodeKind kind) {
    if (!selected || !selected->data() || kind == TechProc || !configKindInfo(kind)) {
        return nullptr;
    }
    ConfigNode *parent = nullptr;
    if (selected->data()->Kind == anchorOf(kind)) {
        parent = selected->ChildNodeExists(QString::fromUtf8(configKindInfo(kind)->group));
    } else if (selected->data()->Kind == kind) {
        parent = selected->parent();
    }
    if (!parent) {
        return nullptr;
    }
    auto data = newNodeData(kind);
    QString caption = data->TypeName;
    ConfigNode *node =
        parent->addChild(std::make_unique<ConfigNode>(std::move(caption), std::move(data)));
    if (kind == DSE) {
        node->addChild(groupNode(kMaterialsGroup));
    }
    return node;
}

ConfigNode *nodeToSelectAfterDeleting(const ConfigNode &node) {
    ConfigNode *parent = node.parent();
    if (!parent) {
        return nullptr;
    }
    const int index = node.indexInParent();
    ConfigNode *chosen = nullptr;
    if (index + 1 < parent->childCount()) {
        chosen = parent->child(index + 1);
    } else if (index > 0) {
        chosen = parent->child(index - 1);
    } else if (parent->parent()) {  // not the invisible root
        chosen = parent;
    }
    if (chosen && chosen->isGroup()) {
        chosen = chosen->parent() && chosen->parent()->parent() ? chosen->parent() : nullptr;
    }
    return chosen;
}

void DeleteNode(ConfigNode &node) {
    ConfigNode *parent = node.parent();
    if (parent) {
        DeleteChildrenNodeData(node);
        parent->takeChild(node.indexInParent());  // frees the node and its subtree
    }
}

void DeleteChildrenNodeData(ConfigNode &node) {
    for (int i = 0; i < node.childCount(); ++i) {
        ConfigNode *child = node.child(i);
        DeleteChildrenNodeData(*child);
        child->takeData();
    }
}

ConfigNode *CopyNode(const ConfigNode &source, ConfigNode &target) {
    // The source's children as they are now: the copy may land inside the source's subtree.
    std::vector<const ConfigNode *> children;
    for (const auto &child : source.children()) {
        children.push_back(child.get());
    }
    auto data = source.data() ? std::make_unique<TConfigNodeData>(*source.data()) : nullptr;
    ConfigNode *copy =
        target.addChild(std::make_unique<ConfigNode>(source.caption(), std::move(data)));
    for (const ConfigNode *child : children) {
        CopyNode(*child, *copy);
    }
    return copy;
}

ConfigNode *PasteNode(ConfigTree &tree, const ConfigNode *buffered, ConfigNode *selected) {
    if (!selected || !buffered || !buffered->data()) {
        return nullptr;
    }
    const TConfigNodeData &source = *buffered->data();
    if (source.Kind == TechProc) {
        // A new process: the process's own fields only, then copies of its groups.
        auto data = std::make_unique<TConfigNodeData>();
        data->Kind = TechProc;
        data->TypeName = source.TypeName;
        data->Code = source.Code;
        data->ObjectAttributes = source.ObjectAttributes;
        data->LinkAttributes = source.LinkAttributes;
        for (const auto &column : ConfigColumns::kProcessColumns) {
            data.get()->*column.field = source.*column.field;
        }
        for (const auto &column : ConfigColumns::kArchiveColumns) {
            data.get()->*column.field = source.*column.field;
        }
        ConfigNode *process = tree.root().addChild(
            std::make_unique<ConfigNode>(buffered->caption(), std::move(data)));
        std::vector<const ConfigNode *> groups;
        for (const auto &child : buffered->children()) {
            groups.push_back(child.get());
        }
        for (const ConfigNode *group : groups) {
            CopyNode(*group, *process);
        }
        return process;
    }
    ConfigNode *target = selected->isGroup() ? selected : selected->parent();
    return target ? CopyNode(*buffered, *target) : nullptr;
}
