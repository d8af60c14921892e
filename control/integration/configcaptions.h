#pragma once

// The captions of the integration page's fields: one table for the panels of the window's page
// and for every other place that names a field of a record to the user. A caption is given
// without the leading space and the colon the panels put around it.

#include "control/integration/configcolumns.h"

#include <QJsonObject>
#include <QString>

// The caption of the row that shows `source` on the panel of `kind`; null when the kind's panel
// has no such row.
const char *configFieldCaption(qint32 kind, const ConfigColumns::Source &source);

// The column captions of the two attribute grids: the PDM attributes of the object and of its
// link, each mapped onto a CAPP class attribute.
inline constexpr auto kObjectAttributeCaption = "Атрибут объекта (ОРВАНТ)";
inline constexpr auto kLinkAttributeCaption = "Атрибут связи (ОРВАНТ)";
inline constexpr auto kClassAttributeCaption = "Атрибут класса (ГЕЛЬВОР)";

// The caption of the field `key` of a node of the exported settings (IntegrationSettings::
// toJson()): its panel row's for the kind the node has, the grid's for its attribute lists.
// Empty for the node's caption, kind and children, for a group's keys and for a key no kind
// has.
QString integrationFieldCaption(const QJsonObject &node, const QString &key);
