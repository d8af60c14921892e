// Opening and closing connections, the list of tables, statements with bound values and
// transactions, all through QtSql. The engines' own libraries serve in sqliteaccess.cpp
// (SQLite), postgrescopy.cpp (PostgreSQL's COPY), sqlrows.cpp (reading rows) and
// bulkinserts.cpp (gathered inserts); the parameters are in cappdatabaseparams.cpp.

#include "sqldatabase.h"
#include "platform/outerror.h"
#include "platform/sqldatabase_p.h"

#include <QSqlError>

#include <algorithm>

namespace {

// libpq waits for a connection without end unless told otherwise; every wait here has a
// limit. The default goes where libpq looks last, its environment, so that a connect_timeout
// of the connection string or of its service still wins. Set once, before the first
// connection, so that no thread's libpq reads the environment while it changes.
void setDefaultConnectTimeout() {
    static const bool set = [] {
        return !qEnvironmentVariableIsSet("PGCONNECT_TIMEOUT") &&
               qputenv("PGCONNECT_TIMEOUT", "10");
    }();
    Q_UNUSED(set);
}

}  // namespace

namespace SqlDatabase {

namespace Private {

bool isPostgres(const QSqlDatabase &db) {
    return db.driverName() == QLatin1String("QPSQL");
}

}  // namespace Private

using namespace Private;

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
        const auto options = postgresConnectOptions(params, error);
        if (!options) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName);
            return {};
        }
        bool portNumber = false;
        const int port = params.port.toInt(&portNumber);
        // Empty fields are left out by the driver, and libpq fills them in.
        db.setHostName(params.host);
        db.setPort(portNumber ? port : -1);
        db.setDatabaseName(params.database);
        db.setUserName(params.user);
        db.setPassword(params.password);
        db.setConnectOptions(*options);
        setDefaultConnectTimeout();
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
         {QStringLiteral("set local lock_timeout = '60s'"),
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
