/*
 * Maps each server-list value name to a path under the fixed key and passes it to MiniReg. Writes
 * and deletes go to the current-user root, and only RGetStringLM reads the local-machine root.
 * readServerList and writeServerList keep the rule that an application's own list, when set,
 * replaces the common one.
 */
#include "regsplist.h"

#include "minireg.h"

namespace RegSPList {

namespace {

QString pathOf(const QString &name) {
    return QLatin1String(kKeyPath) + u'\\' + name;
}

QStringList split(const QString &text) {
    // An empty string gives no entries rather than one empty entry.
    return text.isEmpty() ? QStringList() : text.split(u';');
}

}  // namespace

bool RSetString(const QString &name, const QString &value, QString *error) {
    return MiniReg::RegSetString(RegistryRoot::CurrentUser, pathOf(name), value, error);
}

bool RGetString(const QString &name, QString &value) {
    return MiniReg::RegGetString(RegistryRoot::CurrentUser, pathOf(name), value);
}

bool RGetStringLM(const QString &name, QString &value) {
    return MiniReg::RegGetString(RegistryRoot::LocalMachine, pathOf(name), value);
}

bool RDelValue(const QString &name, QString *error) {
    return MiniReg::RegDelValue(RegistryRoot::CurrentUser, pathOf(name), error);
}

ServerList readServerList(int index) {
    ServerList list;
    // An index out of range gives an empty list that is marked as using the common list.
    if (index < 0 || index >= int(kApplications.size())) {
        return list;
    }
    QString text;
    RGetString(QString::fromUtf8(kApplications[size_t(index)].valueName), text);
    list.usesCommonList = text.isEmpty();
    if (list.usesCommonList) {
        const QString common = QLatin1String(kCommonValue);
        // RGetString clears text on failure, so an absent or empty user common list falls through
        // to the machine's.
        if (!RGetString(common, text) || text.isEmpty()) {
            RGetStringLM(common, text);
        }
    }
    list.entries = split(text);
    return list;
}

void writeServerList(int index, const QStringList &entries, bool useCommonList) {
    if (index < 0 || index >= int(kApplications.size())) {
        return;
    }
    const QString own = QString::fromUtf8(kApplications[size_t(index)].valueName);
    const QString joined = entries.join(u';');
    if (useCommonList) {
        // The own value is deleted so that a later readServerList finds it empty and falls back to
        // the common list written next.
        RDelValue(own);
        RSetString(QLatin1String(kCommonValue), joined);
    } else {
        RSetString(own, joined);
    }
}

}  // namespace RegSPList
