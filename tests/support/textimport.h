#pragma once

#include "control/pages/pagelist.h"
#include "control/textform/settingsimport.h"
#include "control/textform/settingstext.h"

// Imports settings in the text form as the command-line tool does: read strictly, saved as a
// Save-all saves them into the database of `proc` and read back before the commit. False with
// the reasons (the problems, or the report lines of names the PDM database lacks).
inline bool importSettingsText(TCommonProc &proc, const QByteArray &text, QString &why) {
    QString error;
    const auto document = SettingsText::parse(text, error);
    QStringList problems;
    PageSet imported;
    if (!document || !SettingsText::read(*document, imported, problems)) {
        why = error + problems.join(u'\n');
        return false;
    }
    const ImportTrial trial = writeImported(proc, imported);
    if (!trial.written) {
        why = (trial.mismatches + trial.problems).join(u'\n');
        return false;
    }
    return true;
}
