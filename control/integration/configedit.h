#pragma once

#include "control/integration/configtree.h"

// The commands that change the shape of the integration tree, on the tree alone: the page
// runs them on its selected node, shows the result and marks the settings changed.

// A record of `kind` with the defaults of a new node: the default type name (also the
// caption) and the kind's code; everything else empty.
std::unique_ptr<TConfigNodeData> newNodeData(ConfigNodeKind kind);

// Adds a process with its seven groups at the root; returns it.
ConfigNode *addProcess(ConfigTree &tree);

// Whether a node of `kind` may be added for the selected node (null: none is): a process with
// nothing selected, from a process, or into an empty tree; any other kind from its anchor (a
// process; a DSE for materials) or beside a node of its kind. Never from a group.
bool addAllowed(const ConfigTree &tree, const ConfigNode *selected, ConfigNodeKind kind);

// Adds an object of `kind` (any kind but a process) for the selected node: into the kind's
// group when the selection is the kind's anchor (a process; a DSE for materials), beside the
// selection when it is of that kind. A new DSE gets its "Материалы" group. Null, with nothing
// changed, when the selection is none of these or the group is missing.
ConfigNode *addObjectNode(ConfigNode *selected, ConfigNodeKind kind);

// The node to select once `node` is deleted: its next sibling, else the previous one, else its
// parent, a group standing for its parent; null when none (the first process then, if any).
ConfigNode *nodeToSelectAfterDeleting(const ConfigNode &node);
// Removes `node` with its subtree, freeing their records.
void deleteNode(ConfigNode &node);
// Deletes `node` (deleteNode); returns the node to select then (nodeToSelectAfterDeleting, else
// the first process); null when the tree is left empty.
ConfigNode *deleteConfigNode(ConfigTree &tree, ConfigNode &node);

// Frees the records of every node below `node`, depth first; the nodes stay.
void DeleteChildrenNodeData(ConfigNode &node);

// Adds under `target` a deep, independent copy of `source` and its subtree; returns it.
ConfigNode *CopyNode(const ConfigNode &source, ConfigNode &target);

// Whether the node may be copied, and deleted by the page's command: an object, not a group.
bool copyAllowed(const ConfigNode *node);
// Whether the buffered node may be pasted for the selected node: onto an object of its kind,
// or (any kind but a process) onto the group of its kind.
bool pasteAllowed(const ConfigNode *buffered, const ConfigNode *selected);

// Pastes the buffered node for the selected node: a process goes to the root as a new process
// with copies of its groups and objects; any other node into the selected group, or beside the
// selected node. Null, with nothing changed, when there is nothing to paste.
ConfigNode *pasteConfigNode(ConfigTree &tree, const ConfigNode *buffered, ConfigNode *selected);
