#pragma once

#include "control/doccopy/doccopytree.h"

#include <QStringList>

// The commands that change the document copy tree, on the tree alone: the page runs them on its
// selected node, shows the result and marks the settings changed.

// Appends a deep, independent copy of `node` (its record, text and documents) as the last child
// of `parent`; returns it.
DocCopyNode *CopyNode(const DocCopyNode &node, DocCopyNode &parent);

// What may be added for the selected node (null: none): an object type with nothing or an
// object type selected, document types to an object type.
bool addObjectTypeAllowed(const DocCopyNode *selected);
bool addDocumentTypesAllowed(const DocCopyNode *selected);
// Whether the node may be copied: any node with its record.
bool copyAllowed(const DocCopyNode *node);
// Whether `buffered` may be pasted for the selected node: anything onto an object type, a
// document type onto a document type too.
bool pasteAllowed(const DocCopyNode *buffered, const DocCopyNode *selected);
// Pastes `buffered` for the selected node. An object type becomes a new object type after the
// others, with copies of its documents (one per name). A document type goes to the selected
// object type (or that of the selected document), replacing a document of the same name there
// (letter case aside) unless that is the copied one. Null when nothing can be pasted there.
DocCopyNode *pasteDocCopyNode(DocCopyTree &tree, const DocCopyNode &buffered,
                              DocCopyNode &selected);

// Whether an object type other than `except` is exactly `type`: each type has one object type
// node, so a type taken is neither added nor given to another object type.
bool objectTypeTaken(const DocCopyTree &tree, const QString &type,
                     const DocCopyNode *except = nullptr);

// A new object type after the others, the tree then sorted; null when the type is taken.
DocCopyNode *addObjectType(DocCopyTree &tree, const QString &type);
// Gives the object type node another type: its record and text, and its place among the object
// types; false (nothing changed) when another object type has that type.
bool setObjectType(DocCopyTree &tree, DocCopyNode &object, const QString &type);
// Adds the document types the object type does not have (letter case aside), each with the
// codes 0, and sorts its documents.
void addDocumentTypes(DocCopyNode &object, const QStringList &types);

// Deletes the node with its documents; returns the node to select then: the next sibling, else
// the previous one, else the first object type; null when the tree is empty.
DocCopyNode *deleteDocCopyNode(DocCopyTree &tree, DocCopyNode &node);
