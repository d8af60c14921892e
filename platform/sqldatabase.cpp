#include "sqldatabase.h"
#include "platform/outerror.h"

#include <QSqlDriver>
#include <QSqlError>

namespace {

bool isPostgres(const QSqlDatabase &db) {
    return db.driverName() == QLatin1String("QPSQL");
}

// Reads one libpq-style value at `i`: a bare word, or a single-quoted text with \' and \\.
std::optional<QString> readConnInfoValue(const QString &text, qsizetype &i) {
    QString value;
    if (i < text.size() && text.at(i) == u'\'') {
        ++i;
        while (i < text.size() && text.at(i) != u'\'') {
            if (text.at(i) == u'\\' && i + 1 < text.size()) {
                ++i;
            }
            value.append(text.at(i++));
        }
        if (i >= text.size()) {
            return std::nullopt;  // unclosed quote
        }
        ++i;
        return value;
    }
    while (i < text.size() && !text.at(i).isSpace()) {
        value.append(text.at(i++));
    }
    return value;
}

}  // namespace

CappDatabaseParams CappDatabaseParams::sqlite(const QString &fileName) {
    CappDatabaseParams params;
    params.engine = Engine::SQLite;
    params.fileName = fileName;
    return params;
}

std::optional<CappDatabaseParams> CappDatabaseParams::fromConnInfo(const QString &connInfo,
                                                                   QString *error) {
    CappDatabaseParams params;
    params.engine = Engine::PostgreSQL;
    qsizetype i = 0;
    const QString &t = connInfo;
    while (true) {
        while (i < t.size() && t.at(i).isSpace()) {
            ++i;
        }
        if (i >= t.size()) {
            break;
        }
        const qsizetype eq = t.indexOf(u'=', i);
        if (eq < 0) {
            setOutError(error, QStringLiteral("\"%1\" has no value").arg(t.mid(i)));
            return std::nullopt;
        }
        const QString key = t.mid(i, eq - i).trimmed();
        i = eq + 1;
        while (i < t.size() && t.at(i).isSpace()) {
            ++i;
        }
        const auto value = readConnInfoValue(t, i);
        if (!value) {
            setOutError(error, QStringLiteral("unclosed quote in the value of \"%1\"").arg(key));
            return std::nullopt;
        }
        if (key == u"host" || key == u"hostaddr") {
            params.host = *value;
        } else if (key == u"port") {
            bool ok = false;
            params.port = value->toInt(&ok);
            if (!ok || params.port <= 0 || params.port > 65535) {
                setOutError(error, QStringLiteral("bad port \"%1\"").arg(*value));
                return std::nullopt;
            }
        } else if (key == u"dbname") {
            params.database = *value;
        } else if (key == u"user") {
            params.user = *value;
        } else if (key == u"password") {
            params.password = *value;
        } else if (key == u"connect_timeout") {
            bool ok = false;
            params.connectTimeoutSeconds = value->toInt(&ok);
            if (!ok || params.connectTimeoutSeconds < 1) {
                setOutError(error, QStringLiteral("bad connect_timeout \"%1\"").arg(*value));
                return std::nullopt;
            }
        } else {
            setOutError(error, QStringLiteral("unknown keyword \"%1\"").arg(key));
            return std::nullopt;
        }
    }
    if (params.database.isEmpty()) {
        setOutError(error, QStringLiteral("no dbname given"));
        return std::nullopt;
    }
    return params;
}

QString CappDatabaseParams::describe() const {
    if (engine == Engine::SQLite) {
        return QStringLiteral("SQLite %1").arg(fileName);
    }
    return QStringLiteral("PostgreSQL %1@%2:%3/%4")
        .arg(user, host.isEmpty() ? QStringLiteral("localhost") : host, QString::number(port),
             database);
}

namespace SqlDatabase {

QSqlDatabase open(const CappDatabaseParams &params, const QString &connectionName, QString *error) {
    const bool sqlite = params.engine == CappDatabaseParams::Engine::SQLite;
    QSqlDatabase db = QSqlDatabase::addDatabase(
        sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), connectionName);
    if (!db.isValid()) {
        setOutError(error,
                    QStringLiteral("the Qt SQL driver for %1 is not installed")
                        .arg(sqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL")));
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        return {};
    }
    if (sqlite) {
        db.setDatabaseName(params.fileName);
        // Another administrator's process may hold the write lock for a moment.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    } else {
        db.setHostName(params.host);
        db.setPort(params.port);
        db.setDatabaseName(params.database);
        db.setUserName(params.user);
        db.setPassword(params.password);
        db.setConnectOptions(
            QStringLiteral("connect_timeout=%1").arg(params.connectTimeoutSeconds));
    }
    if (!db.open()) {
        setOutError(error,
                    QStringLiteral("%1: %2").arg(params.describe(), errorText(db.lastError())));
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        return {};
    }
    return db;
}

void close(const QString &connectionName) {
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isOpen()) {
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connectionName);
}

QStringList tableNames(const QSqlDatabase &db) {
    if (!isPostgres(db)) {
        return db.tables(QSql::Tables);
    }
    // The driver lists every schema's tables; only those the statements reach count.
    QStringList names;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (query.exec(QStringLiteral(
            "select table_name from information_schema.tables "
            "where table_type = 'BASE TABLE' and table_schema = any (current_schemas(false))"))) {
        while (query.next()) {
            names.append(query.value(0).toString());
        }
    }
    return names;
}

bool tableExists(const QSqlDatabase &db, const QString &table) {
    const QStringList names = tableNames(db);
    return std::any_of(names.begin(), names.end(), [&](const QString &name) {
        return name.compare(table, Qt::CaseInsensitive) == 0;
    });
}

bool execTolerated(const QSqlDatabase &db, StatementCache &statements, const QString &sql,
                   const QVariantList &values, QString *error) {
    if (!isPostgres(db)) {
        return statements.exec(db, sql, values, error);
    }
    exec(db, QStringLiteral("savepoint orvant_statement"));
    const bool done = statements.exec(db, sql, values, error);
    exec(db, done ? QStringLiteral("release savepoint orvant_statement")
                  : QStringLiteral("rollback to savepoint orvant_statement"));
    return done;
}

bool beginExclusiveTransaction(const QSqlDatabase &db, const QString &table, QString *error) {
    QSqlDatabase handle = db;
    QSqlQuery query(handle);
    if (!isPostgres(db)) {
        // The busy timeout of the connection bounds the wait.
        if (!query.exec(QStringLiteral("begin immediate"))) {
            setOutError(error, errorText(query.lastError()));
            return false;
        }
        return true;
    }
    if (!handle.transaction()) {
        setOutError(error, errorText(handle.lastError()));
        return false;
    }
    for (const QString &statement :
         {QStringLiteral("set local lock_timeout = '15s'"),
          QStringLiteral("lock table %1 in exclusive mode").arg(table)}) {
        if (!query.exec(statement)) {
            setOutError(error, errorText(query.lastError()));
            handle.rollback();
            return false;
        }
    }
    return true;
}

void bindValues(QSqlQuery &query, const QVariantList &values) {
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &value = values[i];
        // A null QString would be stored as NULL; an empty text is stored as '' so that
        // readers of the tables see what they always saw. A real NULL is an invalid QVariant.
        const bool nullText = value.typeId() == QMetaType::QString && value.toString().isNull();
        query.bindValue(i, nullText ? QVariant(QStringLiteral("")) : value);
    }
}

bool StatementCache::exec(const QSqlDatabase &db, const QString &sql, const QVariantList &values,
                          QString *error) {
    if (values.isEmpty()) {
        return SqlDatabase::exec(db, sql, values, error);
    }
    auto query = m_queries.find(sql);
    if (query == m_queries.end()) {
        QSqlQuery prepared(db);
        if (!prepared.prepare(sql)) {
            setOutError(error, errorText(prepared.lastError()));
            return false;
        }
        query = m_queries.insert(sql, prepared);
    }
    bindValues(*query, values);
    if (!query->exec()) {
        setOutError(error, errorText(query->lastError()));
        return false;
    }
    query->finish();
    return true;
}

std::optional<QSqlQuery> select(const QSqlDatabase &db, const QString &sql,
                                const QVariantList &values, QString *error) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // A statement without values runs as it is: PostgreSQL cannot prepare DDL statements.
    if (values.isEmpty()) {
        if (!query.exec(sql)) {
            setOutError(error, errorText(query.lastError()));
            return std::nullopt;
        }
        return query;
    }
    if (!query.prepare(sql)) {
        setOutError(error, errorText(query.lastError()));
        return std::nullopt;
    }
    bindValues(query, values);
    if (!query.exec()) {
        setOutError(error, errorText(query.lastError()));
        return std::nullopt;
    }
    return query;
}

bool exec(const QSqlDatabase &db, const QString &sql, const QVariantList &values, QString *error) {
    return select(db, sql, values, error).has_value();
}

QString errorText(const QSqlError &error) {
    const QString database = error.databaseText().trimmed();
    const QString driver = error.driverText().trimmed();
    if (database.isEmpty()) {
        return driver;
    }
    if (driver.isEmpty() || database.contains(driver)) {
        return database;
    }
    return driver + QStringLiteral(": ") + database;
}

}  // namespace SqlDatabase
