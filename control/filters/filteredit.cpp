/*
 * Implements the edit commands of the filter trees on the FilterNode tree alone. Kind checks on
 * the selected node (filter, parent type, link, child type) decide which commands are allowed. The
 * copy, paste, add, delete and move operations change the tree and return the node the page should
 * select next.
 */
#include "filteredit.h"

#include <algorithm>

namespace {

// Builds a detached node whose caption and stored Name are both `name`; appending it to a parent
// hands over ownership.
std::unique_ptr<FilterNode> newNode(FilterNodeKind kind, const QString &name) {
    auto data = std::make_unique<TFilterNodeData>();
    data->Kind = kind;
    data->Name = name;
    data->AllGroups = kind == FilterKind;  // a new filter is offered to all groups
    return std::make_unique<FilterNode>(name, std::move(data));
}

}  // namespace

FilterNode *CopyNode(const FilterNode &node, FilterNode &parent) {
    // Made apart, then added: the copy may go below the node it copies.
    return parent.appendChild(node.copySubtree());
}

namespace {

// False for a null node or one without data, so the checks below refuse such nodes; only
// addFilterAllowed accepts null, which means nothing is selected.
bool isOfKind(const FilterNode *node, FilterNodeKind kind) {
    return node && node->data() && node->data()->Kind == kind;
}

}  // namespace

bool addFilterAllowed(const FilterNode *selected) {
    return !selected || isOfKind(selected, FilterKind);
}

bool addParentTypesAllowed(const FilterNode *selected) {
    return isOfKind(selected, FilterKind);
}

bool addChildTypesAllowed(const FilterNode *selected) {
    return isOfKind(selected, ParentTypeKind);
}

bool renameAllowed(const FilterNode &node) {
    return isOfKind(&node, FilterKind);
}

bool copyAllowed(const FilterNode *node) {
    return isOfKind(node, FilterKind) || isOfKind(node, ParentTypeKind);
}

bool pasteAllowed(const FilterNode *buffered, const FilterNode *selected) {
    if (!buffered || !selected || !selected->data() || !buffered->data()) {
        return false;
    }
    const qint32 kind = buffered->data()->Kind;
    const qint32 shown = selected->data()->Kind;
    return (shown == FilterKind && (kind == FilterKind || kind == ParentTypeKind)) ||
           (shown == ParentTypeKind && kind == ParentTypeKind);
}

// When the kinds match, the copy goes under the selected node's parent: a filter pasted on a
// filter lands under the root, after the last filter. Otherwise it goes under the selected node; a
// null parent yields null and nothing is pasted.
FilterNode *pasteFilterNode(const FilterNode &buffered, FilterNode &selected) {
    const bool sameKind = buffered.data() && selected.data() &&
                          buffered.data()->Kind == selected.data()->Kind;
    FilterNode *parent = sameKind ? selected.parent() : &selected;
    return parent ? CopyNode(buffered, *parent) : nullptr;
}

FilterNode *addFilter(FilterTree &tree, const QString &name) {
    return tree.root().appendChild(newNode(FilterKind, name));
}

// Only the root's direct children, the filters, are checked, by exact caption comparison.
bool filterNameTaken(const FilterTree &tree, const QString &name, const FilterNode *except) {
    const auto &filters = tree.root().children();
    return std::any_of(filters.begin(), filters.end(), [&](const FilterNode *filter) {
        return filter != except && filter->caption() == name;
    });
}

FilterNode *deleteFilterNode(FilterNode &node) {
    FilterNode *parent = node.parent();
    if (!parent) {
        return nullptr;
    }
    const int row = node.row();
    const bool childType = node.data() && node.data()->Kind == ChildTypeKind;
    // With three siblings, deleting row 1 selects row 2 and deleting row 2 selects row 1. An only
    // child selects its parent, unless that parent is the root.
    FilterNode *next = row + 1 < parent->childCount() ? parent->child(row + 1)
                       : row > 0                        ? parent->child(row - 1)
                       : parent->parent()               ? parent
                                                        : nullptr;
    parent->takeChild(row);
    // next equals parent only when the deleted child type was its link's only child. The emptied
    // link is then removed too, and the selection moves up to the parent type.
    if (childType && next == parent && parent->childCount() == 0) {
        next = parent->parent();
        next->takeChild(parent->row());
    }
    return next;
}

bool moveUp(FilterNode &node) {
    if (!node.parent() || node.row() == 0) {
        return false;
    }
    node.parent()->moveChild(node.row(), node.row() - 1);
    return true;
}

bool moveDown(FilterNode &node) {
    if (!node.parent() || node.row() + 1 >= node.parent()->childCount()) {
        return false;
    }
    node.parent()->moveChild(node.row(), node.row() + 1);
    return true;
}

void addParentTypes(FilterNode &filter, const QStringList &types) {
    for (const QString &type : types) {
        // Existence is checked against the filter's current children, so a type repeated in
        // `types` is added once.
        if (!filter.ChildNodeExists(type)) {
            filter.appendChild(newNode(ParentTypeKind, type));
        }
    }
    filter.sortChildren(true);
}

FilterNode *addChildTypes(FilterNode &parentType, const QString &link, const QStringList &types) {
    FilterNode *linkNode = parentType.ChildNodeExists(link);
    if (!linkNode) {
        linkNode = parentType.appendChild(newNode(LinkKind, link));
    }
    for (const QString &type : types) {
        if (!linkNode->ChildNodeExists(type)) {
            linkNode->appendChild(newNode(ChildTypeKind, type));
        }
    }
    // This happens only when the link was just made and `types` added nothing, for example an
    // empty list. The new link is taken out again and the parent type is selected instead.
    if (linkNode->childCount() == 0) {
        parentType.takeChild(linkNode->row());
        return &parentType;
    }
    linkNode->sortChildren(true);
    return linkNode;
}
