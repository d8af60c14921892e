#pragma once

// The fields of the document copy records: their names in the exported settings (those of
// their columns), their captions on the page's panels and where each lives in the record. One
// table for the export and import, the window's page and every other place that names a field
// to the user. A caption is given without the leading space and the colon the panels put
// around it.

#include "control/doccopy/doccopytree.h"

#include <QAnyStringView>
#include <QJsonObject>

#include <optional>
#include <span>

struct DocCopyField {
    const char *key;
    const char *caption;
    // A text, or else a code.
    QString TDocCopyNodeData::*text = nullptr;
    std::optional<qint32> TDocCopyNodeData::*code = nullptr;
};

// The fields of object types (ORVANTA10), then those of document types (ORVANTA11), each in
// the order of its panel's rows.
std::span<const DocCopyField> docCopyFields();
// The field named `key`; null for none.
const DocCopyField *docCopyField(QAnyStringView key);

// The caption of the field `key` of a node of the exported settings (DocCopySettings::
// toJson()); empty for the node's caption, kind and children.
QString docCopyFieldCaption(const QJsonObject &node, const QString &key);
