#pragma once

#include "control/lists/typelists.h"
#include "platform/outcome.h"

#include <QString>
#include <QStringList>

struct SaveRun;
struct TCommonProc;

// The kit list: the PDM types whose objects the CAPP side takes into kits, each with the CAPP
// kitting class and attribute mappings. An entry's caption is its PDM type.
struct TComplectNodeData {
    QString PackageClass;
    QStringList Attributes;  // "PDM attribute or placeholder=CAPP attribute"

    bool operator==(const TComplectNodeData &) const = default;
};

using KitNode = RecordNode<TComplectNodeData>;
using KitList = RecordTree<TComplectNodeData>;

// The reserved names the PDM attribute column offers before the PDM attributes, in order.
const QStringList &kitPlaceholders();
// The help text on the reserved names.
QString kitPlaceholderHelp();

// Reads ORVANT_PACK and the kit rows of ORVANTA3 into `list`, sorted by type. A type the PDM
// database does not know is left out with a report line. A table that could not be read is
// recorded in proc.LoadFailures (the list is incomplete); an error to tell when it is ORVANT_PACK.
Outcome<> LoadAndBuildComplectObjectsList(TCommonProc &proc, KitList &list);

// Rewrites ORVANT_PACK and the kit rows of ORVANTA3 in one transaction, entries numbered 1..N
// in list order, their mappings under the keys "<n>pack", numbered on from the integration
// tree's. An empty list is not saved (a check). The problems when nothing was written.
Outcome<> SaveComplectObjectsList(TCommonProc &proc, const KitList &list, SaveRun &run);
