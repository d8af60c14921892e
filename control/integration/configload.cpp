/*
 * Rebuilds the integration tree from the integration tables, read through TableRows that share one
 * text pool. Archive rows, objects and materials are found through groupings by FID that are built
 * once up front. Attribute mappings are looked up by a key made from a row's ID and ID_1, or from
 * a process's ID. Every name passes through OrvantNameIndex: a failed strict type check drops the
 * row and notes as hidden the names of everything the row would have carried, while link checks
 * only report. A check may rewrite a name in the record, so nodes are made only after the checks,
 * taking their caption from the checked type name.
 */
#include "configload.h"

#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"
#include "control/frame/attributestore.h"
#include "control/frame/tablerows.h"
#include "control/integration/configcolumns.h"
#include "schema/attributeowners.h"

#include <algorithm>
#include <vector>

namespace {

using namespace ConfigColumns;

// The texts of the loader's literals (contexts, group captions), each decoded once per load.
class LiteralTexts {
public:
    // Looks the literal up by its pointer, not its text; the first use decodes the literal and
    // stores it.
    const QString &operator()(const char *literal) {
        for (const auto &[known, text] : m_texts) {
            if (known == literal) {
                return text;
            }
        }
        return m_texts.emplace_back(literal, QString::fromUtf8(literal)).second;
    }

private:
    std::vector<std::pair<const char *, QString>> m_texts;
};

std::unique_ptr<ConfigNode> objectNode(std::unique_ptr<TConfigNodeData> data) {
    QString caption = data->TypeName;
    return std::make_unique<ConfigNode>(std::move(caption), std::move(data));
}

// A loaded process gets every group even when it owns no objects; the object loop relies on this
// when it looks up the group of a kind.
void addGroups(ConfigNode &process) {
    for (const char *group : kProcessGroups) {
        process.addSorted(std::make_unique<ConfigNode>(QString::fromUtf8(group)));
    }
}

}  // namespace

bool LoadAndBuildConfigTree(TCommonProc &proc, ConfigTree &tree) {
    // Cleared first, so a load that returns early never mixes old nodes with new ones.
    tree.clear();
    TextPool pool;
    TableRows processes(pool);
    // An unreadable ORVANTA1 still counts as a finished load: the tree stays empty and the result
    // is true.
    if (!processes.read(proc, QStringLiteral("ORVANTA1"), "ID")) {
        return true;
    }
    // A process owns the archive row and the objects whose FID is its ID as an integer (a NULL
    // ID is 0); a DSE owns the materials whose FID is the text of its ID and ID_1. A row whose
    // FID is NULL has no owner.
    TableRows archives(pool);
    // The result is ignored: an unreadable archive table leaves every process without archive
    // fields.
    archives.read(proc, QStringLiteral("ORVANTA6"), "FID");
    const auto archiveOf = archives.groupedByNumber("FID");
    TableRows objects(pool);
    // Kept for the check inside the process loop, which stops the whole load.
    const bool objectsRead = objects.read(proc, QStringLiteral("ORVANTA2"), "ID");
    const auto objectsOf = objects.groupedByNumber("FID");
    TableRows materials(pool);
    // When this read fails, a DSE gets no materials group at all.
    const bool materialsRead = materials.read(proc, QStringLiteral("ORVANTA4"), "ID");
    const auto materialsOf = materials.groupedBy("FID");
    // Every process, object and material may own mappings.
    const qsizetype owners = processes.size() + objects.size() + materials.size();
    AttributeLines objectAttributes;
    AttributeLines linkAttributes;
    objectAttributes.read(proc, QStringLiteral("ORVANTA3"), pool, owners,
                          AttributeOwners::integrationRows());
    linkAttributes.read(proc, QStringLiteral("ORVANTA5"), pool);
    const auto attributesOf = [&](TConfigNodeData &data, const QString &key) {
        data.ObjectAttributes = objectAttributes.of(key);
        data.LinkAttributes = linkAttributes.of(key);
    };

    const OrvantNameIndex names(proc);
    LiteralTexts literal;
    // The checks read a name of a record and put back what the administrator's name map makes
    // of a missing one (see OrvantNameIndex).
    const auto typeOk = [&](const char *context, TConfigNodeData &data, const Source &source,
                            bool required, NamePlace place = {}) {
        // The name is checked on a copy. Only a valid name that the check changed is written back,
        // so a failed check leaves the record as it was read.
        QString name = source.of(data);
        const bool valid = names.IsValidOrvantType(proc, literal(context), name, required, place);
        if (valid && name != source.of(data)) {
            source.assign(data, name);
        }
        return valid;
    };
    const auto linkOk = [&](const char *context, TConfigNodeData &data, const Source &source,
                            NamePlace place) {
        // The check's result is ignored, and any name it changed is written back whether or not
        // the link was found.
        QString name = source.of(data);
        names.IsValidOrvantLink(proc, literal(context), name, false, place);
        if (name != source.of(data)) {
            source.assign(data, name);
        }
    };

    // The names of rows that go with a row dropped for a missing name of its own: the checks
    // never reach them, but the list of missing names must hold them.
    const auto noteMaterials = [&](const QString &key, NamePlace place) {
        const QString context = literal("Настройка интеграции (Материалы)");
        // For each material the key owns, its type is noted as required and its link as not
        // required.
        for (const int m : materialsOf.rows(key)) {
            names.noteHidden(proc, MissingName::Kind::Type, context, materials.text(m, "OBJTYPE"),
                             true, place);
            names.noteHidden(proc, MissingName::Kind::Link, context,
                             materials.text(m, "LINKTYPE"), false, place);
        }
    };
    // `typeChecked`: the object's own type was checked (and found missing) already.
    const auto noteObject = [&](int o, const RowColumns &columns, const QString &process,
                                bool typeChecked) {
        const QString context = literal(columns.context);
        // The stored column text is read straight from the row, since no record was filled for a
        // process that was dropped.
        const QString type = objects.text(o, columns.strictTypeColumn);
        if (!typeChecked) {
            names.noteHidden(proc, MissingName::Kind::Type, context, type, true, {process});
        }
        for (const char *link : columns.reportedLinkColumns) {
            if (link) {
                names.noteHidden(proc, MissingName::Kind::Link, context, objects.text(o, link),
                                 false, {process});
            }
        }
        if (columns.kind == DSE) {
            // The materials are found by the same ID plus ID_1 key the loaded DSE would use, with
            // the object's type in their place.
            noteMaterials(objects.key(o, "ID") + objects.key(o, "ID_1"), {process, type});
        }
    };
    const auto rowColumns = [&](int o) -> const RowColumns * {
        // FILESTR picks the kind; a tag found in no kObjectRows entry gives null.
        const QString tag = objects.text(o, "FILESTR");
        const auto columns =
            std::find_if(kObjectRows.begin(), kObjectRows.end(),
                         [&](const RowColumns &c) { return tag == QLatin1String(c.tag); });
        return columns == kObjectRows.end() ? nullptr : &*columns;
    };

    for (int p = 0; p < processes.size(); ++p) {
        const char *context = "Настройка интеграции (Техпроцессы)";
        auto data = std::make_unique<TConfigNodeData>();
        data->Kind = TechProc;
        data->TypeName = processes.text(p, "OBJTYPENAME");
        // A process whose own type is missing makes no node. Its document type, its four links and
        // every tagged object it owns are noted as hidden instead. For example, if process 5 is
        // dropped, the objects with FID 5 are noted.
        if (!typeOk(context, *data, kTypeName, true)) {
            const QString &process = data->TypeName;
            names.noteHidden(proc, MissingName::Kind::Type, literal(context),
                             processes.text(p, "DOCTYPENAME"), false, {process});
            for (const char *link : {"DOCLINKTYPENAME", "OPLINKTYPENAME", "MARSHLINKTYPENAME",
                                     "DSELINKTYPENAME"}) {
                names.noteHidden(proc, MissingName::Kind::Link, literal(context),
                                 processes.text(p, link), false, {process});
            }
            for (const int o : objectsOf.rows(processes.cell(p, "ID"))) {
                if (const RowColumns *columns = rowColumns(o)) {
                    noteObject(o, *columns, process, false);
                }
            }
            continue;
        }
        for (const TextColumn &column : kProcessColumns) {
            column.source.assign(*data, processes.text(p, column.column));
        }
        // Checked as not required and its result ignored, so a missing document type keeps the
        // process.
        typeOk(context, *data, field(ConfigField::DocTypeName), false, {data->TypeName});
        for (const ConfigField link : {ConfigField::DocLinkTypeName, ConfigField::OpLinkTypeName,
                                       ConfigField::MarshLinkTypeName, ConfigField::DseLinkTypeName}) {
            linkOk(context, *data, field(link), {data->TypeName});
        }
        const QString id = processes.key(p, "ID");
        attributesOf(*data, id);
        // Only the first archive row of the process is read.
        if (const auto archive = archiveOf.rows(processes.cell(p, "ID")); !archive.empty()) {
            for (const TextColumn &column : kArchiveColumns) {
                QString text = archives.text(archive.front(), column.column);
                // Archive names are not checked, only passed through the name map, which may
                // change the text.
                if (column.pdmName) {
                    names.mapUnchecked(proc, *column.pdmName, text);
                }
                column.source.assign(*data, text);
            }
        }
        // Added before the objects are read, so a load that stops below still leaves this process
        // and its empty groups. For example, with three processes and an unreadable ORVANTA2, only
        // the first process remains and false is returned.
        ConfigNode *process = tree.root().addSorted(objectNode(std::move(data)));
        addGroups(*process);
        if (!objectsRead) {
            return false;  // the objects of this process cannot be read: the load stops here
        }

        for (const int o : objectsOf.rows(processes.cell(p, "ID"))) {
            const RowColumns *columns = rowColumns(o);
            if (!columns) {
                continue;  // not one of the seven tags: dropped without a report line
            }
            auto object = std::make_unique<TConfigNodeData>();
            object->Kind = columns->kind;
            // The row's tag becomes the record's code; the saver writes that code back into
            // FILESTR.
            object->Code = literal(columns->tag);
            for (const char *column : kObjectTextColumns) {
                // A column whose source is None is read and dropped.
                columns->source(column).assign(*object, objects.text(o, column));
            }
            // The column checked strictly varies by kind: for a Zagot it is OBJ_TYPE_PER, which
            // lands in TypeName.
            if (!typeOk(columns->context, *object, columns->source(columns->strictTypeColumn), true,
                        {process->caption()})) {
                noteObject(o, *columns, process->caption(), true);
                continue;
            }
            for (const char *link : columns->reportedLinkColumns) {
                if (link) {
                    linkOk(columns->context, *object, columns->source(link), {process->caption()});
                }
            }
            // Only kinds that keep a flag read ITEM_CHILD; the others keep the new record's Flag.
            if (columns->itemChild) {
                object->Flag = objects.integer(o, "ITEM_CHILD");
            }
            const QString key = objects.key(o, "ID") + objects.key(o, "ID_1");
            attributesOf(*object, key);
            if (object->TypeName.isEmpty()) {
                continue;  // no node, and for a DSE no materials either
            }
            // Found by the kind's group caption, which addGroups put under every loaded process.
            ConfigNode *group =
                process->ChildNodeExists(literal(configKindInfo(columns->kind)->group));
            ConfigNode *node = group->addSorted(objectNode(std::move(object)));
            if (columns->kind != DSE || !materialsRead) {
                continue;
            }
            ConfigNode *materialsGroup =
                node->addSorted(std::make_unique<ConfigNode>(literal(kMaterialsGroup)));
            for (const int m : materialsOf.rows(key)) {
                const char *materialContext = "Настройка интеграции (Материалы)";
                auto material = std::make_unique<TConfigNodeData>();
                material->Kind = Mater;
                for (const TextColumn &column : kMaterialColumns) {
                    column.source.assign(*material, materials.text(m, column.column));
                }
                // A material with a missing type is skipped on its own; its place names the
                // process and the DSE.
                if (!typeOk(materialContext, *material, kTypeName, true,
                            {process->caption(), node->caption()})) {
                    continue;
                }
                linkOk(materialContext, *material, field(ConfigField::MaterLinkName),
                       {process->caption(), node->caption()});
                // ISZAGOT becomes the material's flag.
                material->Flag = materials.integer(m, "ISZAGOT");
                attributesOf(*material, materials.key(m, "ID") + materials.key(m, "ID_1"));
                materialsGroup->addSorted(objectNode(std::move(material)));
            }
        }
    }
    return true;
}
