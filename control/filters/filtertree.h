#pragma once

#include "control/frame/tree.h"

#include <QString>
#include <QStringList>

// The filter trees: named filters at the root, under each the PDM object types it offers
// (parent types), under each of those PDM links, under each link the types it reaches (child
// types). Every node owns a TFilterNodeData record. Filters keep the order they were made or
// moved in; the levels below are sorted when types are added.

enum FilterNodeKind : qint32 {
    FilterKind = 0,
    ParentTypeKind = 1,
    LinkKind = 2,
    ChildTypeKind = 3,
};

struct TFilterNodeData {
    qint32 Kind = FilterKind;
    QString Name;  // filter name, PDM type name or link name
    // Filters only: the user groups the filter is offered to. All groups, or the names listed;
    // no name and not all is "no choice", which the tables cannot tell from all groups (a
    // filter without group rows is offered to all), so such a filter is not saved.
    bool AllGroups = false;
    QStringList Groups;

    bool operator==(const TFilterNodeData &) const = default;
};

using FilterNode = RecordNode<TFilterNodeData>;
using FilterTree = RecordTree<TFilterNodeData>;

// The stored name of all groups (ORVANTF5.GROUP_NAME).
inline constexpr auto kAllGroups = "*";
