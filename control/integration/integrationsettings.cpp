#include "integrationsettings.h"

#include "control/integration/configload.h"
#include "control/integration/configsave.h"

#include <QJsonArray>
#include <QJsonObject>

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

}  // namespace

void IntegrationSettings::load(TCommonProc &proc) {
    m_complete = LoadAndBuildConfigTree(proc, m_tree);
}

bool IntegrationSettings::save(TCommonProc &proc, SaveRun &run) {
    return SaveConfigTree(proc, m_tree, run);
}

QJsonValue IntegrationSettings::toJson() const {
    QJsonArray processes;
    for (const ConfigNode *process : m_tree.root().children()) {
        processes.append(nodeToJson(*process));
    }
    return processes;
}
