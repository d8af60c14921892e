#pragma once

#include "control/lists/typelists.h"
#include "platform/outcome.h"

#include <QString>
#include <QStringList>

#include <optional>

struct SaveRun;
struct TCommonProc;

// The change list: the PDM types that stand for a change, each with the document type of its
// change notice, the CAPP class of the change, its two links, two CAPP attributes and
// attribute mappings. An entry's caption is its change type.
struct TChangingNodeData {
    QString ChangingTypeName;
    QString DocumentTypeName;
    QString GelvorClassName;
    QString ChangingToTpLinkName;
    QString ChangingToDocLinkName;
    QString PdmLocationAttrName;
    QString FileStorageAttrName;
    QStringList Attributes;  // "PDM attribute or %PRODUCT%=CAPP attribute"

    bool operator==(const TChangingNodeData &) const = default;
};

using ChangeNode = RecordNode<TChangingNodeData>;
using ChangeList = RecordTree<TChangingNodeData>;

// The columns of ORVANT_CHANGINGS after ID, in order, with their fields: one table for the
// load, the save, the page and the export.
struct ChangeColumn {
    const char *column;
    const char *key;  // in the exported settings
    QString TChangingNodeData::*field;
    // The kind of PDM name the column holds when the load keeps it unchecked.
    std::optional<MissingName::Kind> pdmName = std::nullopt;
};
extern const ChangeColumn kChangeColumns[7];

// The one reserved name the change list's PDM attribute column offers.
QString changePlaceholder();
QString changePlaceholderHelp();

// Reads ORVANT_CHANGINGS and the change rows of ORVANTA3 into `list`, sorted by type. A row
// whose change type or link to the process plan the PDM database does not know is left out
// with a report line. A table that could not be read is recorded in proc.LoadFailures (the list
// is incomplete); an error to tell when it is ORVANT_CHANGINGS.
Outcome<> LoadAndBuildChangingsList(TCommonProc &proc, ChangeList &list);

// Rewrites ORVANT_CHANGINGS and the change rows of ORVANTA3 in one transaction, entries
// numbered 1..N in list order, their mappings under the keys "<n>chg", numbered on from the
// kit list's. An empty list is not saved (a check). The problems when nothing was written.
Outcome<> SaveChangingsList(TCommonProc &proc, const ChangeList &list, SaveRun &run);

// Gives the entry another change type: its record and caption, and its place in the list.
void setChangingType(ChangeNode &entry, const QString &type);
