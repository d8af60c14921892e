#pragma once

#include "control/filters/filtertree.h"

struct TCommonProc;

// Builds the filter trees from ORVANTF1 to ORVANTF5, each table read once: filters in stored
// order with their user groups, their parent types, links and child types. Names the open PDM
// database does not know are dropped with what hangs below them and reported; a parent or
// child type named twice under one node (letter case aside) is dropped too, and reported when
// the two names differ in letter case, since the next save would lose that spelling. Links of
// one name under one parent type are merged. Tables that cannot be read are recorded in
// proc.LoadFailures; the load then stops.
void LoadAndBuildFilterTree(TCommonProc &proc, FilterTree &tree);

// The names of the user groups of the host's reference system, in its order.
QStringList userGroupNames();
