#include "doccopysettings.h"

#include "control/doccopy/doccopyload.h"
#include "control/doccopy/doccopysave.h"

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
