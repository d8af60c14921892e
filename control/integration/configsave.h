#pragma once

#include "control/integration/configtree.h"

#include <QString>
#include <QStringList>

class QWidget;
struct TCommonProc;

// Writes the attribute lines ("name=value") of one owner into ORVANTA3 or ORVANTA5, numbering
// the rows from `rowNumber`: a line whose name is blank writes nothing but uses its number,
// a repeated name writes the value of its first line. Adds the number of lines to
// `rowNumber`. False with the database's text at the first insert that fails: the caller's
// save must stop and roll back, since a mapping left out would be lost without a word.
bool SaveAttributes(TCommonProc &proc, qint32 &rowNumber, const QString &table, const QString &key,
                    const QStringList &lines, QString *error = nullptr);

// The ORVANTA3 rows the integration save owns and rewrites: those of processes, objects and
// materials. Rows of other owners (the kit and change lists) are left alone, so that no save
// of this page loses or duplicates them.
inline constexpr auto kOwnAttributeRows =
    "FID is null or (FID not like '%pack' and FID not like '%chg')";

// Replaces the integration configuration in ORVANTA1 to ORVANTA6 by the tree, in one
// transaction: the tables are emptied (ORVANTA3 of this page's rows only) and every process,
// object, material and mapping is written with fresh numbers. Starts the ORVANTA3 and ORVANTA5
// row numbers of the Save-all run (CommonProc.NextA3Id, NextA5Id). False when nothing was
// saved: an empty tree (with a message), a table that could not be emptied, or a failed
// statement (with a message owned by `owner`); after a failure the tables hold what they held
// before.
bool SaveConfigTree(TCommonProc &proc, const ConfigTree &tree, QWidget *owner);
