#pragma once

#include "control/doccopy/doccopytree.h"

struct TCommonProc;

// Builds the document copy tree from ORVANTA10 and ORVANTA11, each read once: object types
// whose type or document link the open PDM database does not know are dropped with their
// documents, document types it does not know are dropped, each with a report line; both levels
// sorted. A table that cannot be read is told in a box and recorded in proc.LoadFailures; false
// then (the load stopped: the nodes made so far stay).
bool LoadAndBuildDocCopyTree(TCommonProc &proc, DocCopyTree &tree);
