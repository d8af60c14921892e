#pragma once

#include "control/frame/settingspages.h"
#include "control/pages/pagelist.h"
#include "control/textform/settingsimport.h"
#include "control/textform/settingstext.h"

// Imports settings in the text form as the command-line tool does: read strictly, tried in a
// scratch database, then saved as a Save-all into the database of `proc`. False with the
// reasons (the problems, or the report lines of names the PDM database lacks).
inline bool importSettingsText(TCommonProc &proc, const QByteArray &text, QString &why) {
    QString error;
    const auto document = SettingsText::parse(text, error);
    QStringList problems;
    PageSet imported;
    if (!document || !SettingsText::read(*document, imported, problems)) {
        why = error + problems.join(u'\n');
        return false;
    }
    const ImportTrial trial = tryImport(proc, imported);
    if (!trial.mismatches.isEmpty() || !trial.problems.isEmpty()) {
        why = (trial.mismatches + trial.problems).join(u'\n');
        return false;
    }
    SettingsPages pages;
    imported.attach(pages);
    if (!pages.save(proc, nullptr, [] {})) {
        why = QStringLiteral("the save failed");
        return false;
    }
    return true;
}
