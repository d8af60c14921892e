// The parameters of a CAPP database connection: read from a libpq connection string,
// described for messages, written back as a connection string, and turned into the connect
// options of Qt's PostgreSQL driver.

#include "cappdatabaseparams.h"
#include "platform/outerror.h"
#include "platform/sqldatabase_p.h"

#include <QScopeGuard>
#include <QSet>

#include <libpq-fe.h>

#include <algorithm>
#include <cstring>

namespace {

// libpq's keywords whose values are secrets (their display character is "*"), from its own
// table of keywords.
const QSet<QString> &secretKeywordSet() {
    // Built once on first call from libpq's keyword table; a keyword counts as secret when its
    // display character contains "*".
    static const QSet<QString> secrets = [] {
        QSet<QString> keywords;
        char *message = nullptr;
        PQconninfoOption *all = PQconninfoParse("", &message);
        // The null check on all covers a parse that returned no table; the table ends at a null
        // keyword.
        for (const PQconninfoOption *option = all; option && option->keyword; ++option) {
            if (option->dispchar && std::strchr(option->dispchar, '*')) {
                keywords.insert(QString::fromUtf8(option->keyword));
            }
        }
        PQconninfoFree(all);
        PQfreemem(message);
        // "password" is added regardless, so it counts as secret even when the table could not be
        // read.
        keywords.insert(QStringLiteral("password"));
        return keywords;
    }();
    return secrets;
}

// Whether each entry of a port or a list of ports ("5432,,5433") is empty or a port number.
bool isPortList(const QString &text) {
    // "5432,,5433" splits into "5432", "" and "5433"; an empty entry stands as 1 so it passes the
    // range check, while "0" or "70000" fails.
    const QStringList ports = text.split(u',');
    return std::all_of(ports.begin(), ports.end(), [](const QString &port) {
        bool ok = port.isEmpty();
        const int number = ok ? 1 : port.toInt(&ok);
        return ok && number > 0 && number <= 65535;
    });
}

// A value as libpq reads it between single quotes.
QString quotedConnInfoValue(QString value) {
    // Backslashes are doubled before quotes are escaped, so the backslash added for a quote is not
    // doubled again: it's becomes 'it\'s'.
    value.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + value + u'\'';
}

}  // namespace

namespace SqlDatabase::Private {

std::optional<QString> postgresConnectOptions(const CappDatabaseParams &params, QString *error) {
    QList<std::pair<QString, QString>> options = params.options;
    bool portNumber = false;
    // A single port number is not added here; only a port text that is not a plain number, such as
    // "5432,5433", goes into the options.
    params.port.toInt(&portNumber);
    if (!params.port.isEmpty() && !portNumber) {
        options.append({QStringLiteral("port"), params.port});  // a list of ports
    }
    QStringList parts;
    for (const auto &[keyword, value] : options) {
        // Values are rejected rather than escaped, since quoting does not help with ";".
        if (value.contains(u';')) {
            setOutError(error, QStringLiteral("the value of \"%1\" contains \";\", which Qt's "
                                              "PostgreSQL driver cannot pass to libpq")
                                   .arg(keyword));
            return std::nullopt;
        }
        parts.append(keyword + u'=' + quotedConnInfoValue(value));
    }
    return parts.join(u' ');
}

}  // namespace SqlDatabase::Private

CappDatabaseParams CappDatabaseParams::sqlite(const QString &fileName) {
    CappDatabaseParams params;
    params.engine = Engine::SQLite;
    params.fileName = fileName;
    return params;
}

std::optional<CappDatabaseParams> CappDatabaseParams::fromConnInfo(const QString &connInfo,
                                                                   QString *error) {
    // toUtf8().constData() stops at the first zero, so the rest of the string would be silently
    // dropped.
    if (connInfo.contains(QChar(0))) {
        setOutError(error, QStringLiteral("the connection string contains a zero character"));
        return std::nullopt;
    }
    // libpq reads the string itself: every keyword it knows, its quoting and its URIs.
    char *message = nullptr;
    PQconninfoOption *parsed = PQconninfoParse(connInfo.toUtf8().constData(), &message);
    // The guard frees libpq's table and message on every return below, including the early returns
    // for a bad port or timeout.
    const auto free = qScopeGuard([&] {
        PQconninfoFree(parsed);
        PQfreemem(message);
    });
    if (!parsed) {
        // The message is trimmed because libpq's messages end with a newline.
        setOutError(error, message ? QString::fromUtf8(message).trimmed()
                                   : QStringLiteral("libpq cannot read the connection string"));
        return std::nullopt;
    }
    CappDatabaseParams params;
    params.engine = Engine::PostgreSQL;
    for (const PQconninfoOption *option = parsed; option->keyword; ++option) {
        // A null value means the keyword was not given in the string; libpq's defaults are not
        // filled in by this parse.
        if (!option->val) {
            continue;
        }
        const QString keyword = QString::fromUtf8(option->keyword);
        const QString value = QString::fromUtf8(option->val);
        if (keyword == u"host") {
            params.host = value;
        } else if (keyword == u"port") {
            if (!isPortList(value)) {
                setOutError(error, QStringLiteral("bad port \"%1\"").arg(value));
                return std::nullopt;
            }
            params.port = value;
        } else if (keyword == u"dbname") {
            params.database = value;
        } else if (keyword == u"user") {
            params.user = value;
        } else if (keyword == u"password") {
            params.password = value;
        } else {
            if (keyword == u"connect_timeout") {
                bool ok = false;
                // The value is trimmed and must be a whole number of at least one: "0", "-5" and
                // "abc" are refused, since toInt gives 0 with ok false for "abc".
                if (value.trimmed().toInt(&ok) < 1 || !ok) {
                    setOutError(error, QStringLiteral("bad connect_timeout \"%1\" (at least one "
                                                      "second)")
                                           .arg(value));
                    return std::nullopt;
                }
            }
            // Other keywords keep libpq's table order, which connInfo writes back unchanged.
            params.options.append({keyword, value});
        }
    }
    return params;
}

QString CappDatabaseParams::describe() const {
    if (engine == Engine::SQLite) {
        return QStringLiteral("SQLite %1").arg(fileName);
    }
    QStringList parts{QStringLiteral("PostgreSQL")};
    if (!database.isEmpty()) {
        parts.append(database);
    }
    if (!host.isEmpty() || !port.isEmpty()) {
        // A host "db" and port "5433" give "on db:5433"; a port alone gives "on :5433".
        parts.append(QStringLiteral("on ") + host + (port.isEmpty() ? QString() : u':' + port));
    }
    if (!user.isEmpty()) {
        parts.append(QStringLiteral("as ") + user);
    }
    if (const QString service = option(QStringLiteral("service")); !service.isEmpty()) {
        parts.append(QStringLiteral("(service %1)").arg(service));
    }
    // Only the engine name is present, so the text says that libpq's defaults apply.
    if (parts.size() == 1) {
        parts.append(QStringLiteral("(libpq's defaults)"));
    }
    return parts.join(u' ');
}

// "password" comes first when set; an option is listed once, and only when its value is not empty.
QStringList CappDatabaseParams::secretKeywords() const {
    QStringList keywords;
    if (!password.isEmpty()) {
        keywords.append(QStringLiteral("password"));
    }
    for (const auto &[keyword, value] : options) {
        if (!value.isEmpty() && secretKeywordSet().contains(keyword) &&
            !keywords.contains(keyword)) {
            keywords.append(keyword);
        }
    }
    return keywords;
}

QString CappDatabaseParams::connInfo() const {
    QStringList parts;
    // The main fields are written in fixed order and only when not empty, while every option is
    // written, an empty one as ''.
    const std::pair<const char *, const QString *> fields[] = {
        {"host", &host}, {"port", &port}, {"dbname", &database}, {"user", &user},
        {"password", &password}};
    for (const auto &[keyword, value] : fields) {
        if (!value->isEmpty()) {
            parts.append(QLatin1String(keyword) + u'=' + quotedConnInfoValue(*value));
        }
    }
    for (const auto &[keyword, value] : options) {
        parts.append(keyword + u'=' + quotedConnInfoValue(value));
    }
    return parts.join(u' ');
}

// The first option with that keyword wins; an empty result cannot tell a missing option from an
// empty value.
QString CappDatabaseParams::option(const QString &keyword) const {
    for (const auto &[name, value] : options) {
        if (name == keyword) {
            return value;
        }
    }
    return QString();
}
