/*
 * Writes the document copy tree into ORVANTA10 (object types) and ORVANTA11 (document types)
 * through rewriteTables. An empty tree is refused before any table is touched. Otherwise the
 * writer callback walks the root's children in display order and inserts one ORVANTA10 row for
 * each object type that has documents, then one ORVANTA11 row for each of its documents, with FID
 * pointing at the object's ID. Codes pass through code(), so a missing one is written as 0.
 */
#include "doccopysave.h"

#include "control/frame/pagesettings.h"
#include "control/frame/tablerewrite.h"

namespace {

// The codes are integers in the table: a document without one gets 0, which a load reads for
// NULL too.
QVariant code(const std::optional<qint32> &value) {
    // An empty optional becomes 0, while a stored -1 is written unchanged as -1.
    return value.value_or(0);
}

}  // namespace

Outcome<> SaveDocCopyTree(TCommonProc &proc, const DocCopyTree &tree, SaveRun &run) {
    // This check comes before rewriteTables, so an empty tree leaves both tables as they were.
    if (tree.isEmpty()) {
        return refusePageSave(run, QStringLiteral("Внимание! Не указаны данные на вкладке "
                                                  "\"Копирование документов\"\r\nСохранение "
                                                  "отсутствующих данных невозможно."));
    }
    return rewriteTables(proc, run, {"ORVANTA11", "ORVANTA10"}, [&](TableWriter &writer) {
        // IDs restart at 1 on every save. documentId runs over the whole table, not per object: if
        // object 1 has two documents they get 1 and 2, and object 2's first document gets 3.
        qint32 objectId = 1;
        qint32 documentId = 1;
        for (const DocCopyNode *object : tree.root().children()) {
            // An object type with no documents, or with no record, gets no row and uses up no ID,
            // so the next written object takes that number.
            if (object->childCount() == 0 || !object->data()) {
                run.skip(*object, QStringLiteral("у типа объекта нет ни одного документа"));
                continue;
            }
            const TDocCopyNodeData &o = *object->data();
            writer.insert(QStringLiteral("insert into ORVANTA10 (ID, OBJTYPE, PARENTOBJ, "
                                         "OBJPRODUCTID, DSELINKNAME) values (?, ?, ?, ?, ?)"),
                          {objectId, o.OBJTYPE, o.PARENTOBJ, o.OBJPRODUCTID, o.DSELINKNAME});
            for (const DocCopyNode *document : object->children()) {
                const TDocCopyNodeData &d = *document->data();
                writer.insert(
                    QStringLiteral(
                        "insert into ORVANTA11 (ID, FID, OBJNAME, EXTENSION, VFILTER_NAME, VCLASS, "
                        "VATTRIBUTE_FILE, VATTRIBUTE_FILENAME, VATTRIBUTE_DATE, "
                        "VATTRIBUTE_CAPTION, "
                        "VATTRIBUTE_LOCATION, VACTION_CREATE, VACTION_EDIT, VACTION_ALLFILES, "
                        "LINKEDOBJECTS, LINKEDDOCUMENTS, PDMSTORAGE) values (?, ?, ?, ?, ?, ?, ?, "
                        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {documentId, objectId, d.OBJNAME, d.EXTENSION, d.VFILTER_NAME, d.VCLASS,
                     d.VATTRIBUTE_FILE, d.VATTRIBUTE_FILENAME, d.VATTRIBUTE_DATE,
                     d.VATTRIBUTE_CAPTION, d.VATTRIBUTE_LOCATION, code(d.VACTION_CREATE),
                     code(d.VACTION_EDIT), code(d.VACTION_ALLFILES), d.LINKEDOBJECTS,
                     d.LINKEDDOCUMENTS, code(d.PDMSTORAGE)});
                ++documentId;
            }
            // objectId advances only after an object row is written, so the written IDs have no
            // gaps.
            ++objectId;
        }
    });
}
