#include "listsettings.h"

#include <QJsonArray>
#include <QJsonObject>

QJsonValue KitListSettings::toJson() const {
    QJsonArray entries;
    for (const ComplectNode *entry : m_list.root().children()) {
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
    for (const ChangingNode *entry : m_list.root().children()) {
        QJsonObject object{{QStringLiteral("attributes"),
                            QJsonArray::fromStringList(entry->data()->Attributes)}};
        for (const ChangingColumn &column : kChangingColumns) {
            object.insert(QLatin1String(column.key), (*entry->data()).*column.field);
        }
        entries.append(object);
    }
    return entries;
}
