#include "sqldatabase.h"
#include "platform/outerror.h"

#include <QLocale>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QStringEncoder>

#include <sqlite3.h>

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

namespace {

// The library handle of an open SQLite connection; null for other engines.
sqlite3 *sqliteHandle(const QSqlDatabase &db) {
    if (!db.isOpen() || !db.driver()) {
        return nullptr;
    }
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        return nullptr;
    }
    return *static_cast<sqlite3 *const *>(handle.constData());
}

QString sqliteError(sqlite3 *handle) {
    return QString::fromUtf8(sqlite3_errmsg(handle));
}

QString nativeText(sqlite3_stmt *statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_NULL:
            return QString();
        case SQLITE_INTEGER:
            return QString::number(sqlite3_column_int64(statement, column));
        case SQLITE_FLOAT:
            return QString::number(sqlite3_column_double(statement, column), 'g',
                                   QLocale::FloatingPointShortest);
        default: {
            // Texts are stored as UTF-8: Qt's decoder is faster than SQLite's conversion.
            const auto *text =
                reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
            return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
        }
    }
}

// The library's statement for `sql`; null with its text on failure.
sqlite3_stmt *prepareNative(sqlite3 *handle, const QString &sql, QString *error) {
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare16_v2(handle, sql.utf16(), int(sql.size() * 2), &statement, nullptr) !=
        SQLITE_OK) {
        setOutError(error, sqliteError(handle));
        sqlite3_finalize(statement);
        return nullptr;
    }
    return statement;
}

// Prepares `sql`, hands the statement to `prepared` once and to `row` at every row. False
// with the library's text when preparing or stepping fails.
bool forEachNativeRow(sqlite3 *handle, const QString &sql, QString *error,
                      const std::function<void(sqlite3_stmt *)> &prepared,
                      const std::function<void(sqlite3_stmt *)> &row) {
    sqlite3_stmt *statement = prepareNative(handle, sql, error);
    if (!statement) {
        return false;
    }
    prepared(statement);
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        row(statement);
    }
    sqlite3_finalize(statement);
    if (result != SQLITE_DONE) {
        setOutError(error, sqliteError(handle));
        return false;
    }
    return true;
}

}  // namespace

StatementCache::~StatementCache() {
    clear();
}

void StatementCache::clear() {
    for (void *statement : std::as_const(m_native)) {
        sqlite3_finalize(static_cast<sqlite3_stmt *>(statement));
    }
    m_native.clear();
    m_nativeDb = nullptr;
    m_lastSql.clear();
    m_lastNative = nullptr;
    m_queries.clear();
}

void *StatementCache::nativeStatement(void *handle, const QString &sql, QString *error) {
    if (m_lastNative && sql.constData() == m_lastSql.constData() && sql.size() == m_lastSql.size()) {
        return m_lastNative;  // the same text: m_lastSql keeps it alive and unchanged
    }
    auto found = m_native.find(sql);
    if (found == m_native.end()) {
        sqlite3_stmt *statement = prepareNative(static_cast<sqlite3 *>(handle), sql, error);
        if (!statement) {
            return nullptr;
        }
        found = m_native.insert(sql, statement);
    }
    m_lastSql = sql;
    m_lastNative = *found;
    return m_lastNative;
}

// Binds as QtSql does: integers and Booleans as integers, an invalid QVariant as NULL, texts
// as UTF-8 (the encoding of the database; a null text as ''), kept in m_utf8 until the next
// row so that SQLite need not copy them.
bool StatementCache::bindNative(void *handle, const QVariantList &values) {
    auto *statement = static_cast<sqlite3_stmt *>(handle);
    if (m_utf8.size() < size_t(values.size())) {
        m_utf8.resize(size_t(values.size()));
    }
    int bound = SQLITE_OK;
    for (int i = 0; i < values.size() && bound == SQLITE_OK; ++i) {
        const QVariant &value = values[i];
        const int position = i + 1;
        switch (value.typeId()) {
            case QMetaType::UnknownType:
                bound = sqlite3_bind_null(statement, position);
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Bool:
                bound = sqlite3_bind_int64(statement, position, value.toLongLong());
                break;
            case QMetaType::Double:
                bound = sqlite3_bind_double(statement, position, value.toDouble());
                break;
            case QMetaType::QByteArray:
                m_utf8[size_t(i)] = value.toByteArray();
                bound = sqlite3_bind_blob(statement, position, m_utf8[size_t(i)].constData(),
                                          int(m_utf8[size_t(i)].size()), SQLITE_STATIC);
                break;
            default: {
                QByteArray &utf8 = m_utf8[size_t(i)];
                if (value.typeId() == QMetaType::QString) {
                    const QString &text = *static_cast<const QString *>(value.constData());
                    QStringEncoder encoder(QStringEncoder::Utf8);
                    utf8.resize(encoder.requiredSpace(text.size()));
                    utf8.truncate(encoder.appendToBuffer(utf8.data(), text) - utf8.data());
                } else {
                    utf8 = value.toString().toUtf8();
                }
                bound = sqlite3_bind_text(statement, position, utf8.constData(),
                                          int(utf8.size()), SQLITE_STATIC);
                break;
            }
        }
    }
    return bound == SQLITE_OK;
}

bool StatementCache::exec(const QSqlDatabase &db, const QString &sql, const QVariantList &values,
                          QString *error) {
    if (values.isEmpty()) {
        return SqlDatabase::exec(db, sql, values, error);
    }
    if (sqlite3 *handle = sqliteHandle(db)) {
        if (handle != m_nativeDb) {
            clear();
            m_nativeDb = handle;
        }
        auto *statement = static_cast<sqlite3_stmt *>(nativeStatement(handle, sql, error));
        if (!statement) {
            return false;
        }
        bool done = bindNative(statement, values);
        if (done) {
            const int result = sqlite3_step(statement);
            done = result == SQLITE_DONE || result == SQLITE_ROW;
        }
        if (!done) {
            setOutError(error, sqliteError(handle));
        }
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return done;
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

bool forEachRow(const QSqlDatabase &db, const QString &sql,
                const std::function<void(QStringList &cells)> &row, QStringList *columns,
                QString *error) {
    QStringList cells;
    if (sqlite3 *handle = sqliteHandle(db)) {
        int count = 0;
        return forEachNativeRow(
            handle, sql, error,
            [&](sqlite3_stmt *statement) {
                count = sqlite3_column_count(statement);
                for (int c = 0; columns && c < count; ++c) {
                    columns->append(
                        QString(static_cast<const QChar *>(sqlite3_column_name16(statement, c))));
                }
            },
            [&](sqlite3_stmt *statement) {
                cells.resize(count);
                for (int c = 0; c < count; ++c) {
                    cells[c] = nativeText(statement, c);
                }
                row(cells);
            });
    }
    auto query = select(db, sql, {}, error);
    if (!query) {
        return false;
    }
    const QSqlRecord record = query->record();
    if (columns) {
        for (int c = 0; c < record.count(); ++c) {
            columns->append(record.fieldName(c));
        }
    }
    while (query->next()) {
        cells.resize(record.count());
        for (int c = 0; c < record.count(); ++c) {
            const QVariant value = query->value(c);
            cells[c] = value.isNull() ? QString() : value.toString();
        }
        row(cells);
    }
    if (query->lastError().isValid()) {
        setOutError(error, errorText(query->lastError()));
        return false;
    }
    return true;
}

bool forEachRowUtf8(const QSqlDatabase &db, const QString &sql,
                    const std::function<void(const QByteArrayView *cells)> &row,
                    QString *error, QStringList *columns) {
    std::vector<QByteArrayView> views;
    if (sqlite3 *handle = sqliteHandle(db)) {
        return forEachNativeRow(
            handle, sql, error,
            [&](sqlite3_stmt *statement) {
                views.resize(size_t(sqlite3_column_count(statement)));
                if (columns) {
                    columns->clear();
                    for (int c = 0; c < int(views.size()); ++c) {
                        columns->append(QString::fromUtf8(sqlite3_column_name(statement, c)));
                    }
                }
            },
            [&](sqlite3_stmt *statement) {
                for (size_t c = 0; c < views.size(); ++c) {
                    const auto *text =
                        reinterpret_cast<const char *>(sqlite3_column_text(statement, int(c)));
                    views[c] = text ? QByteArrayView(text, sqlite3_column_bytes(statement, int(c)))
                                    : QByteArrayView();
                }
                row(views.data());
            });
    }
    std::vector<QByteArray> utf8;
    return forEachRow(
        db, sql,
        [&](QStringList &cells) {
            utf8.resize(size_t(cells.size()));
            views.resize(size_t(cells.size()));
            for (size_t c = 0; c < utf8.size(); ++c) {
                utf8[c] = cells[qsizetype(c)].toUtf8();
                views[c] = cells[qsizetype(c)].isNull() ? QByteArrayView() : QByteArrayView(utf8[c]);
            }
            row(views.data());
        },
        columns, error);
}

std::optional<TextRows> readTexts(const QSqlDatabase &db, const QString &sql, QString *error) {
    TextRows table;
    if (!forEachRow(
            db, sql, [&](QStringList &cells) { table.rows.append(std::move(cells)); },
            &table.columns, error)) {
        return std::nullopt;
    }
    return table;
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
