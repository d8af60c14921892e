/*
 * Writes the tree back into the integration tables through rewriteTables, which takes the tables
 * to rewrite and a callback that inserts the rows. ConfigWriter walks each process, then its
 * groups in kObjectRows order, then the materials of each DSE. Processes, objects and materials
 * are numbered from 1 by counters that advance only as rows are written. The keys it builds, a
 * process's number or an object's or material's number with a suffix, are what attribute mappings
 * are written under and what the materials' FID holds.
 */
#include "configsave.h"

#include "control/frame/attributestore.h"
#include "control/frame/pagesettings.h"
#include "control/frame/tablerewrite.h"
#include "control/integration/configcolumns.h"
#include "schema/attributeowners.h"

namespace {

using namespace ConfigColumns;

// `values` followed by the record's texts for `columns`.
template <size_t N>
QVariantList withTexts(QVariantList values, const TConfigNodeData &data,
                       const std::array<TextColumn, N> &columns) {
    // Texts are appended in the array's order, which must match the statement's column list after
    // the leading values. In ORVANTA1, for example, ID and OBJTYPENAME come from the values, then
    // TYPESAPR to DSELINKTYPENAME come from kProcessColumns.
    for (const TextColumn &column : columns) {
        values.append(column.source.of(data));
    }
    return values;
}

class ConfigWriter {
public:
    explicit ConfigWriter(TableWriter &writer) : m_writer(writer) {}

    void attributes(const TConfigNodeData &data, const QString &key) {
        m_writer.objectAttributes(key, data.ObjectAttributes);
        m_writer.linkAttributes(key, data.LinkAttributes);
    }

    void process(const ConfigNode &node) {
        const TConfigNodeData &data = *node.data();
        // The same number serves as the process's ID, the FID of its archive row and the FID of
        // its objects.
        const QString key = QString::number(m_process);
        m_writer.insert(
            QStringLiteral("insert into ORVANTA1 (ID,OBJTYPENAME,TYPESAPR,"
                           "DOCLINKTYPENAME,DOCTYPENAME,OPLINKTYPENAME,"
                           "MARSHLINKTYPENAME,DSELINKTYPENAME) values (?,?,?,?,?,?,?,?)"),
            withTexts({m_process, data.TypeName}, data, kProcessColumns));
        attributes(data, key);
        // Every written process gets an archive row, even when its archive fields are all empty.
        m_writer.insert(QStringLiteral("insert into ORVANTA6 (FID,TEMPLATE_NAME,"
                                       "ETP2ARCHIVE_LINKNAME,TTP2ETP_LINKNAME,TTP_TYPENAME,"
                                       "TTP_PARENT_TYPENAME,TTP_TREE_LINKNAME,TTP_DOC_TYPENAME) "
                                       "values (?,?,?,?,?,?,?,?)"),
                        withTexts({m_process}, data, kArchiveColumns));
        for (const RowColumns &columns : kObjectRows) {
            const ConfigNode *group =
                node.ChildNodeExists(QString::fromUtf8(configKindInfo(columns.kind)->group));
            // A process lacking a group writes no objects of that kind.
            if (!group) {
                continue;
            }
            for (const ConfigNode *object : group->children()) {
                // Children without a record are skipped.
                if (object->data()) {
                    this->object(*object, columns);
                }
            }
        }
        // Advanced only after the objects are written, because object() writes m_process as their
        // FID.
        ++m_process;
    }

    void object(const ConfigNode &node, const RowColumns &columns) {
        const TConfigNodeData &data = *node.data();
        m_writer.insert(
            QStringLiteral("insert into ORVANTA2 (ID,ID_1,FID,FILESTR,OBJ_TYPE_PER,OBJTYPE,"
                           "OBJPRODUCTID,DEFFIELDS,ITEM_CHILD) values (?,?,?,?,?,?,?,?,?)"),
            {m_object, QStringLiteral("a2"), m_process, data.Code, columns.objTypePer.of(data),
             columns.objType.of(data), columns.objProductId.of(data), columns.defFields.of(data),
             columns.itemChild ? data.Flag : 0});
        // Built before the counter advances, so it matches the ID just written. It becomes the
        // object's attribute key and the FID of its materials.
        const QString key = QString::number(m_object) + QStringLiteral("a2");
        ++m_object;
        attributes(data, key);
        if (columns.kind != DSE) {
            return;
        }
        const ConfigNode *materials = node.ChildNodeExists(QString::fromUtf8(kMaterialsGroup));
        if (!materials) {
            return;
        }
        for (const ConfigNode *material : materials->children()) {
            const TConfigNodeData *m = material->data();
            if (!m) {
                continue;
            }
            // The material's FID is the owning object's key text, not a number.
            m_writer.insert(
                QStringLiteral("insert into ORVANTA4 (ID,ID_1,FID,OBJTYPE,LINKTYPE,ISZAGOT,"
                               "OBJPRODUCTID,DEFFIELDS) values (?,?,?,?,?,?,?,?)"),
                {m_material, QStringLiteral("a4"), key, m->TypeName,
                 m->text(ConfigField::MaterLinkName), m->Flag,
                 m->text(ConfigField::MaterKeyAttribute), m->text(ConfigField::MaterDefFields)});
            attributes(*m, QString::number(m_material) + QStringLiteral("a4"));
            ++m_material;
        }
    }

private:
    TableWriter &m_writer;
    // The counters start at 1 for each ConfigWriter, so each save renumbers from scratch.
    qint32 m_process = 1;
    qint32 m_object = 1;
    qint32 m_material = 1;
};

}  // namespace

Outcome<> SaveConfigTree(TCommonProc &proc, const ConfigTree &tree, SaveRun &run) {
    // An empty tree is refused before any table is touched.
    if (tree.isEmpty()) {
        return refusePageSave(run, QStringLiteral("Внимание! Не указаны данные на вкладке "
                                                  "\"Настройки интеграции\"\r\nСохранение "
                                                  "отсутствующих данных невозможно."));
    }
    // Reset so this run starts its mapping counters afresh.
    run.NextA3Id = 1;
    run.NextA5Id = 1;
    run.a3WritersSaved = 0;
    return rewriteTables(proc, run,
                         {"ORVANTA6",
                          "ORVANTA5",
                          {"ORVANTA3", AttributeOwners::integrationRows()},
                          "ORVANTA4",
                          "ORVANTA2",
                          "ORVANTA1"},
                         [&](TableWriter &writer) {
                             writer.ownObjectAttributes(AttributeOwners::Integration);
                             ConfigWriter config(writer);
                             for (const ConfigNode *process : tree.root().children()) {
                                 // A process with no children or no record is not written and is
                                 // recorded as skipped; it takes no number, since only process()
                                 // advances the counter.
                                 if (process->childCount() > 0 && process->data()) {
                                     config.process(*process);
                                 } else {
                                     run.skip(*process,
                                              QStringLiteral("в техпроцессе нет ни одного узла"));
                                 }
                             }
                         });
}
