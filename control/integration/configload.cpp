#include "configload.h"

#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"
#include "control/integration/configcolumns.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ConfigColumns;

// A table the load could not read, with the database's reason.
void recordLoadFailure(TCommonProc &proc, const QString &table, const QString &error) {
    proc.LoadFailures.append(table + QStringLiteral(": ") + error);
}

// Reads one query of the load; a failure is recorded.
std::optional<SqlDatabase::TextRows> readTable(TCommonProc &proc, const QString &sql,
                                               const QString &table) {
    QString error;
    auto rows = proc.DBConnection->readTexts(sql, &error);
    if (!rows) {
        recordLoadFailure(proc, table, error);
    }
    return rows;
}

// The rows of one query as texts, by column name; an absent column reads as empty. Each table
// is read once, so that the load costs a handful of queries whatever the size of the tree.
class Rows {
public:
    bool read(TCommonProc &proc, const QString &table) {
        auto rows = readTable(proc, QStringLiteral("select * from ") + table, table);
        if (!rows) {
            return false;
        }
        for (int i = 0; i < rows->columns.size(); ++i) {
            m_columns.insert(rows->columns[i].toUpper(), i);
        }
        m_rows = std::move(rows->rows);
        return true;
    }
    int size() const { return int(m_rows.size()); }
    QString value(int row, const char *column) const {
        const int index = indexOf(column);
        return index < 0 ? QString() : m_rows[row][index];
    }
    // Row numbers grouped by the text of a column, each group in the order returned.
    QHash<QString, QList<int>> groupedBy(const char *column) const {
        QHash<QString, QList<int>> groups;
        for (int i = 0; i < size(); ++i) {
            groups[value(i, column)].append(i);
        }
        return groups;
    }

private:
    // Column names come from the loader's tables of literals: each is looked up by name once,
    // then found by its address.
    int indexOf(const char *column) const {
        for (const auto &[name, index] : m_known) {
            if (name == column) {
                return index;
            }
        }
        const int index = m_columns.value(QLatin1String(column), -1);
        m_known.emplace_back(column, index);
        return index;
    }

    QHash<QString, int> m_columns;
    mutable std::vector<std::pair<const char *, int>> m_known;
    QList<QStringList> m_rows;
};

// The texts of the loader's literals (contexts, group captions), each decoded once per load.
class LiteralTexts {
public:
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

QString attributeLine(const QString &name, const QString &field) {
    return name + u'=' + field;
}

// Blank: empty or spaces only, as the database's trim() sees it.
bool blank(const QString &text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u' '; });
}

std::unique_ptr<ConfigNode> objectNode(std::unique_ptr<TConfigNodeData> data) {
    QString caption = data->TypeName;
    return std::make_unique<ConfigNode>(std::move(caption), std::move(data));
}

void addGroups(ConfigNode &process) {
    for (const char *group : kProcessGroups) {
        process.addChild(std::make_unique<ConfigNode>(QString::fromUtf8(group)));
    }
}

}  // namespace

void LoadAttributes(TCommonProc &proc, const QString &table, const QString &key,
                    QStringList &list) {
    list.clear();
    QString error;
    auto rows = proc.DBConnection->select(
        QStringLiteral("select * from %1 where FID = ?").arg(table), {key}, &error);
    if (!rows) {
        recordLoadFailure(proc, table, error);
        return;
    }
    while (rows->next()) {
        const QSqlRecord row = rows->record();
        const QString name = row.value(QStringLiteral("ATTR_NAME")).toString();
        if (!blank(name)) {
            list.append(attributeLine(name, row.value(QStringLiteral("ATTR_FIELD")).toString()));
        }
    }
}

bool AttributeLines::read(TCommonProc &proc, const QString &table, qsizetype owners) {
    m_lines.clear();
    m_lines.reserve(owners);
    // Rows come in runs of one owner: a run's lines are gathered, then stored in a list of
    // their exact size (owners whose rows are scattered get theirs appended). Each line is
    // decoded once, from the name and value joined as UTF-8.
    QByteArray owner;
    QStringList run;
    const auto storeRun = [&] {
        if (run.isEmpty()) {
            return;
        }
        QStringList &lines = m_lines[QString::fromUtf8(owner)];
        if (lines.isEmpty()) {
            lines = QStringList(run.cbegin(), run.cend());
        } else {
            lines.append(run);
        }
        run.clear();  // keeps its room for the next run
    };
    std::string line;
    QString error;
    const bool read = proc.DBConnection->forEachRowUtf8(
        QStringLiteral("select FID, ATTR_NAME, ATTR_FIELD from %1").arg(table),
        [&](const QByteArrayView *cells) {
            const QByteArrayView name = cells[1];
            // A blank name (as the database's trim() sees it) is no mapping.
            if (name.isNull() ||
                std::all_of(name.begin(), name.end(), [](char c) { return c == ' '; })) {
                return;
            }
            if (cells[0] != owner || owner.isNull() != cells[0].isNull()) {
                storeRun();
                owner = cells[0].toByteArray();
            }
            line.assign(name.data(), size_t(name.size()));  // keeps the buffer
            line += '=';
            if (!cells[2].isEmpty()) {
                line.append(cells[2].data(), size_t(cells[2].size()));
            }
            run.append(QString::fromUtf8(line.data(), qsizetype(line.size())));
        },
        &error);
    storeRun();
    if (!read) {
        m_lines.clear();
        recordLoadFailure(proc, table, error);
    }
    return read;
}

bool LoadAndBuildConfigTree(TCommonProc &proc, ConfigTree &tree) {
    tree.clear();
    Rows processes;
    if (!processes.read(proc, QStringLiteral("ORVANTA1"))) {
        return true;
    }
    Rows archives;
    archives.read(proc, QStringLiteral("ORVANTA6"));
    const auto archiveOf = archives.groupedBy("FID");
    Rows objects;
    const bool objectsRead = objects.read(proc, QStringLiteral("ORVANTA2"));
    const auto objectsOf = objects.groupedBy("FID");
    Rows materials;
    const bool materialsRead = materials.read(proc, QStringLiteral("ORVANTA4"));
    const auto materialsOf = materials.groupedBy("FID");
    // Every process, object and material may own mappings.
    const qsizetype owners = processes.size() + objects.size() + materials.size();
    AttributeLines objectAttributes;
    AttributeLines linkAttributes;
    objectAttributes.read(proc, QStringLiteral("ORVANTA3"), owners);
    linkAttributes.read(proc, QStringLiteral("ORVANTA5"));
    const auto attributesOf = [&](TConfigNodeData &data, const QString &key) {
        data.ObjectAttributes = objectAttributes.of(key);
        data.LinkAttributes = linkAttributes.of(key);
    };

    const OrvantNameIndex names(proc);
    LiteralTexts literal;
    const auto typeOk = [&](const char *context, const QString &name, bool required) {
        return names.IsValidOrvantType(proc, literal(context), name, required);
    };
    const auto linkOk = [&](const char *context, const QString &name) {
        names.IsValidOrvantLink(proc, literal(context), name, false);
    };

    for (int p = 0; p < processes.size(); ++p) {
        const char *context = "Настройка интеграции (Техпроцессы)";
        auto data = std::make_unique<TConfigNodeData>();
        data->Kind = TechProc;
        data->TypeName = processes.value(p, "OBJTYPENAME");
        if (!typeOk(context, data->TypeName, true)) {
            continue;
        }
        typeOk(context, processes.value(p, "DOCTYPENAME"), false);
        for (const char *link :
             {"DOCLINKTYPENAME", "OPLINKTYPENAME", "MARSHLINKTYPENAME", "DSELINKTYPENAME"}) {
            linkOk(context, processes.value(p, link));
        }
        for (const TextColumn &column : kProcessColumns) {
            data.get()->*column.field = processes.value(p, column.column);
        }
        const QString id = processes.value(p, "ID");
        attributesOf(*data, id);
        if (const auto archive = archiveOf.find(id); archive != archiveOf.end()) {
            for (const TextColumn &column : kArchiveColumns) {
                data.get()->*column.field = archives.value(archive->first(), column.column);
            }
        }
        ConfigNode *process = tree.root().addChild(objectNode(std::move(data)));
        addGroups(*process);
        if (!objectsRead) {
            return false;  // the objects of this process cannot be read: the load stops here
        }

        for (const int o : objectsOf.value(id)) {
            const QString tag = objects.value(o, "FILESTR");
            const auto columns =
                std::find_if(kObjectRows.begin(), kObjectRows.end(),
                             [&](const RowColumns &c) { return tag == QLatin1String(c.tag); });
            if (columns == kObjectRows.end()) {
                continue;  // not one of the seven tags: dropped without a report line
            }
            if (!typeOk(columns->context, objects.value(o, columns->strictTypeColumn), true)) {
                continue;
            }
            for (const char *link : columns->reportedLinkColumns) {
                if (link) {
                    linkOk(columns->context, objects.value(o, link));
                }
            }
            auto object = std::make_unique<TConfigNodeData>();
            object->Kind = columns->kind;
            object->Code = tag;
            const auto take = [&](QString D::*field, const char *column) {
                if (field) {
                    object.get()->*field = objects.value(o, column);
                }
            };
            take(columns->objTypePer, "OBJ_TYPE_PER");
            take(columns->objType, "OBJTYPE");
            take(columns->objProductId, "OBJPRODUCTID");
            take(columns->defFields, "DEFFIELDS");
            if (columns->itemChild) {
                object.get()->*columns->itemChild = objects.value(o, "ITEM_CHILD").toInt();
            }
            const QString key = objects.value(o, "ID") + objects.value(o, "ID_1");
            attributesOf(*object, key);
            if (object->TypeName.isEmpty()) {
                continue;  // no node, and for a DSE no materials either
            }
            ConfigNode *group =
                process->ChildNodeExists(literal(configKindInfo(columns->kind)->group));
            ConfigNode *node = group->addChild(objectNode(std::move(object)));
            if (columns->kind != DSE || !materialsRead) {
                continue;
            }
            ConfigNode *materialsGroup =
                node->addChild(std::make_unique<ConfigNode>(literal(kMaterialsGroup)));
            for (const int m : materialsOf.value(key)) {
                const char *materialContext = "Настройка интеграции (Материалы)";
                auto material = std::make_unique<TConfigNodeData>();
                material->Kind = Mater;
                material->TypeName = materials.value(m, "OBJTYPE");
                if (!typeOk(materialContext, material->TypeName, true)) {
                    continue;
                }
                material->MaterLinkName = materials.value(m, "LINKTYPE");
                linkOk(materialContext, material->MaterLinkName);
                material->MaterKeyAttribute = materials.value(m, "OBJPRODUCTID");
                material->MaterDefFields = materials.value(m, "DEFFIELDS");
                material->MaterIsZagot = materials.value(m, "ISZAGOT").toInt();
                attributesOf(*material, materials.value(m, "ID") + materials.value(m, "ID_1"));
                materialsGroup->addChild(objectNode(std::move(material)));
            }
        }
    }
    return true;
}
