#pragma once

#include "control/connect/commonproc.h"

#include <QByteArray>
#include <QStringList>

// A map as a file gives it, checked against the missing names of the last load (proc
// .MissingNames) and the names of the open database. Two forms are read:
//  - JSON: an array of objects {"kind": "type" or "link", "name": stored name, "replacement":
//    new name, or null to drop the name}, the form `missing-names --json` prints; an object
//    without "replacement" is left out, so that the printed list can be filled in;
//  - text: one "stored name<TAB>new name" a line (the new name "удалить" drops the name), for
//    every missing name of that text, type or link; empty lines and lines starting with "#"
//    are skipped.
// An entry for a name the last load did not miss is left out with a note, as a map never
// touches a known name; a replacement the database does not have, or a line that is not an
// entry, is a problem, and a file with any problem is not to be applied.
struct NameMapReading {
    NameMap map;
    QStringList notes;     // entries left out
    QStringList problems;  // why the file was not taken
};
NameMapReading readNameMap(const QByteArray &text, const TCommonProc &proc);
