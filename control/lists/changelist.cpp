/*
 * Loads, saves and retypes the change list. Each row of ORVANT_CHANGINGS becomes a ChangeNode
 * under the list's root, captioned by its changing type, with object attributes from ORVANTA3
 * keyed by the row's ID plus "chg". kChangeColumns drives both directions: a load reads each
 * column into the field it names, and a save writes the fields in the same order after a new ID,
 * so the insert statement must list its columns in table order. On load, rows whose type or link
 * fails validation are skipped, and rows whose type name changed go through addMappedEntries.
 */
#include "changelist.h"

#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"
#include "control/frame/attributestore.h"
#include "control/frame/pagesettings.h"
#include "control/frame/tablerewrite.h"
#include "control/frame/tablerows.h"
#include "schema/attributeowners.h"

using C = TChangingNodeData;

// Each entry names the table column, a second name and the record field. The optional fourth value
// marks a field whose stored name is mapped as a type or link name on load.
const ChangeColumn kChangeColumns[7] = {
    {"CHANGING_TYPENAME", "changingType", &C::ChangingTypeName},
    {"DOCUMENT_TYPENAME", "documentType", &C::DocumentTypeName, MissingName::Kind::Type},
    {"GELVOR_CLASSNAME", "gelvorClass", &C::GelvorClassName},
    {"CHANGING2TP_LINKNAME", "changingToTpLink", &C::ChangingToTpLinkName},
    {"CHANGING2DOC_LINKNAME", "changingToDocLink", &C::ChangingToDocLinkName,
     MissingName::Kind::Link},
    {"PDMLOCATION_ATTRNAME", "pdmLocationAttribute", &C::PdmLocationAttrName},
    {"FILESTORAGE_ATTRNAME", "fileStorageAttribute", &C::FileStorageAttrName},
};

QString changePlaceholder() {
    return QStringLiteral("%PRODUCT%");
}

QString changePlaceholderHelp() {
    return QStringLiteral(
        "Зарезервированные имена атрибутов (свойства объектов ОРВАНТ):\r\n\n"
        "%PRODUCT%\t\t- Ключевой атрибут объекта ОРВАНТ");
}

// The list is cleared first, so a failed read leaves it empty. An error is returned only when the
// rows cannot be read.
Outcome<> LoadAndBuildChangingsList(TCommonProc &proc, ChangeList &list) {
    list.clear();
    TextPool pool;
    TableRows entries(pool);
    if (!entries.read(proc, QStringLiteral("ORVANT_CHANGINGS"), "ID")) {
        return Problem{
            Problem::Kind::Error,
            QStringLiteral("Ошибка получения настроек по работе с изменениями (#LABCL).")};
    }
    AttributeLines attributes;
    // Mappings that cannot be read are recorded as a load failure: nothing to tell at once.
    attributes.read(proc, QStringLiteral("ORVANTA3"), pool, entries.size(),
                    AttributeOwners::changeListRows());
    const OrvantNameIndex names(proc);
    const QString context = QStringLiteral("Список изменений");
    std::vector<MappedNode<TChangingNodeData>> mapped;
    for (int row = 0; row < entries.size(); ++row) {
        auto record = std::make_unique<TChangingNodeData>();
        for (const ChangeColumn &column : kChangeColumns) {
            QString &text = (*record).*column.field;
            text = entries.text(row, column.column);
            if (column.pdmName) {
                names.mapUnchecked(proc, *column.pdmName, text);
            }
        }
        // Kept before validation. When the entry's final caption differs from this stored name,
        // the entry goes through addMappedEntries instead of straight into the sorted root.
        const QString stored = record->ChangingTypeName;
        // When the type is invalid, the row is skipped and its link to the process is also noted
        // as hidden.
        if (!names.IsValidOrvantType(proc, context, record->ChangingTypeName, true)) {
            names.noteHidden(proc, MissingName::Kind::Link, context, record->ChangingToTpLinkName,
                             true, {record->ChangingTypeName});
            continue;
        }
        if (!names.IsValidOrvantLink(proc, context, record->ChangingToTpLinkName, true,
                                     {record->ChangingTypeName})) {
            continue;
        }
        // The same key that SaveChangingsList writes; for example, ID 3 gives "3chg".
        record->Attributes = attributes.of(entries.key(row, "ID") + QStringLiteral("chg"));
        QString caption = record->ChangingTypeName;
        auto entry = std::make_unique<ChangeNode>(std::move(caption), std::move(record));
        if (entry->caption() == stored) {
            list.root().addSorted(std::move(entry));
        } else {
            mapped.push_back({stored, std::move(entry)});
        }
    }
    addMappedEntries(proc, list, mapped, context);
    return {};
}

Outcome<> SaveChangingsList(TCommonProc &proc, const ChangeList &list, SaveRun &run) {
    // An empty list is refused before any table is rewritten.
    if (list.isEmpty()) {
        return refusePageSave(run, QStringLiteral("Внимание! Не указаны данные на вкладке "
                                                  "\"Изменения\"\r\nСохранение "
                                                  "отсутствующих данных невозможно."));
    }
    return rewriteTables(
        proc, run, {{"ORVANTA3", AttributeOwners::changeListRows()}, "ORVANT_CHANGINGS"},
        [&](TableWriter &writer) {
            writer.ownObjectAttributes(AttributeOwners::ChangeList);
            static const QString insert = QStringLiteral(
                "insert into ORVANT_CHANGINGS (ID, CHANGING_TYPENAME, DOCUMENT_TYPENAME, "
                "GELVOR_CLASSNAME, CHANGING2TP_LINKNAME, CHANGING2DOC_LINKNAME, "
                "PDMLOCATION_ATTRNAME, FILESTORAGE_ATTRNAME) values (?, ?, ?, ?, ?, ?, ?, ?)");
            // IDs are renumbered from 1 in root order, whatever they were on load, so three
            // entries get 1, 2 and 3 and the attribute keys "1chg" to "3chg".
            qint32 id = 1;
            for (const ChangeNode *entry : list.root().children()) {
                const TChangingNodeData &record = *entry->data();
                QVariantList values{id};
                for (const ChangeColumn &column : kChangeColumns) {
                    values.append(record.*column.field);
                }
                writer.insert(insert, values);
                writer.objectAttributes(QString::number(id) + QStringLiteral("chg"),
                                        record.Attributes);
                ++id;
            }
        });
}

void setChangingType(ChangeNode &entry, const QString &type) {
    // Keeps the field and the caption equal, then re-sorts the entry among its siblings.
    entry.data()->ChangingTypeName = type;
    entry.setCaption(type);
    entry.moveToSortedPlace();
}
