#pragma once

// For tests linking the configuration session (orvant_session).
#include "control/session/configsession.h"
#include "support/appserverprocess.h"

#include <QSqlDatabase>

#include <memory>

// A configuration session on a CAPP database, logged on to the PDM database `pdm` of the real
// application server with the SQL login admin/admin: what the window's loads and saves run on,
// without widgets. Its parts are named as the tests use them.
struct ServerSession {
    ServerSession(const QSqlDatabase &db, const AppServerProcess &server, const QString &pdm) {
        proc.DBConnection = std::make_unique<TADOExistConnection>(db);
        proc.UserName = QStringLiteral("Администратор");
        logOnToDatabase(proc, server, pdm, QStringLiteral("admin"), QStringLiteral("admin"));
    }
    // Every load step, the report and the missing names of the last load only.
    void load() {
        session.beginLoad();
        session.load([](int, const QString &) {});
    }

    ConfigSession session;
    TCommonProc &proc = session.start();
    PageSet &pageSet = session.pageSet();
    SettingsPages &pages = session.pages();
};
