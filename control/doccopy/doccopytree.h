#pragma once

#include "control/frame/tree.h"

#include <QString>

#include <optional>

// The document copy rules as a tree: PDM object types at the root, under each the PDM document
// types copied for it, each with its copy parameters. Every node owns a TDocCopyNodeData record.

enum DocCopyNodeKind : qint32 {
    ObjectKind = 4,
    DocumentKind = 5,
};

// One object type (kind 4) or document type (kind 5) with the columns of its row; the fields
// of the other kind stay empty. A code is the position of the choice in the page's list, an
// integer in the table; -1 means no choice and is kept as it is. NULL in the table loads as 0,
// and a document without a code (no value) is saved as 0.
struct TDocCopyNodeData {
    qint32 Kind = ObjectKind;
    // Object types (ORVANTA10).
    QString OBJTYPE;
    QString PARENTOBJ;
    QString OBJPRODUCTID;
    QString DSELINKNAME;
    // Document types (ORVANTA11).
    QString OBJNAME;
    QString EXTENSION;
    QString VFILTER_NAME;
    QString VCLASS;
    QString VATTRIBUTE_FILE;
    QString VATTRIBUTE_FILENAME;
    QString VATTRIBUTE_DATE;
    QString VATTRIBUTE_CAPTION;
    QString VATTRIBUTE_LOCATION;
    std::optional<qint32> VACTION_CREATE;
    std::optional<qint32> VACTION_EDIT;
    std::optional<qint32> VACTION_ALLFILES;
    QString LINKEDOBJECTS;    // a semicolon list of type names
    QString LINKEDDOCUMENTS;  // a semicolon list of document type names
    std::optional<qint32> PDMSTORAGE;

    // The node's text: the object type or the document type.
    const QString &name() const { return Kind == ObjectKind ? OBJTYPE : OBJNAME; }

    bool operator==(const TDocCopyNodeData &) const = default;
};

using DocCopyNode = RecordNode<TDocCopyNodeData>;
using DocCopyTree = RecordTree<TDocCopyNodeData>;
