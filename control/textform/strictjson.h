#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// What Qt's JSON reader lets pass in a text it accepts but the settings must not hold: a key
// repeated in one object (the reader keeps the last), a raw control character inside a text
// (JSON wants it escaped), also after a backslash, an escape JSON does not have ("\;", taken
// as ";"), and a NUL character in a text, raw or escaped (PostgreSQL cannot store it, SQLite
// would keep it: the same settings would save on one engine only).
struct StrictJsonProblem {
    qsizetype offset;  // of the byte where it is, in the text
    QString text;
};
struct StrictJsonScan {
    // The first of them in the text; nullopt when there is none.
    std::optional<StrictJsonProblem> problem;
    // Where the value of the field "version" of the outermost object starts; -1 without one.
    qsizetype versionOffset = -1;
};
// Scans `json`, a text QJsonDocument::fromJson() has read without an error. Time and memory are
// proportional to the text: a few bytes per key of the objects that enclose the place scanned.
StrictJsonScan scanStrictJson(QByteArrayView json);
