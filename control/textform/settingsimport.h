#pragma once

#include <QStringList>

class PageSet;
struct TCommonProc;

// What a trial of imported settings found before anything is written: they are saved into a
// scratch CAPP database of their own, as a Save-all saves them, and loaded back from it with
// the PDM metadata of `proc`, as a load reads them.
struct ImportTrial {
    // Entries that do not match the open PDM database: the report lines a load gives.
    QStringList mismatches;
    // What the tables cannot hold as given: a text too long for its column, settings that
    // would come back otherwise (each difference as diffSettings words it).
    QStringList problems;
    // Pages that are empty: a Save-all writes nothing for them, their tables keep their rows.
    QStringList emptyPages;
};
ImportTrial tryImport(TCommonProc &proc, const PageSet &pages);
