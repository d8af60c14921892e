#pragma once

#include "control/integration/configtree.h"

struct TCommonProc;

// Builds the integration tree from ORVANTA1 to ORVANTA6, checking the stored names against
// the PDM metadata: a type that a strict check does not find drops its row (and what hangs
// under it), report-only checks keep the row; both add their lines to the validation report.
// Tables that cannot be read are recorded in proc.LoadFailures. False when the load stopped
// early (the objects of a process could not be read): the nodes made so far stay.
bool LoadAndBuildConfigTree(TCommonProc &proc, ConfigTree &tree);
