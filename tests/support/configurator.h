#pragma once

#include "control/connect/commonproc.h"
#include "support/fakehostapplication.h"

#include <QSqlDatabase>

#include <memory>

// The data module of one configurator of user `user` on `db`, with an optional host.
struct Configurator {
    Configurator(const QSqlDatabase &db, const QString &user, FakeHostApplication *host = nullptr) {
        proc.DBConnection = std::make_unique<TADOExistConnection>(db);
        proc.UserName = user;
        if (host) {
            proc.HostApp = ComPtr<IApplication_>(host);
        }
    }
    TCommonProc proc;
};
