#include "doccopyload.h"

#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"
#include "control/frame/tablerows.h"

namespace {

using MappedNodes = std::vector<MappedNode<TDocCopyNodeData>>;

void appendNode(DocCopyNode &parent, std::unique_ptr<DocCopyNode> node) {
    parent.appendChild(std::move(node));
}

}  // namespace

Outcome<> LoadAndBuildDocCopyTree(TCommonProc &proc, DocCopyTree &tree) {
    tree.clear();
    TextPool pool;
    TableRows objects(pool);
    if (!objects.read(proc, QStringLiteral("ORVANTA10"), "ID")) {
        return Problem{Problem::Kind::Error,
                       QStringLiteral("Ошибка получения настроек по работе с файлами.")};
    }
    TableRows documents(pool);
    if (!documents.read(proc, QStringLiteral("ORVANTA11"), "ID")) {
        return Problem{Problem::Kind::Error,
                       QStringLiteral("Ошибка получения настроек по работе с файлами (#LABDCT).")};
    }
    // An object type owns the documents whose FID is its ID as an integer (a NULL ID is 0); a
    // document whose FID is NULL has no object type and is not shown.
    const auto documentsOf = documents.groupedByNumber("FID");
    const OrvantNameIndex names(proc);
    const QString objectContext = QStringLiteral("Копирование документов (Объекты)");
    const QString documentContext = QStringLiteral("Копирование документов (Документы)");
    // Nodes whose type the administrator's name map replaced, with the type stored.
    MappedNodes mapped;
    MappedNodes mappedDocuments;

    // The documents of a rule dropped for a missing name go with it: their names must be in
    // the list of missing names all the same.
    const auto noteDocuments = [&](int o, const QString &object) {
        for (const int d : documentsOf.rows(objects.cell(o, "ID"))) {
            names.noteHidden(proc, MissingName::Kind::Type, documentContext,
                             documents.text(d, "OBJNAME"), true, {object});
        }
    };

    for (int o = 0; o < objects.size(); ++o) {
        auto object = std::make_unique<TDocCopyNodeData>();
        object->Kind = ObjectKind;
        object->OBJTYPE = objects.text(o, "OBJTYPE");
        object->OBJPRODUCTID = objects.text(o, "OBJPRODUCTID");
        const QString storedType = object->OBJTYPE;
        if (!names.IsValidOrvantType(proc, objectContext, object->OBJTYPE, true)) {
            names.noteHidden(proc, MissingName::Kind::Link, objectContext, object->OBJPRODUCTID,
                             true, {object->OBJTYPE});
            noteDocuments(o, object->OBJTYPE);
            continue;
        }
        if (!names.IsValidOrvantLink(proc, objectContext, object->OBJPRODUCTID, true,
                                     {object->OBJTYPE})) {
            noteDocuments(o, object->OBJTYPE);
            continue;
        }
        object->PARENTOBJ = objects.text(o, "PARENTOBJ");
        object->DSELINKNAME = objects.text(o, "DSELINKNAME");
        names.mapUnchecked(proc, MissingName::Kind::Type, object->PARENTOBJ);
        names.mapUnchecked(proc, MissingName::Kind::Link, object->DSELINKNAME);
        auto node = std::make_unique<DocCopyNode>(object->OBJTYPE, std::move(object));
        for (const int d : documentsOf.rows(objects.cell(o, "ID"))) {
            auto document = std::make_unique<TDocCopyNodeData>();
            document->Kind = DocumentKind;
            document->OBJNAME = documents.text(d, "OBJNAME");
            const QString storedDocument = document->OBJNAME;
            if (!names.IsValidOrvantType(proc, documentContext, document->OBJNAME, true,
                                         {node->caption()})) {
                continue;
            }
            document->EXTENSION = documents.text(d, "EXTENSION");
            document->VFILTER_NAME = documents.text(d, "VFILTER_NAME");
            document->VCLASS = documents.text(d, "VCLASS");
            document->VATTRIBUTE_FILE = documents.text(d, "VATTRIBUTE_FILE");
            document->VATTRIBUTE_FILENAME = documents.text(d, "VATTRIBUTE_FILENAME");
            document->VATTRIBUTE_DATE = documents.text(d, "VATTRIBUTE_DATE");
            document->VATTRIBUTE_CAPTION = documents.text(d, "VATTRIBUTE_CAPTION");
            document->VATTRIBUTE_LOCATION = documents.text(d, "VATTRIBUTE_LOCATION");
            // The codes are integers: NULL reads as the code 0, and is written back so.
            document->VACTION_CREATE = documents.integer(d, "VACTION_CREATE");
            document->VACTION_EDIT = documents.integer(d, "VACTION_EDIT");
            document->VACTION_ALLFILES = documents.integer(d, "VACTION_ALLFILES");
            document->LINKEDOBJECTS = documents.text(d, "LINKEDOBJECTS");
            document->LINKEDDOCUMENTS = documents.text(d, "LINKEDDOCUMENTS");
            names.mapUncheckedList(proc, MissingName::Kind::Type, document->LINKEDOBJECTS);
            names.mapUncheckedList(proc, MissingName::Kind::Type, document->LINKEDDOCUMENTS);
            document->PDMSTORAGE = documents.integer(d, "PDMSTORAGE");
            QString caption = document->OBJNAME;
            auto documentNode =
                std::make_unique<DocCopyNode>(std::move(caption), std::move(document));
            if (documentNode->caption() == storedDocument) {
                node->appendChild(std::move(documentNode));
            } else {
                mappedDocuments.push_back({storedDocument, std::move(documentNode)});
            }
        }
        // An object type has one document of a name, letter case aside: where the map gives
        // documents of different stored names one name, the one already there stays.
        addMappedNodes(
            *node, mappedDocuments, [](const QString &name) { return name.toCaseFolded(); },
            appendNode,
            [&](const QString &stored, const QString &replacement) {
                reportMerged(proc, documentContext, MissingName::Kind::Type, stored, replacement,
                             node->caption());
            });
        if (node->caption() == storedType) {
            tree.root().appendChild(std::move(node));
        } else {
            mapped.push_back({storedType, std::move(node)});
        }
    }
    // An object type is configured once: where the map gives rules of different stored types
    // one type, the rule already there stays, and the others go with their documents.
    addMappedNodes(
        tree.root(), mapped, [](const QString &name) { return name; }, appendNode,
        [&](const QString &stored, const QString &replacement) {
            reportMerged(proc, objectContext, MissingName::Kind::Type, stored, replacement,
                         QStringLiteral("Копирование документов"));
        });
    tree.root().sortChildren(true);
    return {};
}
