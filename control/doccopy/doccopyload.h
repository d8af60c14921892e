#pragma once

#include "control/doccopy/doccopytree.h"
#include "platform/outcome.h"

struct TCommonProc;

// Builds the document copy tree from ORVANTA10 and ORVANTA11, each read once: object types
// whose type or document link the open PDM database does not know are dropped with their
// documents, document types it does not know are dropped, each with a report line; both levels
// sorted. A table that cannot be read is an error, also recorded in proc.LoadFailures (the load
// stopped: the nodes made so far stay).
Outcome<> LoadAndBuildDocCopyTree(TCommonProc &proc, DocCopyTree &tree);
