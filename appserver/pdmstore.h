#pragma once

#include "platform/datapacket.h"

#include <QByteArray>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <optional>

// The PDM databases of the application server: one SQLite file "<name>.pdm" per database in
// the server's data directory. Each holds object types (with attributes in order, usable
// links with the type at the other end, icon, parent type, abstract and document flags),
// link types, attributes and the access list.
namespace PdmStore {

inline constexpr auto kSuffix = ".pdm";

// The database names of a data directory, sorted.
QStringList databaseNames(const QString &dataDir);
QString fileName(const QString &dataDir, const QString &name);

// Imports a JSON description (format in the README) into "<name>.pdm", replacing a database
// of that name. Icon files are read relative to `baseDir` and only from it and below it (links
// resolved); an icon path that leads elsewhere fails the import. Answers the database name.
std::optional<QString> importDescription(const QString &dataDir, const QByteArray &json,
                                         const QString &baseDir, QString *error = nullptr);

// Builds a large synthetic database for benchmarks: `types` object types with
// `attributesPerType` attributes and `linksPerType` usable links each, every type an icon.
bool generate(const QString &dataDir, const QString &name, int types, int attributesPerType,
              int linksPerType, QString *error = nullptr);

// One open PDM database, read-only, as the server methods query it.
class Database {
public:
    // Opens the file under a connection name of its own; isOpen() tells the outcome.
    Database(const QString &file, const QString &connectionName);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    bool isOpen() const { return m_db.isOpen(); }

    // Whether the SQL login with that password, or (both empty) the account, may open it.
    // An access entry with account "*" admits every account.
    bool admitsLogin(const QString &login, const QString &password) const;
    bool admitsAccount(const QString &account) const;

    DataPacket typeList() const;  // _ID _TYPENAME _DOCUMENT _DEFAULTSTATE _ICON
    std::optional<DataPacket> typeAttributes(const QString &type) const;  // _NAME
    std::optional<DataPacket> typeLinks(const QString &type) const;  // _NAME _LINKTYPE _INVERSENAME
    // The details of every type of typeList() at once (mode 1: attributes, 4: links): the
    // type's _ID, then the columns of typeAttributes() or typeLinks() for its name; the rows
    // of one type together, types in the order of typeList(). Another mode gives no rows.
    DataPacket allTypeDetails(int mode) const;
    DataPacket linkList() const;       // _ID _TYPE _NAME _INVERSENAME _ICON
    DataPacket attributeList() const;  // _ID _ATTRTYPE _NAME
    DataPacket typeHierarchy()
        const;  // _ID_TYPE _ID_PARENT_TYPE _TYPENAME _IS_ABSTRACT _DOCUMENT _ICON

private:
    std::optional<qint64> typeId(const QString &type) const;
    // Runs a statement prepared on its first use: a metadata load asks thousands of times.
    QSqlQuery *prepared(const QString &sql, const QVariantList &values) const;
    DataPacket query(const QString &sql, const QList<DataPacket::Column> &columns,
                     const QVariantList &values = {}) const;

    QString m_connectionName;
    QSqlDatabase m_db;
    mutable QHash<QString, QSqlQuery> m_prepared;
};

}  // namespace PdmStore
