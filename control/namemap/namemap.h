#pragma once

#include "control/connect/commonproc.h"

#include <QString>
#include <QStringList>

#include <optional>

// The administrator's map of PDM names the open database lacks (TCommonProc::NameReplacements):
// the names to choose from, suggestions for each missing name, and maps read from a file.

// The names of `kind` the open PDM database has, sorted, each once: the types; the links by
// name and inverse name.
QStringList knownNames(const TCommonProc &proc, MissingName::Kind kind);

// A name as the suggestions compare it: letter case folded, ё read as е, runs of white space
// as one space, none at either end.
QString looseName(QStringView name);

// Up to `limit` names of `candidates` that may be what `missing` was renamed to, best first:
// those equal to it but for letter case, spacing or ё (looseName), then those closest by edit
// distance, at most a third of the name's length (at least 2) apart.
QStringList suggestedReplacements(const QString &missing, const QStringList &candidates,
                                  qsizetype limit = 5);

// The text of the answer "drop the name" in the dialog and in two-column map files.
QString removeNameText();
