#pragma once

#include "control/integration/configtree.h"
#include "platform/outcome.h"

struct SaveRun;
struct TCommonProc;

// Replaces the integration configuration in ORVANTA1 to ORVANTA6 by the tree, in one
// transaction: the tables are emptied (ORVANTA3 of this page's rows only: those of the kit and
// change lists stay) and every process, object, material and mapping is written with fresh
// numbers; the run's ORVANTA3 and ORVANTA5 row numbers start at 1 here. The problems when nothing
// was saved: an empty tree (a check), a table that could not be emptied, or a failed statement;
// the tables then hold what they held before.
Outcome<> SaveConfigTree(TCommonProc &proc, const ConfigTree &tree, SaveRun &run);
