#pragma once

// For tests linking the page list (orvant_pages).
#include "control/connect/commonproc.h"
#include "control/frame/settingspages.h"
#include "control/pages/pagelist.h"
#include "support/appserverprocess.h"

#include <QSqlDatabase>

#include <memory>

// The data module and every page of the page list on a CAPP database, logged on to the PDM
// database `pdm` of the real application server with the SQL login admin/admin: what the
// window's loads and saves run on, without widgets.
struct ServerSession {
    ServerSession(const QSqlDatabase &db, const AppServerProcess &server, const QString &pdm) {
        proc.DBConnection = std::make_unique<TADOExistConnection>(db);
        proc.UserName = QStringLiteral("Администратор");
        logOnToDatabase(proc, server, pdm, QStringLiteral("admin"), QStringLiteral("admin"));
        pageSet.attach(pages);
    }
    // Every load step, the report and the missing names of the last load only.
    void load() {
        proc.ValidationErrors.clear();
        proc.MissingNames.clear();
        pages.load(proc, [](int, const QString &) {});
    }

    TCommonProc proc;
    PageSet pageSet;
    SettingsPages pages;
};
