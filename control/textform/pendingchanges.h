#pragma once

#include "control/frame/settingspages.h"
#include "control/textform/settingsdiff.h"

#include <QJsonObject>

class PageSet;

// The nodes a save passes over, page by page (by the page's key in the text form), by their
// place in their trees.
QHash<QString, SkippedPlaces> skippedPlaces(
    const std::array<QList<SaveRun::SkippedNode>, SettingsPages::SlotCount> &skipped);
QHash<QString, SkippedPlaces> skippedPlaces(const SettingsPages::Forecast &forecast);

// What a Save-all would do to the tables, page by page, against `stored` (the settings as the
// tables held them at the last load or save): the edits as the save writes them, the nodes it
// passes over and why, a page it would not write at all, and the rows of a table that the load
// left out, which it deletes (with the validation report's lines as the reason). `renamed`:
// the names the loads' name map replaced (NameMap::renames()).
QList<SettingsChange> pendingChanges(const QJsonObject &stored, const QJsonObject &current,
                                     const SettingsPages::Forecast &forecast,
                                     const QHash<QString, QString> &renamed = {});

// The deletions of a forecast alone, as pendingChanges() tells them: what the question before
// a destructive save and the tool name.
QList<SettingsChange> pendingDeletions(const SettingsPages::Forecast &forecast);
// The deletions told in a few lines, one a page: its caption, the rows and their tables.
QStringList deletionSummary(const QList<SettingsChange> &deletions);
