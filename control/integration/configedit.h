#pragma once

#include "control/integration/configtree.h"

// The commands that change the shape of the integration tree, on the tree alone: the page
// runs them on its selected node, shows the result and marks the settings changed.

// A record of `kind` with the defaults of a new node: the default type name (also the
// caption) and the kind's code; everything else empty.
std::unique_ptr<TConfigNodeData> newNodeData(ConfigNodeKind kind);

// Adds a process with its seven groups at the root; returns it.
ConfigNode *AddProcess(ConfigTree &tree);

// Adds an object of `kind` (any kind but a process) for the selected node: into the kind's
// group when the selection is the kind's anchor (a process; a DSE for materials), beside the
// selection when it is of that kind. A new DSE gets its "Материалы" group. Null, with nothing
// changed, when the selection is none of these or the group is missing.
ConfigNode *AddObject(ConfigNode *selected, ConfigNodeKind kind);

// The node to select once `node` is deleted: its next sibling, else the previous one, else its
// parent, a group standing for its parent; null when none (the first process then, if any).
ConfigNode *nodeToSelectAfterDeleting(const ConfigNode &node);
// Removes `node` with its subtree, freeing their records.
void DeleteNode(ConfigNode &node);

// Frees the records of every node below `node`, depth first; the nodes stay.
void DeleteChildrenNodeData(ConfigNode &node);

// Adds under `target` a deep, independent copy of `source` and its subtree; returns it.
ConfigNode *CopyNode(const ConfigNode &source, ConfigNode &target);

// Pastes the buffered node for the selected node: a process goes to the root as a new process
// with copies of its groups and objects; any other node into the selected group, or beside the
// selected node. Null, with nothing changed, when there is nothing to paste.
ConfigNode *PasteNode(ConfigTree &tree, const ConfigNode *buffered, ConfigNode *selected);
