#include "filtersettings.h"

#include "control/filters/filterload.h"
#include "control/filters/filtersave.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

QJsonObject nodeToJson(const FilterNode &node) {
    QJsonObject object{{QStringLiteral("caption"), node.caption()}};
    if (const TFilterNodeData *data = node.data()) {
        object.insert(QStringLiteral("kind"), data->Kind);
        if (data->Name != node.caption()) {
            object.insert(QStringLiteral("name"), data->Name);
        }
        if (data->Kind == FilterKind) {
            object.insert(QStringLiteral("groups"),
                          data->AllGroups ? QJsonValue(QLatin1String(kAllGroups))
                                          : QJsonValue(QJsonArray::fromStringList(data->Groups)));
        }
    }
    QJsonArray children;
    for (const FilterNode *child : node.children()) {
        children.append(nodeToJson(*child));
    }
    if (!children.isEmpty()) {
        object.insert(QStringLiteral("children"), children);
    }
    return object;
}

}  // namespace

void FilterSettings::load(TCommonProc &proc) {
    m_groups = userGroupNames();
    LoadAndBuildFilterTree(proc, m_tree);
}

bool FilterSettings::save(TCommonProc &proc, SaveRun &run) {
    return SaveFilterTree(proc, m_tree, run);
}

QJsonValue FilterSettings::toJson() const {
    QJsonArray filters;
    for (const FilterNode *filter : m_tree.root().children()) {
        filters.append(nodeToJson(*filter));
    }
    return filters;
}
