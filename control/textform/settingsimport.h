#pragma once

#include "control/connect/settingswrite.h"

#include <QStringList>

#include <optional>

class PageSet;
struct TCommonProc;

// What a trial of imported settings found: they are saved as a Save-all saves them, and
// loaded back with the PDM metadata of `proc`, as a load reads them.
struct ImportTrial {
    // Entries that do not match the open PDM database: the report lines a load gives.
    QStringList mismatches;
    // What the tables cannot hold as given: a text too long for its column, settings that
    // would come back otherwise (each difference as diffSettings words it).
    QStringList problems;
    // Pages that are empty: a Save-all writes nothing for them, their tables keep their rows.
    QStringList emptyPages;
    // Whether a save failed (its reason is among the problems): the database refused what the
    // pages wrote, or the transaction could not begin or end.
    bool saveFailed = false;
    // Whether the settings are in proc's CAPP database now (writeImported() only).
    bool written = false;
    // Why the writer was refused (writeImported() only): its lock was taken away, or the
    // settings were written since they were loaded. Nothing was written then.
    std::optional<WriteRefusal> refusal;
};
// The trial in a scratch CAPP database of its own: nothing of proc's is written.
ImportTrial tryImport(TCommonProc &proc, const PageSet &pages);
// The trial in proc's CAPP database, in one transaction of a writer of the settings that is
// committed only when the trial finds nothing; else it is rolled back and the tables keep what
// they held. The caller holds the lock.
ImportTrial writeImported(TCommonProc &proc, const PageSet &pages);
