#pragma once

// For tests linking the host's reference data (orvant_hostdata).
#include "control/connect/referencesystem.h"
#include "host/hostreferencesystem.h"
#include "platform/accounts.h"
#include "platform/comclassregistry.h"

#include <memory>

// Reference data of one administrator, "Администратор" (key 1, group "Администраторы"), bound to
// the account running the test, with the modify right unless `mayModify` is false; `loggedOn`
// names the logged-on user's key.
inline ReferenceData oneAdministrator(const QString &loggedOn = QStringLiteral("1"),
                                      bool mayModify = true) {
    ReferenceData data;
    data.groups = {{QStringLiteral("1"), QStringLiteral("Администраторы"), false}};
    data.users = {{QStringLiteral("1"),
                   QStringLiteral("Администратор"),
                   {},
                   QStringLiteral("1"),
                   Accounts::currentAccountSid(),
                   {},
                   mayModify}};
    data.loggedOnUser = loggedOn;
    return data;
}

// The host's reference system over `data` (and the host's CAPP database `db`) for the lifetime
// of the object.
struct ReferenceScope {
    explicit ReferenceScope(ReferenceData data, QSqlDatabase db = {})
        : context(std::make_shared<ReferenceContext>(ReferenceContext{std::move(data), db})),
          registration(ReferenceSystemIds::classId(),
                       [c = context] { return createReferenceSystem(c); }) {}
    std::shared_ptr<ReferenceContext> context;
    ClassRegistration registration;
};
