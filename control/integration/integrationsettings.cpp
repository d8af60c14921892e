/*
 * Loads and saves the integration tree through the configuration loader and saver, and turns it to
 * and from JSON. Each node becomes an object with its caption; a record node adds its kind and
 * only the values that are set, while a group node has only a caption and children. nodeFromJson
 * reads back that form and checks the keys against those the node's kind owns. Both directions
 * split the work by process across threads and keep the process order. A JSON read either fills
 * the whole tree or leaves it empty, and loadedCompletely follows the result.
 */
#include "integrationsettings.h"

#include "control/frame/jsonreader.h"
#include "control/integration/configload.h"
#include "control/integration/configsave.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentMap>

#include <numeric>

namespace {

QJsonObject nodeToJson(const ConfigNode &node) {
    QJsonObject object{{QStringLiteral("caption"), node.caption()}};
    if (const TConfigNodeData *data = node.data()) {
        object.insert(QStringLiteral("kind"), data->Kind);
        if (!data->Code.isEmpty()) {
            object.insert(QStringLiteral("Code"), data->Code);
        }
        for (const ConfigField field : kindFields(data->Kind)) {
            if (const QString text = data->text(field); !text.isEmpty()) {
                object.insert(QLatin1String(fieldName(field)), text);
            }
        }
        // A flag of 0 is left out and reads back as 0; -1 (flag list left unchecked) is written
        // like 1.
        if (const char *flag = flagName(data->Kind); flag && data->Flag != 0) {
            object.insert(QLatin1String(flag), data->Flag);
        }
        if (!data->ObjectAttributes.isEmpty()) {
            object.insert(QStringLiteral("ObjectAttributes"),
                          QJsonArray::fromStringList(data->ObjectAttributes));
        }
        if (!data->LinkAttributes.isEmpty()) {
            object.insert(QStringLiteral("LinkAttributes"),
                          QJsonArray::fromStringList(data->LinkAttributes));
        }
    }
    QJsonArray children;
    for (const ConfigNode *child : node.children()) {
        children.append(nodeToJson(*child));
    }
    if (!children.isEmpty()) {
        object.insert(QStringLiteral("children"), children);
    }
    return object;
}

// A node of the form nodeToJson() writes: a record node has a kind, a group only a caption.
std::unique_ptr<ConfigNode> nodeFromJson(JsonReader &reader, const QJsonValue &value,
                                         const JsonPlace &path) {
    const QJsonObject object = reader.object(value, path);
    const QString caption = reader.text(object, "caption", path);
    auto node = std::make_unique<ConfigNode>(caption);
    // A kind whose value is missing or not an integer becomes UnresolvedKind. An unknown kind is
    // reported, but the node is still built, with no fields or flag of its own.
    if (object.contains(QStringLiteral("kind"))) {
        const qint32 kind = reader.integer(object, "kind", path).value_or(UnresolvedKind);
        QStringList known = {"caption",          "kind",           "Code",
                             "ObjectAttributes", "LinkAttributes", "children"};
        if (!configKindInfo(kind)) {
            reader.problem(path, QStringLiteral("unknown kind %1").arg(kind));
        }
        for (const ConfigField field : kindFields(kind)) {
            known.append(QLatin1String(fieldName(field)));
        }
        if (const char *flag = flagName(kind)) {
            known.append(QLatin1String(flag));
        }
        // The known keys are the common ones plus the kind's own field and flag names, so a field
        // of another kind in the object is caught here.
        reader.expectKeys(object, path, {"caption", "kind"}, known);
        auto data = std::make_unique<TConfigNodeData>();
        data->Kind = kind;
        // nodeToJson writes no TypeName, only the caption, so the record's TypeName is restored
        // from it.
        data->TypeName = caption;
        data->Code = reader.text(object, "Code", path);
        for (const ConfigField field : kindFields(kind)) {
            data->setText(field, reader.text(object, fieldName(field), path));
        }
        if (const char *flag = flagName(kind)) {
            data->Flag = reader.integer(object, flag, path).value_or(0);
        }
        data->ObjectAttributes = reader.texts(object, "ObjectAttributes", path);
        data->LinkAttributes = reader.texts(object, "LinkAttributes", path);
        node->setData(std::move(data));
    } else {
        reader.expectKeys(object, path, {"caption"}, {"caption", "children"});
    }
    if (object.contains(QStringLiteral("children"))) {
        reader.items(object.value(QStringLiteral("children")), JsonPlace(path, "children"),
                     [&](const QJsonValue &child, const JsonPlace &childPath) {
                         node->appendChild(nodeFromJson(reader, child, childPath));
                     });
    }
    return node;
}

}  // namespace

Outcome<> IntegrationSettings::load(TCommonProc &proc) {
    // An incomplete load is kept in m_complete and seen through loadedCompletely; the returned
    // Outcome is empty whatever the loader found.
    m_complete = LoadAndBuildConfigTree(proc, m_tree);
    return {};
}

Outcome<> IntegrationSettings::save(TCommonProc &proc, SaveRun &run) {
    return SaveConfigTree(proc, m_tree, run);
}

QJsonValue IntegrationSettings::toJson() const {
    // blockingMapped needs a sequence to map, so the root's children are gathered first. Its
    // results come back in the order of this list.
    QList<const ConfigNode *> processes;
    for (const ConfigNode *process : m_tree.root().children()) {
        processes.append(process);
    }
    // The processes of a large tree are turned to JSON on several threads; nothing changes the
    // tree meanwhile.
    const QList<QJsonObject> objects = QtConcurrent::blockingMapped(
        processes, [](const ConfigNode *process) { return nodeToJson(*process); });
    QJsonArray array;
    for (const QJsonObject &object : objects) {
        array.append(object);
    }
    return array;
}

bool IntegrationSettings::fromJson(const QJsonValue &value, const QString &path,
                                   ProblemList &problems) {
    // The tree is emptied first so that a failed read never leaves the previous tree behind.
    m_tree.clear();
    ProblemList found;
    JsonReader reader(found);
    const JsonPlace page(path);
    const QJsonArray processes = reader.array(value, page);
    // The processes of a large tree are read on several threads, each with its own list of
    // problems; nodes and problems are then put together in the order of the processes.
    struct Process {
        std::unique_ptr<ConfigNode> node;
        ProblemList problems;
    };
    // One slot per process is allocated before the threads start, so each thread writes only its
    // own element and needs no lock.
    std::vector<Process> read(size_t(processes.size()));
    QList<qsizetype> indexes(processes.size());
    std::iota(indexes.begin(), indexes.end(), 0);
    QtConcurrent::blockingMap(indexes, [&](qsizetype i) {
        // Each thread reports to its own list; the shared reader is used only for the top-level
        // array.
        JsonReader own(read[size_t(i)].problems);
        const QJsonValue process = processes[i];
        read[size_t(i)].node = nodeFromJson(own, process, JsonPlace(page, i, process));
    });
    for (Process &process : read) {
        found.append(process.problems);
        m_tree.root().appendChild(std::move(process.node));
    }
    problems.append(found);
    // A problem in any process empties the tree, so it ends either complete or empty, never
    // part-read.
    if (!found.isEmpty()) {
        m_tree.clear();
    }
    m_complete = found.isEmpty();
    return found.isEmpty();
}
