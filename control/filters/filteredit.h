#pragma once

#include "control/filters/filtertree.h"

// The commands that change the filter trees, on the tree alone: the page runs them on its
// selected node, shows the result and marks the settings changed.

// Appends a deep, independent copy of `node` and its subtree as the last child of `parent`
// (as the last filter when `parent` is the root); returns it.
FilterNode *CopyNode(const FilterNode &node, FilterNode &parent);
// What may be added for the selected node (null: none): a filter with nothing or a filter
// selected, parent types to a filter, child types to a parent type.
bool addFilterAllowed(const FilterNode *selected);
bool addParentTypesAllowed(const FilterNode *selected);
bool addChildTypesAllowed(const FilterNode *selected);
// Whether the node is renamed in place: a filter.
bool renameAllowed(const FilterNode &node);
// Whether the node may be copied: a filter or a parent type.
bool copyAllowed(const FilterNode *node);
// Whether `buffered` may be pasted for the selected node: a filter or a parent type onto a
// filter, a parent type onto a parent type.
bool pasteAllowed(const FilterNode *buffered, const FilterNode *selected);
// Pastes `buffered` for the selected node: beside it when both are of one kind (a filter as the
// last filter), else as its last child.
FilterNode *pasteFilterNode(const FilterNode &buffered, FilterNode &selected);

// A new filter of that name with no group chosen, after the others.
FilterNode *addFilter(FilterTree &tree, const QString &name);
// Whether a filter other than `except` is called `name` (letter case counts, as in the tables
// other programs read).
bool filterNameTaken(const FilterTree &tree, const QString &name,
                     const FilterNode *except = nullptr);

// Deletes the node with its subtree; a link left without child types goes too. Returns the node
// to select then: the next sibling, else the previous one, else (below the filters) the parent
// (the parent type, for an emptied link); null when none.
FilterNode *deleteFilterNode(FilterNode &node);

// Moves the node one place up or down among its siblings; false when it is first or last.
bool moveUp(FilterNode &node);
bool moveDown(FilterNode &node);

// Adds the types as parent types of the filter, skipping those it has (letter case aside), and
// sorts the filter's subtree.
void addParentTypes(FilterNode &filter, const QStringList &types);
// Adds the types under the parent type's link of that name (made when missing), skipping those
// the link has, and sorts the link's subtree. A link left without child types is removed: then
// the parent type is answered, else the link.
FilterNode *addChildTypes(FilterNode &parentType, const QString &link, const QStringList &types);
