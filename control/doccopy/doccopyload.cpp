#include "doccopyload.h"

#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"
#include "control/frame/tablerows.h"
#include "platform/messageservice.h"

namespace {

void showReadFailure(const TCommonProc &proc, const QString &text) {
    MessageService::current().message({.icon = MessageIcon::Error,
                                       .caption = QStringLiteral("Ошибка"),
                                       .text = text,
                                       .buttons = MessageButton::Ok,
                                       .owner = proc.hostWindow()});
}

}  // namespace

bool LoadAndBuildDocCopyTree(TCommonProc &proc, DocCopyTree &tree) {
    tree.clear();
    TextPool pool;
    TableRows objects(pool);
    if (!objects.read(proc, QStringLiteral("ORVANTA10"), "ID")) {
        showReadFailure(proc, QStringLiteral("Ошибка получения настроек по работе с файлами."));
        return false;
    }
    TableRows documents(pool);
    if (!documents.read(proc, QStringLiteral("ORVANTA11"), "ID")) {
        showReadFailure(proc,
                        QStringLiteral("Ошибка получения настроек по работе с файлами (#LABDCT)."));
        return false;
    }
    // An object type owns the documents whose FID is its ID as an integer (a NULL ID is 0); a
    // document whose FID is NULL has no object type and is not shown.
    const auto documentsOf = documents.groupedByNumber("FID");
    const OrvantNameIndex names(proc);
    const QString objectContext = QStringLiteral("Копирование документов (Объекты)");
    const QString documentContext = QStringLiteral("Копирование документов (Документы)");

    for (int o = 0; o < objects.size(); ++o) {
        auto object = std::make_unique<TDocCopyNodeData>();
        object->Kind = ObjectKind;
        object->OBJTYPE = objects.text(o, "OBJTYPE");
        object->OBJPRODUCTID = objects.text(o, "OBJPRODUCTID");
        if (!names.IsValidOrvantType(proc, objectContext, object->OBJTYPE, true) ||
            !names.IsValidOrvantLink(proc, objectContext, object->OBJPRODUCTID, true,
                                     {object->OBJTYPE})) {
            continue;
        }
        object->PARENTOBJ = objects.text(o, "PARENTOBJ");
        object->DSELINKNAME = objects.text(o, "DSELINKNAME");
        auto node = std::make_unique<DocCopyNode>(object->OBJTYPE, std::move(object));
        for (const int d : documentsOf.rows(objects.cell(o, "ID"))) {
            auto document = std::make_unique<TDocCopyNodeData>();
            document->Kind = DocumentKind;
            document->OBJNAME = documents.text(d, "OBJNAME");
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
            document->PDMSTORAGE = documents.integer(d, "PDMSTORAGE");
            QString caption = document->OBJNAME;
            node->appendChild(std::make_unique<DocCopyNode>(std::move(caption), std::move(document)));
        }
        tree.root().appendChild(std::move(node));
    }
    tree.root().sortChildren(true);
    return true;
}
