/*
 * Loads the kit list from ORVANT_PACK and its mapping lines from ORVANTA3, writes both back, and
 * supplies the reserved names and help text for the mapping grid's PDM side. The load reads every
 * ORVANT_PACK row into a text pool and checks each stored type against the PDM names. An entry
 * whose type is unchanged goes into sort order at once, while one whose type the name map replaced
 * waits and is merged last through addMappedEntries. The save refuses an empty list, then numbers
 * the entries from 1 and writes each row with its mappings under "<n>pack", the key the load looks
 * them up by.
 */
#include "kitlist.h"

#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"
#include "control/frame/attributestore.h"
#include "control/frame/pagesettings.h"
#include "control/frame/tablerewrite.h"
#include "control/frame/tablerows.h"
#include "schema/attributeowners.h"

// A function-local static, built on the first call; callers get a reference that stays valid for
// the rest of the run.
const QStringList &kitPlaceholders() {
    static const QStringList names = {
        QStringLiteral("%PRODUCT%"),     QStringLiteral("%TYPE%"),
        QStringLiteral("%VERSION%"),     QStringLiteral("%MinQuantity%"),
        QStringLiteral("%MaxQuantity%"), QStringLiteral("%pdmLocation%"),
        QStringLiteral("%boLocation%"),  QStringLiteral("%MaterialLocation%"),
    };
    return names;
}

QString kitPlaceholderHelp() {
    return QStringLiteral(
        "Зарезервированные имена атрибутов (свойства объектов и связей ОРВАНТ):\r\n\n"
        "%PRODUCT%\t\t- Ключевой атрибут объекта ОРВАНТ\r\n"
        "%TYPE%\t\t\t- Название типа объекта ОРВАНТ\r\n"
        "%VERSION%\t\t- Номер версии объекта ОРВАНТ\r\n"
        "%MinQuantity%\t\t- Нижняя граница количества (свойство количественных связей)\r\n"
        "%MaxQuantity%\t\t- Верхняя граница количества (свойство количественных связей)\r\n"
        "%pdmLocation%\t\t- Location PDM объекта\r\n"
        "%boLocation%\t\t- Location внешнего справочника\r\n"
        "%UNIT%<имя_атрибута>\t- Наименование единицы измерения значения атрибута\r\n"
        "%MaterialLocation%\t- Location внешнего справочника для основного материала ДСЕ");
}

Outcome<> LoadAndBuildComplectObjectsList(TCommonProc &proc, KitList &list) {
    // Cleared first, so a failed read of ORVANT_PACK returns with an empty list rather than the
    // previous entries.
    list.clear();
    // The same pool is handed to both table readers.
    TextPool pool;
    TableRows entries(pool);
    // A failure here is the only case that returns an error.
    if (!entries.read(proc, QStringLiteral("ORVANT_PACK"), "ID")) {
        return Problem{
            Problem::Kind::Error,
            QStringLiteral("Ошибка получения настроек по работе с комплектованием (#LABCOL).")};
    }
    AttributeLines attributes;
    // Mappings that cannot be read are recorded as a load failure: nothing to tell at once.
    attributes.read(proc, QStringLiteral("ORVANTA3"), pool, entries.size(),
                    AttributeOwners::kitRows());
    const OrvantNameIndex names(proc);
    const QString context = QStringLiteral("Список комплектования");
    std::vector<MappedNode<TComplectNodeData>> mapped;
    for (int row = 0; row < entries.size(); ++row) {
        const QString stored = entries.text(row, "OBJTYPE");
        QString type = stored;
        // `type` is passed by reference and may come back as the mapped name; false drops the row.
        if (!names.IsValidOrvantType(proc, context, type, true)) {
            continue;
        }
        auto record = std::make_unique<TComplectNodeData>();
        record->PackageClass = entries.text(row, "PACKAGE_CLASS");
        // The key is the row's ID plus "pack": ID 3 gives "3pack", which is what the save writes
        // for the third entry.
        record->Attributes = attributes.of(entries.key(row, "ID") + QStringLiteral("pack"));
        auto entry = std::make_unique<KitNode>(type, std::move(record));
        // A renamed entry is held back so that addMappedEntries can merge it with an entry that
        // already has that type.
        if (type == stored) {
            list.root().addSorted(std::move(entry));
        } else {
            mapped.push_back({stored, std::move(entry)});
        }
    }
    // Runs after the loop, so every entry kept under its own type is already in the list when the
    // renamed ones are merged.
    addMappedEntries(proc, list, mapped, context);
    // Success even when rows were dropped or the mappings could not be read.
    return {};
}

Outcome<> SaveComplectObjectsList(TCommonProc &proc, const KitList &list, SaveRun &run) {
    // Checked before any write, so an empty page leaves the stored tables as they are.
    if (list.isEmpty()) {
        return refusePageSave(run, QStringLiteral("Внимание! Не указаны данные на вкладке "
                                                  "\"Комплектование\"\r\nСохранение "
                                                  "отсутствующих данных невозможно."));
    }
    return rewriteTables(
        proc, run, {{"ORVANTA3", AttributeOwners::kitRows()}, "ORVANT_PACK"},
        [&](TableWriter &writer) {
            writer.ownObjectAttributes(AttributeOwners::Kit);
            // IDs restart at 1 on each save, whatever IDs were stored: three entries become 1, 2
            // and 3, with mappings "1pack" to "3pack".
            qint32 id = 1;
            for (const KitNode *entry : list.root().children()) {
                const TComplectNodeData &record = *entry->data();
                // The caption is written as OBJTYPE, because a kit entry's caption is its PDM
                // type.
                writer.insert(QStringLiteral("insert into ORVANT_PACK (ID, OBJTYPE, PACKAGE_CLASS) "
                                             "values (?, ?, ?)"),
                              {id, entry->caption(), record.PackageClass});
                writer.objectAttributes(QString::number(id) + QStringLiteral("pack"),
                                        record.Attributes);
                ++id;
            }
        });
}
