#include "doccopysettings.h"

#include "control/doccopy/doccopyload.h"
#include "control/doccopy/doccopysave.h"
#include "control/frame/jsonreader.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

using D = TDocCopyNodeData;

struct TextField {
    const char *name;
    QString D::*field;
};
struct CodeField {
    const char *name;
    std::optional<qint32> D::*field;
};
constexpr TextField kTexts[] = {
    {"OBJTYPE", &D::OBJTYPE},
    {"PARENTOBJ", &D::PARENTOBJ},
    {"OBJPRODUCTID", &D::OBJPRODUCTID},
    {"DSELINKNAME", &D::DSELINKNAME},
    {"OBJNAME", &D::OBJNAME},
    {"EXTENSION", &D::EXTENSION},
    {"VFILTER_NAME", &D::VFILTER_NAME},
    {"VCLASS", &D::VCLASS},
    {"VATTRIBUTE_FILE", &D::VATTRIBUTE_FILE},
    {"VATTRIBUTE_FILENAME", &D::VATTRIBUTE_FILENAME},
    {"VATTRIBUTE_DATE", &D::VATTRIBUTE_DATE},
    {"VATTRIBUTE_CAPTION", &D::VATTRIBUTE_CAPTION},
    {"VATTRIBUTE_LOCATION", &D::VATTRIBUTE_LOCATION},
    {"LINKEDOBJECTS", &D::LINKEDOBJECTS},
    {"LINKEDDOCUMENTS", &D::LINKEDDOCUMENTS},
};
constexpr CodeField kCodes[] = {
    {"VACTION_CREATE", &D::VACTION_CREATE},
    {"VACTION_EDIT", &D::VACTION_EDIT},
    {"VACTION_ALLFILES", &D::VACTION_ALLFILES},
    {"PDMSTORAGE", &D::PDMSTORAGE},
};

QJsonObject nodeToJson(const DocCopyNode &node) {
    QJsonObject object{{QStringLiteral("caption"), node.caption()}};
    if (const D *data = node.data()) {
        object.insert(QStringLiteral("kind"), data->Kind);
        for (const TextField &text : kTexts) {
            if (!(data->*text.field).isEmpty()) {
                object.insert(QLatin1String(text.name), data->*text.field);
            }
        }
        for (const CodeField &code : kCodes) {
            if (const auto &value = data->*code.field) {
                object.insert(QLatin1String(code.name), *value);
            } else if (data->Kind == DocumentKind) {
                object.insert(QLatin1String(code.name), QJsonValue::Null);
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

std::unique_ptr<DocCopyNode> nodeFromJson(JsonReader &reader, const QJsonValue &value,
                                          const JsonPlace &path) {
    const QJsonObject object = reader.object(value, path);
    QStringList known = {"caption", "kind", "children"};
    for (const TextField &text : kTexts) {
        known.append(QLatin1String(text.name));
    }
    for (const CodeField &code : kCodes) {
        known.append(QLatin1String(code.name));
    }
    reader.expectKeys(object, path, {"caption", "kind"}, known);
    auto data = std::make_unique<D>();
    data->Kind = reader.integer(object, "kind", path).value_or(ObjectKind);
    if (data->Kind != ObjectKind && data->Kind != DocumentKind) {
        reader.problem(path, QStringLiteral("unknown kind %1").arg(data->Kind));
    }
    for (const TextField &text : kTexts) {
        (*data).*text.field = reader.text(object, text.name, path);
    }
    for (const CodeField &code : kCodes) {
        (*data).*code.field = reader.integer(object, code.name, path);
    }
    auto node = std::make_unique<DocCopyNode>(reader.text(object, "caption", path), std::move(data));
    if (object.contains(QStringLiteral("children"))) {
        reader.items(object.value(QStringLiteral("children")), JsonPlace(path, "children"),
                     [&](const QJsonValue &child, const JsonPlace &childPath) {
                         node->appendChild(nodeFromJson(reader, child, childPath));
                     });
    }
    return node;
}

}  // namespace

void DocCopySettings::load(TCommonProc &proc) {
    m_complete = LoadAndBuildDocCopyTree(proc, m_tree);
}

bool DocCopySettings::save(TCommonProc &proc, SaveRun &run) {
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
    m_tree.clear();
    ProblemList found;
    JsonReader reader(found);
    reader.items(value, JsonPlace(path), [&](const QJsonValue &object, const JsonPlace &place) {
        m_tree.root().appendChild(nodeFromJson(reader, object, place));
    });
    problems.append(found);
    if (!found.isEmpty()) {
        m_tree.clear();
    }
    m_complete = found.isEmpty();
    return found.isEmpty();
}
