/*
 * Reads the host's reference system and lends its database connection. Each public call builds a
 * fresh reference-system object and walks from it to the logon state, the catalogue, the group
 * list or the server list, with every step passed through comRequired. The results are copied into
 * plain Qt values. The readers catch std::exception, so a failing step keeps whatever was filled
 * before it. mayModifyParameters has no handler, so its failures reach the caller. LoadGroups and
 * GetUserGroupList share one group listing.
 */
#include "hostcontext.h"

#include "control/connect/cappmodel.h"
#include "control/connect/commonproc.h"
#include "control/connect/hostapplication.h"
#include "control/connect/referencesystem.h"
#include "platform/codepage.h"
#include "platform/comclassregistry.h"
#include "platform/semicolonlist.h"

#include <exception>

namespace {

// The key under which the host keeps the SQL logins of its users.
const QString kSqlLoginKey = QStringLiteral("3C71E0D94B2A57F08E");

// A new object on every call, never cached, so each operation sees the host's state at that
// moment.
ComPtr<IReferenceSystem> newReferenceSystem() {
    return ComClassRegistry::create<IReferenceSystem>(ReferenceSystemIds::classId());
}

ComPtr<ILogonState> logonStateOf(const ComPtr<IReferenceSystem> &root) {
    const auto services = comRequired(root->services(), "the reference system's services");
    return comRequired(services->logonState(), "the reference system's logon state");
}

QString fieldText(const ComPtr<ICatalogueFields> &fields, const QString &name) {
    return comRequired(fields->field(name), "the reference system's catalogue field")
        ->value()
        .toString();
}

// Both steps of reading a stored SQL login or password: the digit code, then the host's key.
QString decodeSqlCredential(const ComPtr<IReferenceSystem> &root, const QString &stored) {
    const auto services = comRequired(root->services(), "the reference system's services");
    return services->decode(CodeToString(stored), kSqlLoginKey);
}

// Key and name are copied out, so no COM group object has to outlive the listing.
struct Group {
    QString key;
    QString name;
};

// The groups that are not service groups, in the reference system's order.
QList<Group> listedGroups() {
    QList<Group> groups;
    try {
        const auto all = comRequired(logonStateOf(newReferenceSystem())->groups(),
                                     "the reference system's group list");
        // The count is read once and items are fetched by zero-based index up to it.
        const qint32 count = all->count();
        for (qint32 index = 0; index < count; ++index) {
            const auto group = comRequired(all->item(index), "the reference system's group");
            if (!group->serviceFlag()) {
                groups.append({group->key(), group->name()});
            }
        }
    } catch (const std::exception &) {
        // What was read so far stands.
    }
    return groups;
}

}  // namespace

void GetLogonData(TLogonData &data) {
    // Reset first, so nothing from an earlier call survives an early return or a failure part-way
    // through.
    data = TLogonData();
    try {
        const auto root = newReferenceSystem();
        const auto logon = logonStateOf(root);
        if (!logon->isLoggedOn()) {
            return;
        }
        const auto group =
            comRequired(logon->currentGroup(), "the reference system's current group");
        const auto user = comRequired(logon->currentUser(), "the reference system's current user");
        data.GroupFlag = group->serviceFlag();
        // UserKey must be set before the catalogue lookup below, which finds the user's record by
        // it.
        data.UserKey = user->key();
        data.UserName = user->name();
        data.GroupKey = group->key();
        data.GroupName = group->name();
        data.UserInfo = user->info();
        data.WindowsUserSid = user->windowsSid();

        const auto record =
            comRequired(comRequired(root->catalogue(), "the reference system's catalogue")
                            ->record(QStringLiteral("USER.LIST"), data.UserKey),
                        "the reference system's catalogue record");
        const auto fields =
            comRequired(record->fields(), "the reference system's catalogue fields");
        const QString login = fieldText(fields, QStringLiteral("LOGINSQL"));
        const QString password = fieldText(fields, QStringLiteral("PASSWORDSQL"));
        // Both fields are read before either is decoded, so a missing PASSWORDSQL field leaves
        // SqlLogin empty too.
        data.SqlLogin = decodeSqlCredential(root, login);
        data.SqlPassword = decodeSqlCredential(root, password);
    } catch (const std::exception &) {
        // The fields read so far stand.
    }
}

// Example: "065x67" gives the groups "065" (code 65, kept) and "x67" (not all digits, code 0,
// skipped). "07" as a short last group gives 7, and "000" or "999" fall outside 1 to 255 and are
// dropped.
QString CodeToString(const QString &text) {
    QByteArray bytes;
    for (qsizetype at = 0; at < text.size(); at += 3) {
        const QString group = text.mid(at, 3);
        bool isNumber = !group.isEmpty();
        for (const QChar c : group) {
            isNumber = isNumber && c >= u'0' && c <= u'9';
        }
        const int code = isNumber ? group.toInt() : 0;
        // Only the codes of the code page's characters make text; a zero would end it.
        if (code >= 1 && code <= 255) {
            bytes.append(char(code));
        }
    }
    return CodePage::fromWindows1251(bytes);
}

void LoadGroups(QStringList &list) {
    for (const Group &group : listedGroups()) {
        list.append(group.key + u'=' + group.name);
    }
}

void GetUserGroupList(QString &result) {
    const QList<Group> groups = listedGroups();
    QStringList names;
    for (const Group &group : groups) {
        // The search runs over the same list and always meets the group itself, so first is never
        // the end. Keys "7","8","7" named A, B, C give A, B, A.
        const auto first = std::find_if(groups.cbegin(), groups.cend(),
                                        [&](const Group &g) { return g.key == group.key; });
        names.append(first->name);
    }
    result = SemicolonList::write(names, SemicolonList::Quoting::Always);
}

QSqlDatabase GetServerConnection() {
    try {
        const auto servers =
            comRequired(newReferenceSystem()->servers(), "the reference system's server list");
        const auto server = servers->current();
        // With no current server, or below with a connection that is not an IAdoConnection, the
        // result is a default QSqlDatabase.
        if (!server) {
            return {};
        }
        const auto connection =
            comRequired(server->connection(), "the reference system's database connection");
        if (const auto ado = connection.as<IAdoConnection>()) {
            return ado->database();
        }
    } catch (const std::exception &) {
        // No connection.
    }
    return {};
}

bool mayModifyParameters(IApplication_ &host) {
    ComPtr<IRightsLink> link = comRequired(host.rightsChain(), "the host's rights chain");
    // Each position is applied to the link the previous step returned, in this order; a missing
    // link fails through comRequired like any other host call.
    for (const int position : {1, 21, 10}) {
        link = comRequired(link->next(position), "a link of the host's rights chain");
    }
    return link->flag(6) != 0;
}
