/*
 * Turns the kit and change lists into JSON arrays of entry objects and back. Export walks the
 * root's children in list order, and import appends them in array order, so a round trip keeps the
 * order. Import gathers its problems in a local list and clears the list again on any problem. The
 * change entries' fields go through the member pointers of kChangeColumns, so their keys and
 * fields come from that one table.
 */
#include "listsettings.h"

#include "control/frame/jsonreader.h"

#include <QJsonArray>
#include <QJsonObject>

QJsonValue KitListSettings::toJson() const {
    QJsonArray entries;
    for (const KitNode *entry : m_list.root().children()) {
        entries.append(QJsonObject{
            {QStringLiteral("type"), entry->caption()},
            {QStringLiteral("packageClass"), entry->data()->PackageClass},
            {QStringLiteral("attributes"), QJsonArray::fromStringList(entry->data()->Attributes)},
        });
    }
    return entries;
}

QJsonValue ChangeListSettings::toJson() const {
    QJsonArray entries;
    for (const ChangeNode *entry : m_list.root().children()) {
        QJsonObject object{{QStringLiteral("attributes"),
                            QJsonArray::fromStringList(entry->data()->Attributes)}};
        for (const ChangeColumn &column : kChangeColumns) {
            // Each column's field is read through its member pointer and stored under the column's
            // key.
            object.insert(QLatin1String(column.key), (*entry->data()).*column.field);
        }
        entries.append(object);
    }
    return entries;
}

bool KitListSettings::fromJson(const QJsonValue &value, const QString &path,
                               ProblemList &problems) {
    m_list.clear();
    // Problems go into `found` first, so only this call's problems decide the result; the caller's
    // list still receives them all.
    ProblemList found;
    JsonReader reader(found);
    reader.items(
        value, JsonPlace(path),
        [&](const QJsonValue &item, const JsonPlace &itemPath) {
            const QJsonObject entry = reader.object(item, itemPath);
            // "type" is the one required key of the three allowed ones.
            reader.expectKeys(entry, itemPath, {"type"}, {"type", "packageClass", "attributes"});
            auto record = std::make_unique<TComplectNodeData>();
            record->PackageClass = reader.text(entry, "packageClass", itemPath);
            record->Attributes = reader.texts(entry, "attributes", itemPath);
            // appendChild, not addSorted: entries keep the order of the file.
            m_list.root().appendChild(
                std::make_unique<KitNode>(reader.text(entry, "type", itemPath), std::move(record)));
        },
        "type");
    problems.append(found);
    if (!found.isEmpty()) {
        // A partly read list is not kept: on any problem the page ends up empty and the call
        // answers false.
        m_list.clear();
    }
    return found.isEmpty();
}

bool ChangeListSettings::fromJson(const QJsonValue &value, const QString &path,
                                  ProblemList &problems) {
    m_list.clear();
    ProblemList found;
    JsonReader reader(found);
    // The allowed keys are built from the column table plus "attributes", so adding a column also
    // makes its key accepted here.
    QStringList known = {"attributes"};
    for (const ChangeColumn &column : kChangeColumns) {
        known.append(QLatin1String(column.key));
    }
    reader.items(
        value, JsonPlace(path),
        [&](const QJsonValue &item, const JsonPlace &itemPath) {
            const QJsonObject entry = reader.object(item, itemPath);
            reader.expectKeys(entry, itemPath, {"changingType"}, known);
            auto record = std::make_unique<TChangingNodeData>();
            for (const ChangeColumn &column : kChangeColumns) {
                (*record).*column.field = reader.text(entry, column.key, itemPath);
            }
            record->Attributes = reader.texts(entry, "attributes", itemPath);
            // The caption is copied from the change type before the record is moved into the node.
            QString caption = record->ChangingTypeName;
            m_list.root().appendChild(
                std::make_unique<ChangeNode>(std::move(caption), std::move(record)));
        },
        "changingType");
    problems.append(found);
    if (!found.isEmpty()) {
        m_list.clear();
    }
    return found.isEmpty();
}
