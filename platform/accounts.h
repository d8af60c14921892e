#pragma once

#include <QMap>
#include <QString>

#include <optional>

// Accounts as the logon check sees them: a domain and an account name, and the SID text that
// the reference data binds to a user.
//
// How SIDs map to accounts here: a local account with user id U has the SID "S-1-22-1-U" (the
// form Samba uses for Unix users) and the domain is the computer's short host name in capitals,
// as for a local Windows account. Any other SID maps to an account only when it has been
// registered (the host registers the SIDs its reference data names, e.g. domain accounts).
namespace Accounts {

struct AccountName {
    QString domain;
    QString name;
    // "DOMAIN\name", the form the logon check compares.
    QString qualified() const { return domain + u'\\' + name; }
    bool operator==(const AccountName &) const = default;
};

// The account that runs the process.
AccountName currentAccount();
// Its SID text.
QString currentAccountSid();

// The account a SID text names; nullopt for a malformed or unknown SID.
std::optional<AccountName> lookupAccountSid(const QString &sid);

// Adds or replaces a known SID (process-wide).
void registerAccount(const QString &sid, const AccountName &account);
void clearRegisteredAccounts();

}  // namespace Accounts
