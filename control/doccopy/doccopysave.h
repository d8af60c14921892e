#pragma once

#include "control/doccopy/doccopytree.h"
#include "platform/outcome.h"

struct SaveRun;
struct TCommonProc;

// Replaces the content of ORVANTA10 and ORVANTA11 by the tree, in one transaction: every
// object type that has documents, numbered from 1 in display order, and its documents, numbered
// over the whole table; codes as stored (no value as NULL). The problems when nothing was
// written: an empty tree (a check), a table that could not be emptied, or a failed statement
// (with the database's text); the tables then hold what they held before.
Outcome<> SaveDocCopyTree(TCommonProc &proc, const DocCopyTree &tree, SaveRun &run);
