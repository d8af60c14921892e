/*
 * Holds the filter page's state and converts it between the filter tree and JSON. load fetches the
 * user group names and fills the tree, and save hands the tree to SaveFilterTree. toJson and
 * fromJson map each node recursively through nodeToJson and nodeFromJson. fromJson gathers
 * problems in its own list and leaves the tree empty when any were found, so a partly read
 * document never remains as settings.
 */
#include "filtersettings.h"

#include "control/filters/filterload.h"
#include "control/filters/filtersave.h"
#include "control/frame/jsonreader.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// Writes the caption always; kind and groups only for nodes with a data record; name only when it
// differs from the caption, which nodeFromJson restores from the caption. Groups is the string
// kAllGroups when AllGroups is set, else an array, which may be empty.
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

// A missing kind reads as FilterKind. An out-of-range kind is reported, but the node is still
// built and returned, so reading goes on and further problems are collected. Only filter nodes
// have groups among the keys passed to expectKeys.
std::unique_ptr<FilterNode> nodeFromJson(JsonReader &reader, const QJsonValue &value,
                                         const JsonPlace &path) {
    const QJsonObject object = reader.object(value, path);
    auto data = std::make_unique<TFilterNodeData>();
    data->Kind = reader.integer(object, "kind", path).value_or(FilterKind);
    if (data->Kind < FilterKind || data->Kind > ChildTypeKind) {
        reader.problem(path, QStringLiteral("unknown kind %1").arg(data->Kind));
    }
    const QString caption = reader.text(object, "caption", path);
    data->Name =
        object.contains(QStringLiteral("name")) ? reader.text(object, "name", path) : caption;
    if (data->Kind == FilterKind) {
        reader.expectKeys(object, path, {"caption", "kind", "groups"},
                          {"caption", "kind", "name", "groups", "children"});
        const QJsonValue groups = object.value(QStringLiteral("groups"));
        // A string must equal kAllGroups; any other string is reported and leaves AllGroups false
        // with no groups. A missing key also leaves both empty, which SaveFilterTree refuses for a
        // filter that has types.
        if (groups.isString()) {
            data->AllGroups = groups.toString() == QLatin1String(kAllGroups);
            if (!data->AllGroups) {
                reader.problem(JsonPlace(path, "groups"),
                               QStringLiteral("\"*\" or an array of group names expected"));
            }
        } else if (!groups.isUndefined()) {
            data->Groups = reader.texts(object, "groups", path);
        }
    } else {
        reader.expectKeys(object, path, {"caption", "kind"},
                          {"caption", "kind", "name", "children"});
    }
    auto node = std::make_unique<FilterNode>(caption, std::move(data));
    // Children are appended in array order, which becomes their display order.
    if (object.contains(QStringLiteral("children"))) {
        reader.items(object.value(QStringLiteral("children")), JsonPlace(path, "children"),
                     [&](const QJsonValue &child, const JsonPlace &childPath) {
                         node->appendChild(nodeFromJson(reader, child, childPath));
                     });
    }
    return node;
}

}  // namespace

Outcome<> FilterSettings::load(TCommonProc &proc) {
    // Group names are refreshed before the tree, and load returns success unconditionally.
    m_groups = userGroupNames();
    LoadAndBuildFilterTree(proc, m_tree);
    return {};
}

Outcome<> FilterSettings::save(TCommonProc &proc, SaveRun &run) {
    return SaveFilterTree(proc, m_tree, run);
}

QJsonValue FilterSettings::toJson() const {
    QJsonArray filters;
    for (const FilterNode *filter : m_tree.root().children()) {
        filters.append(nodeToJson(*filter));
    }
    return filters;
}

bool FilterSettings::fromJson(const QJsonValue &value, const QString &path, ProblemList &problems) {
    // The tree is cleared first, so its earlier content is lost even when reading fails.
    m_tree.clear();
    ProblemList found;
    JsonReader reader(found);
    reader.items(value, JsonPlace(path), [&](const QJsonValue &filter, const JsonPlace &place) {
        m_tree.root().appendChild(nodeFromJson(reader, filter, place));
    });
    // Problems go to the caller's list in every case, but the result reflects only what this call
    // found, not problems already in that list.
    problems.append(found);
    if (!found.isEmpty()) {
        m_tree.clear();
    }
    return found.isEmpty();
}
