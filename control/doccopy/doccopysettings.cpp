/*
 * Links the document copy page's settings to the database and to JSON. load and save pass the tree
 * to the ORVANTA load and save functions. toJson and fromJson turn the tree into an array of
 * object nodes with nested children, and back again. Both directions take their fields from
 * docCopyFields, so a field added there is written and read with no change here. m_complete
 * records whether the last load or JSON read ended without a problem.
 */
#include "doccopysettings.h"

#include "control/doccopy/doccopyfields.h"
#include "control/doccopy/doccopyload.h"
#include "control/doccopy/doccopysave.h"
#include "control/frame/jsonreader.h"

#include <QJsonArray>
#include <QJsonObject>

#include <vector>

namespace {

using D = TDocCopyNodeData;

QJsonObject nodeToJson(const DocCopyNode &node) {
    QJsonObject object{{QStringLiteral("caption"), node.caption()}};
    // A node without a record writes only its caption and its children.
    if (const D *data = node.data()) {
        object.insert(QStringLiteral("kind"), data->Kind);
        for (const DocCopyField &field : docCopyFields()) {
            if (field.text) {
                // Empty texts are left out, which keeps the output short.
                if (!(data->*field.text).isEmpty()) {
                    object.insert(QLatin1String(field.key), data->*field.text);
                }
            } else if (const auto &value = data->*field.code) {
                object.insert(QLatin1String(field.key), *value);
            } else if (data->Kind == DocumentKind) {
                object.insert(QLatin1String(field.key), QJsonValue::Null);
            }
        }
    }
    QJsonArray children;
    for (const DocCopyNode *child : node.children()) {
        children.append(nodeToJson(*child));
    }
    if (!children.isEmpty()) {
        object.insert(QStringLiteral("children"), children);
    }
    return object;
}

// The fields in the order a node's are read: the texts first, then the codes, as the problems
// of a file are told.
const std::vector<const DocCopyField *> &fieldsRead() {
    // The list is built once, on the first call. Texts come first and then codes, each group in
    // docCopyFields order.
    static const std::vector<const DocCopyField *> fields = [] {
        std::vector<const DocCopyField *> ordered;
        for (const bool texts : {true, false}) {
            for (const DocCopyField &field : docCopyFields()) {
                if (bool(field.text) == texts) {
                    ordered.push_back(&field);
                }
            }
        }
        return ordered;
    }();
    return fields;
}

std::unique_ptr<DocCopyNode> nodeFromJson(JsonReader &reader, const QJsonValue &value,
                                          const JsonPlace &path) {
    const QJsonObject object = reader.object(value, path);
    const std::vector<const DocCopyField *> &fields = fieldsRead();
    // Every field key, plus caption, kind and children, counts as known; caption and kind are
    // passed as the expected ones.
    QStringList known = {"caption", "kind", "children"};
    for (const DocCopyField *field : fields) {
        known.append(QLatin1String(field->key));
    }
    reader.expectKeys(object, path, {"caption", "kind"}, known);
    auto data = std::make_unique<D>();
    // A node without a kind is read as an object type (4).
    data->Kind = reader.integer(object, "kind", path).value_or(ObjectKind);
    // An unknown kind is reported, but the node is still built; fromJson then drops the whole tree
    // because its problem list is no longer empty.
    if (data->Kind != ObjectKind && data->Kind != DocumentKind) {
        reader.problem(path, QStringLiteral("unknown kind %1").arg(data->Kind));
    }
    for (const DocCopyField *field : fields) {
        if (field->text) {
            (*data).*field->text = reader.text(object, field->key, path);
        } else {
            // A document's codes are integers in the table: null or absent is 0, as a load
            // reads NULL.
            const std::optional<qint32> code = reader.integer(object, field->key, path);
            (*data).*field->code =
                data->Kind == DocumentKind ? std::optional<qint32>(code.value_or(0)) : code;
        }
    }
    auto node =
        std::make_unique<DocCopyNode>(reader.text(object, "caption", path), std::move(data));
    // Children are optional. Each child is read by the same function at the path "children", so
    // documents nest under objects.
    if (object.contains(QStringLiteral("children"))) {
        reader.items(object.value(QStringLiteral("children")), JsonPlace(path, "children"),
                     [&](const QJsonValue &child, const JsonPlace &childPath) {
                         node->appendChild(nodeFromJson(reader, child, childPath));
                     });
    }
    return node;
}

}  // namespace

Outcome<> DocCopySettings::load(TCommonProc &proc) {
    Outcome<> loaded = LoadAndBuildDocCopyTree(proc, m_tree);
    // An incomplete load is remembered so the page can keep its choice lists unchanged.
    m_complete = loaded.ok();
    return loaded;
}

Outcome<> DocCopySettings::save(TCommonProc &proc, SaveRun &run) {
    return SaveDocCopyTree(proc, m_tree, run);
}

QJsonValue DocCopySettings::toJson() const {
    QJsonArray objects;
    for (const DocCopyNode *object : m_tree.root().children()) {
        objects.append(nodeToJson(*object));
    }
    return objects;
}

bool DocCopySettings::fromJson(const QJsonValue &value, const QString &path,
                               ProblemList &problems) {
    // Clearing first makes a read replace the tree instead of adding to it.
    m_tree.clear();
    // A local list means only this read's problems decide the outcome; they are still appended to
    // the caller's list.
    ProblemList found;
    JsonReader reader(found);
    reader.items(value, JsonPlace(path), [&](const QJsonValue &object, const JsonPlace &place) {
        m_tree.root().appendChild(nodeFromJson(reader, object, place));
    });
    problems.append(found);
    // The read is all or nothing: any problem discards every node read so far.
    if (!found.isEmpty()) {
        m_tree.clear();
    }
    m_complete = found.isEmpty();
    return found.isEmpty();
}
