#pragma once

// The captions of the filter page's fields: one place for the window's page and for every other
// place that names a field of a filter node to the user.

#include <QJsonObject>
#include <QString>

// The user groups a filter is offered to, and the choice of all of them.
inline constexpr auto kFilterGroupsCaption = "Группы пользователей";
inline constexpr auto kAllGroupsCaption = "Фильтр доступен всем группам пользователей";
// A node's stored name where it differs from the text the tree shows; no control shows it apart.
inline constexpr auto kFilterNameCaption = "Наименование";

// The caption of the field `key` of a node of the exported settings (FilterSettings::
// toJson()); empty for the node's caption, kind and children.
QString filterFieldCaption(const QJsonObject &node, const QString &key);
