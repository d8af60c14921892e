#pragma once

#include "control/filters/filtertree.h"
#include "platform/outcome.h"

struct SaveRun;
struct TCommonProc;

// Replaces the content of ORVANTF1 to ORVANTF5 by the filter trees, in one transaction: every
// filter that has parent types, with its user groups ("*" for all), every parent type that has
// links, every link that has child types, and every child type, numbered from 1 in display
// order over the whole of each table. The problems when nothing was written: an empty tree or a
// filter to be written without any group chosen (checks), a table that could not be emptied, or
// a failed statement (naming the table); the tables then hold what they held before.
Outcome<> SaveFilterTree(TCommonProc &proc, const FilterTree &tree, SaveRun &run);
