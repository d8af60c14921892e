/*
 * Implements the edits of the document copy tree. The predicates decide which commands the
 * selection allows. The commands build TDocCopyNodeData records, wrap them through nodeOf, append,
 * remove or re-sort nodes, and return the node to show next. Object types are children of the
 * root, kept distinct by exact caption. Document types are their children, kept distinct through
 * ChildNodeExists.
 */
#include "doccopyedit.h"

namespace {

// The caption is copied from name() before the record is moved into the node, because after the
// move `data` is empty.
std::unique_ptr<DocCopyNode> nodeOf(std::unique_ptr<TDocCopyNodeData> data) {
    QString caption = data->name();
    return std::make_unique<DocCopyNode>(std::move(caption), std::move(data));
}

}  // namespace

DocCopyNode *CopyNode(const DocCopyNode &node, DocCopyNode &parent) {
    return parent.appendChild(node.copySubtree());
}

bool addObjectTypeAllowed(const DocCopyNode *selected) {
    // An empty selection or a selected object type allows a new object type; a selected document
    // does not.
    return !selected || addDocumentTypesAllowed(selected);
}

bool addDocumentTypesAllowed(const DocCopyNode *selected) {
    return selected && selected->data() && selected->data()->Kind == ObjectKind;
}

bool copyAllowed(const DocCopyNode *node) {
    return node && node->data();
}

bool pasteAllowed(const DocCopyNode *buffered, const DocCopyNode *selected) {
    if (!buffered || !selected || !selected->data() || !buffered->data()) {
        return false;
    }
    // Example: an object type buffered onto a document is refused. A document buffered onto a
    // document is allowed and goes to that document's object type.
    return selected->data()->Kind == ObjectKind || buffered->data()->Kind == DocumentKind;
}

DocCopyNode *pasteDocCopyNode(DocCopyTree &tree, const DocCopyNode &buffered,
                              DocCopyNode &selected) {
    if (!buffered.data() || !selected.data()) {
        return nullptr;
    }
    // An object type is rebuilt from its four fields rather than copied whole. Its documents are
    // copied one by one, skipping names ChildNodeExists already finds, and the copy goes unsorted
    // at the end of the root.
    if (buffered.data()->Kind == ObjectKind) {
        auto object = std::make_unique<TDocCopyNodeData>();
        object->Kind = ObjectKind;
        object->OBJTYPE = buffered.data()->OBJTYPE;
        object->PARENTOBJ = buffered.data()->PARENTOBJ;
        object->OBJPRODUCTID = buffered.data()->OBJPRODUCTID;
        object->DSELINKNAME = buffered.data()->DSELINKNAME;
        auto copy = nodeOf(std::move(object));
        for (const DocCopyNode *document : buffered.children()) {
            if (!copy->ChildNodeExists(document->caption())) {
                CopyNode(*document, *copy);
            }
        }
        return tree.root().appendChild(std::move(copy));
    }
    // A selected document sends the paste to its parent object type.
    DocCopyNode &target = selected.data()->Kind == ObjectKind ? selected : *selected.parent();
    // The copy is made first: the document it replaces may be the one it copies from a moment
    // ago only by name, never by identity.
    auto copy = buffered.copySubtree();
    // A same-named child is removed unless it is the buffered node itself, so pasting into the
    // node's own object type keeps the original and adds the copy.
    if (DocCopyNode *same = target.ChildNodeExists(buffered.caption()); same && same != &buffered) {
        target.takeChild(same->row());
    }
    return target.appendChild(std::move(copy));
}

bool objectTypeTaken(const DocCopyTree &tree, const QString &type, const DocCopyNode *except) {
    for (const DocCopyNode *object : tree.root().children()) {
        // Captions are compared exactly, letter case included. `except` lets a node keep its own
        // type when it is renamed.
        if (object != except && object->caption() == type) {
            return true;
        }
    }
    return false;
}

DocCopyNode *addObjectType(DocCopyTree &tree, const QString &type) {
    if (objectTypeTaken(tree, type)) {
        return nullptr;
    }
    auto data = std::make_unique<TDocCopyNodeData>();
    data->Kind = ObjectKind;
    data->OBJTYPE = type;
    DocCopyNode *added = tree.root().appendChild(nodeOf(std::move(data)));
    // Sorting may move the new node; the returned pointer still names it, whatever its row
    // becomes.
    tree.root().sortChildren(true);
    return added;
}

bool setObjectType(DocCopyTree &tree, DocCopyNode &object, const QString &type) {
    if (objectTypeTaken(tree, type, &object)) {
        return false;
    }
    // The record and the caption change together. moveToSortedPlace then moves only this node.
    object.data()->OBJTYPE = type;
    object.setCaption(type);
    object.moveToSortedPlace();
    return true;
}

void addDocumentTypes(DocCopyNode &object, const QStringList &types) {
    for (const QString &type : types) {
        if (object.ChildNodeExists(type)) {
            continue;
        }
        auto data = std::make_unique<TDocCopyNodeData>();
        data->Kind = DocumentKind;
        data->OBJNAME = type;
        // The codes start at 0, the value the load gives NULL codes.
        data->VACTION_CREATE = 0;
        data->VACTION_EDIT = 0;
        data->VACTION_ALLFILES = 0;
        data->PDMSTORAGE = 0;
        object.appendChild(nodeOf(std::move(data)));
    }
    object.sortChildren(false);
}

DocCopyNode *deleteDocCopyNode(DocCopyTree &tree, DocCopyNode &node) {
    DocCopyNode *parent = node.parent();
    const int row = node.row();
    // The neighbour is chosen before removal. With children A, B, C, deleting B selects C and
    // deleting C selects B. `node` must have a parent, since the parent is dereferenced.
    DocCopyNode *next = row + 1 < parent->childCount() ? parent->child(row + 1)
                        : row > 0                        ? parent->child(row - 1)
                                                         : nullptr;
    parent->takeChild(row);
    // With no sibling left, the first object type is chosen, unless the tree is now empty.
    if (!next && !tree.isEmpty()) {
        next = tree.root().child(0);
    }
    return next;
}
