/*
 * Presents a ReferenceContext as the tree of reference objects the control walks. Root hands out
 * services, catalogue and database servers, and each of them shares the same context pointer.
 * Every accessor makes a new object on each call. User, Group, Field and Record objects hold
 * copies of the data they were made from, while Groups, LogonState and Catalogue read the context
 * on each call. A failed lookup throws ComError with HR::Fail, except DatabaseServers::current,
 * which answers an empty pointer.
 */
#include "hostreferencesystem.h"

#include "control/connect/referencesystem.h"
#include "host/sqlcredentialcode.h"
#include "platform/comobject.h"

namespace {

using Context = std::shared_ptr<const ReferenceContext>;

// Marked noreturn so that callers such as Fields::field can end with the throw and need no return
// after it.
[[noreturn]] void fail(const QString &text) {
    throw ComError(HR::Fail, text);
}

class User final : public ComObject<IReferenceUser> {
public:
    explicit User(ReferenceUser user) : m_user(std::move(user)) {}
    QString name() override { return m_user.name; }
    QString key() override { return m_user.key; }
    QString info() override { return m_user.info; }
    QString windowsSid() override { return m_user.windowsSid; }

private:
    ReferenceUser m_user;
};

class Group final : public ComObject<IUserGroup> {
public:
    explicit Group(ReferenceGroup group) : m_group(std::move(group)) {}
    QString name() override { return m_group.name; }
    QString key() override { return m_group.key; }
    bool serviceFlag() override { return m_group.service; }

private:
    ReferenceGroup m_group;
};

class Groups final : public ComObject<IUserGroups> {
public:
    explicit Groups(Context context) : m_context(std::move(context)) {}
    qint32 count() override { return qint32(m_context->data.groups.size()); }
    ComPtr<IUserGroup> item(qint32 index) override {
        // Indexes run from 0 to count() - 1. Anything outside that range throws instead of
        // reaching QList::at.
        if (index < 0 || index >= count()) {
            fail(QStringLiteral("there is no group number %1").arg(index));
        }
        return makeComObject<Group>(m_context->data.groups.at(index)).as<IUserGroup>();
    }

private:
    Context m_context;
};

class LogonState final : public ComObject<ILogonState> {
public:
    explicit LogonState(Context context) : m_context(std::move(context)) {}
    ComPtr<IUserGroups> groups() override {
        return makeComObject<Groups>(m_context).as<IUserGroups>();
    }
    ComPtr<IUserGroup> currentGroup() override {
        // Goes from the logged-on key to the user and then to that user's group key. It throws
        // when nobody is logged on and also when the group key names no group.
        const ReferenceGroup *group = m_context->data.group(loggedOnUser().groupKey);
        if (!group) {
            fail(QStringLiteral("the logged-on user has no group"));
        }
        return makeComObject<Group>(*group).as<IUserGroup>();
    }
    ComPtr<IReferenceUser> currentUser() override {
        return makeComObject<User>(loggedOnUser()).as<IReferenceUser>();
    }
    // The pointer converts to bool, so the answer is true exactly when the loggedOnUser key finds
    // a user.
    bool isLoggedOn() override { return m_context->data.user(m_context->data.loggedOnUser); }

private:
    const ReferenceUser &loggedOnUser() const {
        const ReferenceUser *user = m_context->data.user(m_context->data.loggedOnUser);
        if (!user) {
            fail(QStringLiteral("nobody is logged on"));
        }
        return *user;
    }
    Context m_context;
};

class Services final : public ComObject<IReferenceServices> {
public:
    explicit Services(Context context) : m_context(std::move(context)) {}
    ComPtr<ILogonState> logonState() override {
        return makeComObject<LogonState>(m_context).as<ILogonState>();
    }
    QString decode(const QString &codedText, const QString &key) override {
        // Reverses the stored form of the catalogue's SQL credentials. A text that does not decode
        // throws, and the coded text is quoted in the message.
        const auto plain = SqlCredentialCode::decode(codedText, key);
        if (!plain) {
            fail(QStringLiteral("\"%1\" is not a coded text").arg(codedText));
        }
        return *plain;
    }

private:
    Context m_context;
};

class Field final : public ComObject<ICatalogueField> {
public:
    explicit Field(QVariant value) : m_value(std::move(value)) {}
    QVariant value() override { return m_value; }

private:
    QVariant m_value;
};

class Fields final : public ComObject<ICatalogueFields> {
public:
    explicit Fields(QVariantMap fields) : m_fields(std::move(fields)) {}
    ComPtr<ICatalogueField> field(const QString &name) override {
        // Field names compare without regard to case, as column names do.
        for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
            if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
                return makeComObject<Field>(it.value()).as<ICatalogueField>();
            }
        }
        // Reached only when no key matched.
        fail(QStringLiteral("there is no field %1").arg(name));
    }

private:
    QVariantMap m_fields;
};

class Record final : public ComObject<ICatalogueRecord> {
public:
    explicit Record(QVariantMap fields) : m_fields(std::move(fields)) {}
    ComPtr<ICatalogueFields> fields() override {
        return makeComObject<Fields>(m_fields).as<ICatalogueFields>();
    }

private:
    QVariantMap m_fields;
};

class Catalogue final : public ComObject<ICatalogue> {
public:
    explicit Catalogue(Context context) : m_context(std::move(context)) {}
    ComPtr<ICatalogueRecord> record(const QString &table, const QString &key) override {
        // Looks up by catalogue and key, for example ("USER.LIST", "2") for user 2's SQL login.
        const CatalogueRecord *found = m_context->data.record(table, key);
        if (!found) {
            fail(QStringLiteral("the catalogue %1 has no record %2").arg(table, key));
        }
        return makeComObject<Record>(found->fields).as<ICatalogueRecord>();
    }

private:
    Context m_context;
};

class AdoConnection final : public ComObject<IAdoConnection> {
public:
    // Copies of a QSqlDatabase share one connection, so every AdoConnection made from the same
    // server uses the host's CAPP database connection.
    explicit AdoConnection(QSqlDatabase database) : m_database(std::move(database)) {}
    QSqlDatabase database() override { return m_database; }

private:
    QSqlDatabase m_database;
};

class DatabaseServer final : public ComObject<IDatabaseServer> {
public:
    explicit DatabaseServer(QSqlDatabase database) : m_database(std::move(database)) {}
    ComPtr<IUnknown> connection() override {
        return makeComObject<AdoConnection>(m_database).as<IUnknown>();
    }

private:
    QSqlDatabase m_database;
};

class DatabaseServers final : public ComObject<IDatabaseServers> {
public:
    explicit DatabaseServers(Context context) : m_context(std::move(context)) {}
    ComPtr<IDatabaseServer> current() override {
        // When the context holds no valid CAPP database, the answer is an empty pointer rather
        // than an exception.
        if (!m_context->cappDatabase.isValid()) {
            return {};
        }
        return makeComObject<DatabaseServer>(m_context->cappDatabase).as<IDatabaseServer>();
    }

private:
    Context m_context;
};

class Root final : public ComObject<IReferenceSystem> {
public:
    explicit Root(Context context) : m_context(std::move(context)) {}
    ComPtr<IReferenceServices> services() override {
        return makeComObject<Services>(m_context).as<IReferenceServices>();
    }
    ComPtr<ICatalogue> catalogue() override {
        return makeComObject<Catalogue>(m_context).as<ICatalogue>();
    }
    ComPtr<IDatabaseServers> servers() override {
        return makeComObject<DatabaseServers>(m_context).as<IDatabaseServers>();
    }

private:
    Context m_context;
};

}  // namespace

// Each call makes a new root over `context`. The context lives as long as any object handed out
// still refers to it.
ComPtr<IUnknown> createReferenceSystem(std::shared_ptr<const ReferenceContext> context) {
    return makeComObject<Root>(std::move(context)).as<IUnknown>();
}
