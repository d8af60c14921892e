#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <optional>

// The host's reference data: users, their groups, catalogue tables (among them "USER.LIST"
// with the users' SQL logins) and which user is logged on. Kept in the data directory as
// reference.json (format in the README).

struct ReferenceGroup {
    QString key;
    QString name;
    bool service = false;  // a service group: left out of the group lists
};

struct ReferenceUser {
    QString key;
    QString name;
    QString info;
    QString groupKey;
    QString windowsSid;  // the Windows account bound to the user
    QString account;     // "DOMAIN\name" of that SID when the system cannot tell it
    bool mayModifyParameters = false;
};

struct CatalogueRecord {
    QString key;
    QVariantMap fields;
};

struct ReferenceData {
    static constexpr auto kFileName = "reference.json";

    QList<ReferenceGroup> groups;  // keys may repeat; a user's group is the first with its key
    QList<ReferenceUser> users;
    QMap<QString, QList<CatalogueRecord>> catalogues;  // by table name
    QString loggedOnUser;                              // a user key; empty: nobody

    // nullopt with a reason for a file that is missing, not JSON, or inconsistent (a user of
    // an unknown group, an unknown logged-on user, a value of the wrong type).
    static std::optional<ReferenceData> load(const QString &fileName, QString *error = nullptr);
    static std::optional<ReferenceData> parse(const QByteArray &json, QString *error = nullptr);
    QByteArray toJson() const;
    bool save(const QString &fileName, QString *error = nullptr) const;

    const ReferenceUser *user(const QString &key) const;
    // A user by key, else by name.
    const ReferenceUser *findUser(const QString &keyOrName) const;
    const ReferenceGroup *group(const QString &key) const;
    const CatalogueRecord *record(const QString &table, const QString &key) const;
};
