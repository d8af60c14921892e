/*
 * Reads and writes the host's reference data as one versioned JSON document and answers lookups on
 * it. parse checks the root's format tag and version through JsonFile, then reads groups, users,
 * catalogue tables and the logged-on user through one JsonFile::Reader. It decides the outcome
 * only once, at the end, from the reader's problem text. Groups are read before users and users
 * before the logged-on user, because each check looks up what was already read. toJson writes the
 * same keys back. The lookups scan the lists in order and return a pointer to the first match.
 */
#include "referencedata.h"

#include "host/jsonfile.h"
#include "platform/outerror.h"

#include <QJsonDocument>

#include <algorithm>

namespace {

// Both parse and toJson use this tag and version, so a document written by toJson passes
// parseRoot's check.
constexpr auto kFormat = "orvant-reference-data";
constexpr int kVersion = 1;

// The return type follows &list.first(), so a const list gives a pointer to a const element;
// nullptr means no element matched.
template <typename List, typename Match>
auto firstWhere(const List &list, Match match) -> decltype(&list.first()) {
    const auto found = std::find_if(list.cbegin(), list.cend(), match);
    return found == list.cend() ? nullptr : &*found;
}

}  // namespace

std::optional<ReferenceData> ReferenceData::load(const QString &fileName, QString *error) {
    return JsonFile::load<ReferenceData>(fileName, "the reference data", error);
}

std::optional<ReferenceData> ReferenceData::parse(const QByteArray &json, QString *error) {
    const auto root = JsonFile::parseRoot(json, kFormat, kVersion, error);
    if (!root) {
        return std::nullopt;
    }
    // A single reader gathers the problems of every field; reading goes on after a problem and is
    // judged at the end.
    JsonFile::Reader reader;
    ReferenceData data;
    const QJsonArray groups = reader.array(root->value(u"groups"), QStringLiteral("\"groups\""));
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QString where = QStringLiteral("groups[%1]").arg(i);
        // Paths in messages grow from this prefix, e.g. "groups[2].key".
        const QJsonObject group = reader.object(groups.at(i), where);
        // Braced in ReferenceGroup's member order (key, name, service); the key alone is passed
        // true as required.
        data.groups.append(
            {reader.text(group.value(u"key"), where + QStringLiteral(".key"), true),
             reader.text(group.value(u"name"), where + QStringLiteral(".name")),
             reader.flag(group.value(u"service"), where + QStringLiteral(".service"))});
    }
    const QJsonArray users = reader.array(root->value(u"users"), QStringLiteral("\"users\""));
    for (qsizetype i = 0; i < users.size(); ++i) {
        const QString where = QStringLiteral("users[%1]").arg(i);
        const QJsonObject user = reader.object(users.at(i), where);
        // Builds the field's path from its name, e.g. "users[0].sid"; a field is optional unless
        // required is passed true.
        const auto text = [&](const char16_t *name, bool required = false) {
            return reader.text(user.value(QStringView(name)),
                               where + u'.' + QString::fromUtf16(name), required);
        };
        // The order must match ReferenceUser's members (key, name, info, groupKey, windowsSid,
        // account, mayModifyParameters); reordering either side swaps values silently.
        ReferenceUser read{text(u"key", true),
                           text(u"name"),
                           text(u"info"),
                           text(u"group", true),
                           text(u"sid"),
                           text(u"account"),
                           reader.flag(user.value(u"modifyParameters"),
                                       where + QStringLiteral(".modifyParameters"))};
        // group() only sees the groups parsed above; an empty group key is left to the reader's
        // required check and not reported twice.
        if (!read.groupKey.isEmpty() && !data.group(read.groupKey)) {
            reader.fail(
                QStringLiteral("%1 belongs to the unknown group \"%2\"").arg(where, read.groupKey));
        }
        data.users.append(read);
    }
    // Each member name under "catalogues" becomes a table name, and its value must be an array of
    // records.
    const QJsonObject tables =
        reader.object(root->value(u"catalogues"), QStringLiteral("\"catalogues\""), false);
    for (auto table = tables.begin(); table != tables.end(); ++table) {
        const QJsonArray records = reader.array(table.value(), table.key());
        for (qsizetype i = 0; i < records.size(); ++i) {
            // The table name starts the path, e.g. "USER.LIST[0].fields".
            const QString where = QStringLiteral("%1[%2]").arg(table.key()).arg(i);
            const QJsonObject record = reader.object(records.at(i), where);
            // operator[] creates the table on its first record, so a table with an empty array
            // gets no entry and toJson does not write it back.
            data.catalogues[table.key()].append(
                {reader.text(record.value(u"key"), where + QStringLiteral(".key"), true),
                 reader.object(record.value(u"fields"), where + QStringLiteral(".fields"))
                     .toVariantMap()});
        }
    }
    data.loggedOnUser =
        reader.text(root->value(u"loggedOnUser"), QStringLiteral("\"loggedOnUser\""));
    // Checked only after every user has been read; an empty key means nobody is logged on.
    if (!data.loggedOnUser.isEmpty() && !data.user(data.loggedOnUser)) {
        reader.fail(QStringLiteral("the logged-on user \"%1\" is not among the users")
                        .arg(data.loggedOnUser));
    }
    // Any problem recorded above discards the whole data, not just the faulty entry.
    if (!reader.problem().isEmpty()) {
        setOutError(error, reader.problem());
        return std::nullopt;
    }
    return data;
}

// Groups, users and records are written in list order; the members inside each JSON object come
// out in Qt's sorted key order.
QByteArray ReferenceData::toJson() const {
    QJsonArray groupArray;
    for (const ReferenceGroup &group : groups) {
        groupArray.append(QJsonObject{{QStringLiteral("key"), group.key},
                                      {QStringLiteral("name"), group.name},
                                      {QStringLiteral("service"), group.service}});
    }
    QJsonArray userArray;
    for (const ReferenceUser &user : users) {
        QJsonObject object{{QStringLiteral("key"), user.key},
                           {QStringLiteral("name"), user.name},
                           {QStringLiteral("info"), user.info},
                           {QStringLiteral("group"), user.groupKey},
                           {QStringLiteral("sid"), user.windowsSid},
                           {QStringLiteral("modifyParameters"), user.mayModifyParameters}};
        // Left out when empty; parse reads "account" as optional, so the user comes back with an
        // empty account.
        if (!user.account.isEmpty()) {
            object.insert(u"account", user.account);
        }
        userArray.append(object);
    }
    QJsonObject tables;
    for (auto table = catalogues.begin(); table != catalogues.end(); ++table) {
        QJsonArray records;
        for (const CatalogueRecord &record : table.value()) {
            records.append(QJsonObject{
                {QStringLiteral("key"), record.key},
                {QStringLiteral("fields"), QJsonObject::fromVariantMap(record.fields)}});
        }
        tables.insert(table.key(), records);
    }
    // The format tag and version come first, so the result is what parse expects.
    QJsonObject root = JsonFile::newRoot(kFormat, kVersion);
    root.insert(u"loggedOnUser", loggedOnUser);
    root.insert(u"groups", groupArray);
    root.insert(u"users", userArray);
    root.insert(u"catalogues", tables);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool ReferenceData::save(const QString &fileName, QString *error) const {
    return JsonFile::write(fileName, toJson(), error);
}

const ReferenceUser *ReferenceData::user(const QString &key) const {
    return firstWhere(users, [&](const ReferenceUser &candidate) { return candidate.key == key; });
}

// A key match wins over a name match: if user "A" exists and another user is named "A", the first
// is returned; names are compared only after no key matched.
const ReferenceUser *ReferenceData::findUser(const QString &keyOrName) const {
    if (const ReferenceUser *byKey = user(keyOrName)) {
        return byKey;
    }
    return firstWhere(users,
                      [&](const ReferenceUser &candidate) { return candidate.name == keyOrName; });
}

const ReferenceGroup *ReferenceData::group(const QString &key) const {
    return firstWhere(groups,
                      [&](const ReferenceGroup &candidate) { return candidate.key == key; });
}

// An unknown table gives nullptr without a scan; a known table is scanned for the first record
// with the key.
const CatalogueRecord *ReferenceData::record(const QString &table, const QString &key) const {
    const auto records = catalogues.constFind(table);
    if (records == catalogues.cend()) {
        return nullptr;
    }
    return firstWhere(*records,
                      [&](const CatalogueRecord &candidate) { return candidate.key == key; });
}
