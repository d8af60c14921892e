/*
 * Maps SID texts to domain and account names for a Unix host. A process-wide registry, kept in a
 * function-local static map, is consulted first. A SID of the form "S-1-22-1-<uid>" is then
 * resolved through the password database, with the capitalised short host name as domain.
 * Registration and lookup normalise SIDs the same way, by trimming and upper-casing them, so the
 * case and surrounding spaces of a SID do not matter.
 */
#include "accounts.h"

#include <QRegularExpression>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace Accounts {

namespace {

QMap<QString, AccountName> &registered() {
    static QMap<QString, AccountName> accounts;
    return accounts;
}

QString localDomain() {
    // Only the part before the first dot is kept, e.g. "node7.lan" gives "NODE7".
    const QString host = QSysInfo::machineHostName().section(u'.', 0, 0);
    return host.toUpper();
}

std::optional<QString> userName(uid_t uid) {
    // getpwuid_r: the plain call returns a static buffer that another thread may overwrite.
    struct passwd entry {};
    struct passwd *found = nullptr;
    char buffer[4096];
    // A nonzero result, including a buffer too small for the entry, or a null found both mean no
    // name.
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    return QString::fromLocal8Bit(found->pw_name);
}

}  // namespace

AccountName currentAccount() {
    // Falls back to the USER environment variable when the effective uid has no password entry.
    QString name = userName(geteuid()).value_or(qEnvironmentVariable("USER"));
    return {localDomain(), name};
}

QString currentAccountSid() {
    return QStringLiteral("S-1-22-1-%1").arg(geteuid());
}

std::optional<AccountName> lookupAccountSid(const QString &sid) {
    const QString key = sid.trimmed().toUpper();
    if (const auto it = registered().constFind(key); it != registered().cend()) {
        return *it;
    }
    // At most ten digits, so toULongLong cannot overflow; the range check below keeps the value
    // within 32 bits.
    static const QRegularExpression unixUser(QStringLiteral("^S-1-22-1-(\\d{1,10})$"));
    const auto match = unixUser.match(key);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qulonglong uid = match.captured(1).toULongLong(&ok);
    // 0xFFFFFFFF is refused because it is the value of uid_t(-1).
    if (!ok || uid > 0xFFFFFFFEull) {
        return std::nullopt;
    }
    const auto name = userName(uid_t(uid));
    if (!name) {
        return std::nullopt;
    }
    return AccountName{localDomain(), *name};
}

void registerAccount(const QString &sid, const AccountName &account) {
    registered().insert(sid.trimmed().toUpper(), account);
}

void clearRegisteredAccounts() {
    registered().clear();
}

}  // namespace Accounts
