#include "configsave.h"

#include "control/connect/commonproc.h"
#include "control/connect/settingspages.h"
#include "control/integration/configcolumns.h"
#include "platform/messageservice.h"

namespace {

using namespace ConfigColumns;

// `values` followed by the record's texts for `columns`.
template <size_t N>
QVariantList withTexts(QVariantList values, const TConfigNodeData &data,
                       const std::array<TextColumn, N> &columns) {
    for (const TextColumn &column : columns) {
        values.append(data.*column.field);
    }
    return values;
}

// A failed insert: the save stops, rolls back and shows the reason.
struct InsertFailed {
    QString reason;
};

class ConfigWriter {
public:
    ConfigWriter(TCommonProc &proc) : m_proc(proc) {}

    void insert(const QString &sql, const QVariantList &values) {
        QString error;
        if (!m_proc.DBConnection->exec(sql, values, &error)) {
            throw InsertFailed{error};
        }
    }

    void attributes(const TConfigNodeData &data, const QString &key) {
        QString error;
        if (!SaveAttributes(m_proc, m_proc.NextA3Id, QStringLiteral("ORVANTA3"), key,
                            data.ObjectAttributes, &error) ||
            !SaveAttributes(m_proc, m_proc.NextA5Id, QStringLiteral("ORVANTA5"), key,
                            data.LinkAttributes, &error)) {
            throw InsertFailed{error};
        }
    }

    void process(const ConfigNode &node) {
        const TConfigNodeData &data = *node.data();
        const QString key = QString::number(m_process);
        insert(QStringLiteral("insert into ORVANTA1 (ID,OBJTYPENAME,TYPESAPR,DOCLINKTYPENAME,"
                              "DOCTYPENAME,OPLINKTYPENAME,MARSHLINKTYPENAME,DSELINKTYPENAME) "
                              "values (?,?,?,?,?,?,?,?)"),
               withTexts({m_process, data.TypeName}, data, kProcessColumns));
        attributes(data, key);
        insert(QStringLiteral("insert into ORVANTA6 (FID,TEMPLATE_NAME,ETP2ARCHIVE_LINKNAME,"
                              "TTP2ETP_LINKNAME,TTP_TYPENAME,TTP_PARENT_TYPENAME,"
                              "TTP_TREE_LINKNAME,TTP_DOC_TYPENAME) values (?,?,?,?,?,?,?,?)"),
               withTexts({m_process}, data, kArchiveColumns));
        for (const RowColumns &columns : kObjectRows) {
            const ConfigNode *group =
                node.ChildNodeExists(QString::fromUtf8(configKindInfo(columns.kind)->group));
            if (!group) {
                continue;
            }
            for (const auto &object : group->children()) {
                if (object->data()) {
                    this->object(*object, columns);
                }
            }
        }
        ++m_process;
    }

    void object(const ConfigNode &node, const RowColumns &columns) {
        const TConfigNodeData &data = *node.data();
        const auto text = [&](QString D::*field) { return field ? data.*field : QString(); };
        insert(QStringLiteral("insert into ORVANTA2 (ID,ID_1,FID,FILESTR,OBJ_TYPE_PER,OBJTYPE,"
                              "OBJPRODUCTID,DEFFIELDS,ITEM_CHILD) values (?,?,?,?,?,?,?,?,?)"),
               {m_object, QStringLiteral("a2"), m_process, data.Code, text(columns.objTypePer),
                text(columns.objType), text(columns.objProductId), text(columns.defFields),
                columns.itemChild ? data.*columns.itemChild : 0});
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
        for (const auto &material : materials->children()) {
            const TConfigNodeData *m = material->data();
            if (!m) {
                continue;
            }
            insert(QStringLiteral("insert into ORVANTA4 (ID,ID_1,FID,OBJTYPE,LINKTYPE,ISZAGOT,"
                                  "OBJPRODUCTID,DEFFIELDS) values (?,?,?,?,?,?,?,?)"),
                   {m_material, QStringLiteral("a4"), key, m->TypeName, m->MaterLinkName,
                    m->MaterIsZagot, m->MaterKeyAttribute, m->MaterDefFields});
            attributes(*m, QString::number(m_material) + QStringLiteral("a4"));
            ++m_material;
        }
    }

private:
    TCommonProc &m_proc;
    qint32 m_process = 1;
    qint32 m_object = 1;
    qint32 m_material = 1;
};

}  // namespace

namespace {

QString insertAttributeSql(const QString &table) {
    return QStringLiteral("insert into %1 (ID,FID,ATTR_NAME,ATTR_FIELD) values (?,?,?,?)")
        .arg(table);
}

}  // namespace

bool SaveAttributes(TCommonProc &proc, qint32 &rowNumber, const QString &table, const QString &key,
                    const QStringList &lines, QString *error) {
    if (lines.isEmpty()) {
        return true;
    }
    // The table is one of the product's own names; it cannot be a bound value. The texts of
    // the usual two are made once: the statement cache finds a text again by its identity.
    static const QString a3 = insertAttributeSql(QStringLiteral("ORVANTA3"));
    static const QString a5 = insertAttributeSql(QStringLiteral("ORVANTA5"));
    const QString sql = table == u"ORVANTA3"   ? a3
                        : table == u"ORVANTA5" ? a5
                                               : insertAttributeSql(table);
    const auto nameOf = [](const QString &line) {
        const qsizetype equals = line.indexOf(u'=');
        return equals < 0 ? QStringView(line) : QStringView(line).left(equals);
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView name = nameOf(lines[i]);
        if (name.trimmed().isEmpty()) {
            continue;
        }
        // The value of the first line with this name.
        QString value;
        for (const QString &line : lines) {
            if (nameOf(line) == name) {
                value = line.size() > name.size() ? line.mid(name.size() + 1) : QString();
                break;
            }
        }
        if (!proc.DBConnection->exec(sql, {rowNumber + qint32(i), key, name.toString(), value},
                                     error)) {
            return false;
        }
    }
    rowNumber += qint32(lines.size());
    return true;
}

namespace {

// A save that stopped: the database's reason in a warning box owned by the page.
void showSaveFailure(const QString &reason, QWidget *owner) {
    MessageService::current().message({.icon = MessageIcon::Warning,
                                       .caption = QStringLiteral("Ошибка"),
                                       .text = reason,
                                       .buttons = MessageButton::Ok,
                                       .owner = owner});
}

}  // namespace

bool SaveConfigTree(TCommonProc &proc, const ConfigTree &tree, QWidget *owner) {
    if (tree.isEmpty()) {
        MessageService::current().message(
            {.icon = MessageIcon::Information,
             .caption = QStringLiteral("Проверка"),
             .text = QStringLiteral("Внимание! Не указаны данные на вкладке \"Настройки "
                                    "интеграции\"\r\nСохранение отсутствующих данных невозможно."),
             .buttons = MessageButton::Ok,
             .owner = owner});
        return false;
    }
    QString error;
    if (!proc.DBConnection->beginTransaction(&error, TADOExistConnection::Inserts::Bulk)) {
        showSaveFailure(error, owner);
        return false;
    }
    bool cleared = true;
    for (const char *table :
         {"ORVANTA6", "ORVANTA5", "ORVANTA3", "ORVANTA4", "ORVANTA2", "ORVANTA1"}) {
        const QString name = QLatin1String(table);
        cleared = (name == u"ORVANTA3" ? ClearTable(proc, name, QLatin1String(kOwnAttributeRows))
                                       : ClearTable(proc, name)) &&
                  cleared;
    }
    if (!cleared) {
        proc.DBConnection->rollback();
        return false;
    }
    proc.NextA3Id = 1;
    proc.NextA5Id = 1;
    ConfigWriter writer(proc);
    try {
        for (const auto &process : tree.root().children()) {
            if (process->childCount() > 0 && process->data()) {
                writer.process(*process);
            }
        }
    } catch (const InsertFailed &failure) {
        proc.DBConnection->rollback();
        showSaveFailure(failure.reason, owner);
        return false;
    }
    if (!proc.DBConnection->commit(&error)) {
        proc.DBConnection->rollback();
        showSaveFailure(error, owner);
        return false;
    }
    return true;
}
