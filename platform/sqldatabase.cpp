#include "sqldatabase.h"
#include "platform/outerror.h"

#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QStringEncoder>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

bool isPostgres(const QSqlDatabase &db) {
    return db.driverName() == QLatin1String("QPSQL");
}

// libpq's keywords whose values are secrets (their display character is "*"), from its own
// table of keywords.
const QSet<QString> &secretKeywordSet() {
    static const QSet<QString> secrets = [] {
        QSet<QString> keywords;
        char *message = nullptr;
        PQconninfoOption *all = PQconninfoParse("", &message);
        for (const PQconninfoOption *option = all; option && option->keyword; ++option) {
            if (option->dispchar && std::strchr(option->dispchar, '*')) {
                keywords.insert(QString::fromUtf8(option->keyword));
            }
        }
        PQconninfoFree(all);
        PQfreemem(message);
        keywords.insert(QStringLiteral("password"));
        return keywords;
    }();
    return secrets;
}

// Whether each entry of a port or a list of ports ("5432,,5433") is empty or a port number.
bool isPortList(const QString &text) {
    const QStringList ports = text.split(u',');
    return std::all_of(ports.begin(), ports.end(), [](const QString &port) {
        bool ok = port.isEmpty();
        const int number = ok ? 1 : port.toInt(&ok);
        return ok && number > 0 && number <= 65535;
    });
}

// A value as libpq reads it between single quotes.
QString quotedConnInfoValue(QString value) {
    value.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + value + u'\'';
}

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

// The connect options for Qt's PostgreSQL driver: every keyword that has no field of
// QSqlDatabase, quoted. The driver turns every ";" of its options into a blank, so a value
// with one cannot be passed.
std::optional<QString> postgresConnectOptions(const CappDatabaseParams &params, QString *error) {
    QList<std::pair<QString, QString>> options = params.options;
    bool portNumber = false;
    params.port.toInt(&portNumber);
    if (!params.port.isEmpty() && !portNumber) {
        options.append({QStringLiteral("port"), params.port});  // a list of ports
    }
    QStringList parts;
    for (const auto &[keyword, value] : options) {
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

}  // namespace

CappDatabaseParams CappDatabaseParams::sqlite(const QString &fileName) {
    CappDatabaseParams params;
    params.engine = Engine::SQLite;
    params.fileName = fileName;
    return params;
}

std::optional<CappDatabaseParams> CappDatabaseParams::fromConnInfo(const QString &connInfo,
                                                                   QString *error) {
    if (connInfo.contains(QChar(0))) {
        setOutError(error, QStringLiteral("the connection string contains a zero character"));
        return std::nullopt;
    }
    // libpq reads the string itself: every keyword it knows, its quoting and its URIs.
    char *message = nullptr;
    PQconninfoOption *parsed = PQconninfoParse(connInfo.toUtf8().constData(), &message);
    const auto free = qScopeGuard([&] {
        PQconninfoFree(parsed);
        PQfreemem(message);
    });
    if (!parsed) {
        setOutError(error, message ? QString::fromUtf8(message).trimmed()
                                   : QStringLiteral("libpq cannot read the connection string"));
        return std::nullopt;
    }
    CappDatabaseParams params;
    params.engine = Engine::PostgreSQL;
    for (const PQconninfoOption *option = parsed; option->keyword; ++option) {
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
                if (value.trimmed().toInt(&ok) < 1 || !ok) {
                    setOutError(error, QStringLiteral("bad connect_timeout \"%1\" (at least one "
                                                      "second)")
                                           .arg(value));
                    return std::nullopt;
                }
            }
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
        parts.append(QStringLiteral("on ") + host + (port.isEmpty() ? QString() : u':' + port));
    }
    if (!user.isEmpty()) {
        parts.append(QStringLiteral("as ") + user);
    }
    if (const QString service = option(QStringLiteral("service")); !service.isEmpty()) {
        parts.append(QStringLiteral("(service %1)").arg(service));
    }
    if (parts.size() == 1) {
        parts.append(QStringLiteral("(libpq's defaults)"));
    }
    return parts.join(u' ');
}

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

QString CappDatabaseParams::option(const QString &keyword) const {
    for (const auto &[name, value] : options) {
        if (name == keyword) {
            return value;
        }
    }
    return QString();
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
    auto finalize = qScopeGuard([&] { sqlite3_finalize(statement); });  // also when `row` throws
    prepared(statement);
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        row(statement);
    }
    finalize.dismiss();
    sqlite3_finalize(statement);
    if (result != SQLITE_DONE) {
        setOutError(error, sqliteError(handle));
        return false;
    }
    return true;
}

// The libpq connection of an open PostgreSQL connection; null for other engines. Qt names the
// handle's type after the structure behind libpq's typedef ("pg_conn*" in Qt 6); the typedef's
// own name is accepted too.
PGconn *postgresHandle(const QSqlDatabase &db) {
    if (!isPostgres(db) || !db.isOpen() || !db.driver()) {
        return nullptr;
    }
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "pg_conn*") != 0 &&
                              qstrcmp(handle.typeName(), "PGconn*") != 0)) {
        return nullptr;
    }
    return *static_cast<PGconn *const *>(handle.constData());
}

// The server's text for a failed step (its message with the detail and context lines).
QString postgresError(PGconn *connection, const PGresult *result) {
    const char *text = result ? PQresultErrorMessage(result) : "";
    if (!*text) {
        text = PQerrorMessage(connection);
    }
    return QString::fromUtf8(text).trimmed();
}

// Reads what the connection still owes of an earlier query, as QtSql does before each of its
// own: its forward-only queries leave the end of their results unread.
void finishPending(PGconn *connection) {
    while (PGresult *result = PQgetResult(connection)) {
        const ExecStatusType status = PQresultStatus(result);
        PQclear(result);
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
            break;  // cannot happen between our steps; would not end
        }
    }
}

// Splits one row of COPY's text format into its cells, in place: fields end at tabs, "\N" is
// a NULL, escapes are undone (a cell only gets shorter).
void splitCopyRow(char *line, qsizetype size, std::vector<QByteArrayView> &cells) {
    cells.clear();
    char *end = line + size;
    if (end > line && end[-1] == '\n') {
        --end;
    }
    for (char *field = line;; ++field) {
        auto *stop = static_cast<char *>(std::memchr(field, '\t', size_t(end - field)));
        if (!stop) {
            stop = end;
        }
        auto *escape = static_cast<char *>(std::memchr(field, '\\', size_t(stop - field)));
        if (!escape) {
            cells.emplace_back(field, stop - field);
        } else if (stop - field == 2 && field[1] == 'N') {
            cells.emplace_back();
        } else {
            char *out = escape;
            for (const char *in = escape; in < stop;) {
                if (*in != '\\' || in + 1 == stop) {
                    *out++ = *in++;
                    continue;
                }
                const char c = in[1];
                in += 2;
                switch (c) {
                    case 'b':
                        *out++ = '\b';
                        break;
                    case 'f':
                        *out++ = '\f';
                        break;
                    case 'n':
                        *out++ = '\n';
                        break;
                    case 'r':
                        *out++ = '\r';
                        break;
                    case 't':
                        *out++ = '\t';
                        break;
                    case 'v':
                        *out++ = '\v';
                        break;
                    case 'x': {
                        int value = 0;
                        for (int digits = 0; digits < 2 && in < stop && std::isxdigit(uchar(*in));
                             ++digits, ++in) {
                            value = value * 16 + (std::isdigit(uchar(*in))
                                                      ? *in - '0'
                                                      : std::tolower(uchar(*in)) - 'a' + 10);
                        }
                        *out++ = char(value);
                        break;
                    }
                    default:
                        if (c >= '0' && c <= '7') {
                            int value = c - '0';
                            for (int digits = 1;
                                 digits < 3 && in < stop && *in >= '0' && *in <= '7';
                                 ++digits, ++in) {
                                value = value * 8 + (*in - '0');
                            }
                            *out++ = char(value);
                        } else {
                            *out++ = c;  // the backslash, or a character that needs none
                        }
                }
            }
            cells.emplace_back(field, out - field);
        }
        if (stop == end) {
            break;
        }
        field = stop;
    }
}

// Runs a query on libpq and hands its result's description to `columns` once, then every
// row's cells as UTF-8 (a NULL as a null view) to `row`. The rows come as a COPY of the
// query's result, read while the server still sends them: no result is held whole, and the
// rows are handled while the server produces the next ones. False with the server's text.
bool forEachPostgresRow(PGconn *connection, const QString &sql, QString *error,
                        const std::function<void(const PGresult *)> &columns,
                        const std::function<void(const QByteArrayView *cells)> &row) {
    finishPending(connection);
    QByteArray query = sql.toUtf8().trimmed();
    while (query.endsWith(';')) {
        query.chop(1);
    }
    // Prepared (unnamed) first: it checks the query as written, so that a failure reads as
    // the query's own, and describes its columns.
    PGresult *result = PQprepare(connection, "", query.constData(), 0, nullptr);
    if (PQresultStatus(result) == PGRES_COMMAND_OK) {
        PQclear(result);
        result = PQdescribePrepared(connection, "");
    }
    if (PQresultStatus(result) != PGRES_COMMAND_OK) {
        setOutError(error, postgresError(connection, result));
        PQclear(result);
        return false;
    }
    columns(result);
    const int count = PQnfields(result);
    PQclear(result);
    result = PQexec(connection, "copy (" + query + ") to stdout");
    if (PQresultStatus(result) != PGRES_COPY_OUT) {
        setOutError(error, postgresError(connection, result));
        PQclear(result);
        return false;
    }
    PQclear(result);
    std::vector<QByteArrayView> cells;
    char *line = nullptr;
    int size = 0;
    // Should `row` throw, the rest is read away so that the connection can take the next query.
    auto drain = qScopeGuard([&] {
        PQfreemem(line);
        while (PQgetCopyData(connection, &line, 0) > 0) {
            PQfreemem(line);
        }
        finishPending(connection);
    });
    while ((size = PQgetCopyData(connection, &line, 0)) > 0) {
        splitCopyRow(line, size, cells);
        cells.resize(size_t(count));  // a short row (none in COPY's output) reads NULLs
        row(cells.data());
        PQfreemem(line);
        line = nullptr;
    }
    drain.dismiss();
    QString failure;
    if (size == -2) {
        failure = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    }
    while ((result = PQgetResult(connection))) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && failure.isEmpty()) {
            failure = postgresError(connection, result);
        }
        PQclear(result);
    }
    if (!failure.isEmpty()) {
        setOutError(error, failure);
        return false;
    }
    return true;
}

// Opens COPY ... FROM STDIN into `table` (with its column list `columns`, may be empty).
// False with the server's text.
bool startCopy(PGconn *connection, const QString &table, const QString &columns, QString *error) {
    finishPending(connection);
    const QByteArray sql = "copy " + table.toUtf8() +
                           (columns.isEmpty() ? QByteArray() : ' ' + columns.toUtf8()) +
                           " from stdin";
    PGresult *result = PQexec(connection, sql.constData());
    const bool started = PQresultStatus(result) == PGRES_COPY_IN;
    if (!started) {
        setOutError(error, postgresError(connection, result));
    }
    PQclear(result);
    return started;
}

// Sends rows of an open COPY. False when they could not be sent (the connection broke, or the
// server ended the COPY after refusing a row: endCopy() tells why).
bool sendCopy(PGconn *connection, QByteArrayView data) {
    constexpr qsizetype kChunk = 64 * 1024;
    for (qsizetype at = 0; at < data.size(); at += kChunk) {
        if (PQputCopyData(connection, data.data() + at, int(std::min(kChunk, data.size() - at))) !=
            1) {
            return false;
        }
    }
    return true;
}

// Ends an open COPY, or abandons it with `abandon` as the reason, and reads the server's
// answer. False with its text when the rows were not written.
bool endCopy(PGconn *connection, QString *error, const char *abandon = nullptr) {
    QString failure;
    if (PQputCopyEnd(connection, abandon) != 1) {
        failure = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    }
    bool written = false;
    while (PGresult *result = PQgetResult(connection)) {
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_COMMAND_OK) {
            written = true;
        } else if (failure.isEmpty() || status != PGRES_COPY_IN) {
            failure = postgresError(connection, result);  // the server's reason comes last
        }
        PQclear(result);
        if (status == PGRES_COPY_IN) {
            break;  // the end could not be sent: nothing more will come
        }
    }
    if (!written || !failure.isEmpty()) {
        setOutError(error,
                    failure.isEmpty() ? QString::fromUtf8(PQerrorMessage(connection)) : failure);
        return false;
    }
    return true;
}

// Sends `data` and ends the COPY. The end is read even when sending failed, so that the
// connection is left out of COPY mode and the server's reason for stopping is known.
bool sendAndEndCopy(PGconn *connection, QByteArrayView data, QString *error) {
    const bool sent = sendCopy(connection, data);
    const bool ended = endCopy(connection, error);
    return sent && ended;
}

// Appends `text` as a field of COPY's text format: UTF-8, with the backslash and the
// characters that end a field or a row escaped.
void appendCopyText(QByteArray &data, const QString &text) {
    const qsizetype start = data.size();
    const qsizetype most = start + text.size() * 3;  // UTF-8 of a UTF-16 unit: 3 bytes at most
    if (data.capacity() < most) {
        data.reserve(std::max(most, data.capacity() * 2));
    }
    data.resize(most);
    QStringEncoder encoder(QStringEncoder::Utf8);
    char *const end = encoder.appendToBuffer(data.data() + start, text);
    const auto special = [](char c) { return c == '\\' || c == '\n' || c == '\r' || c == '\t'; };
    char *const first = std::find_if(data.data() + start, end, special);
    if (first == end) {
        data.truncate(end - data.constData());
        return;
    }
    const QByteArray rest(first, end - first);
    data.truncate(first - data.constData());
    for (const char c : rest) {
        switch (c) {
            case '\\':
                data.append("\\\\", 2);
                break;
            case '\n':
                data.append("\\n", 2);
                break;
            case '\r':
                data.append("\\r", 2);
                break;
            case '\t':
                data.append("\\t", 2);
                break;
            default:
                data.append(c);
        }
    }
}

template <typename Integer>
void appendInteger(QByteArray &data, Integer value) {
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    data.append(digits, end - digits);
}

// The types a gathered row may hold: those QtSql writes as plain literals.
bool bulkType(int type) {
    switch (type) {
        case QMetaType::UnknownType:
        case QMetaType::QString:
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
    }
}

// Appends one row in COPY's text format, each value as the statement would have stored it:
// texts as they are (a null text as ''), integers in decimal, Booleans as "true"/"false",
// numbers in their shortest exact form, an invalid QVariant as NULL.
void appendCopyRow(QByteArray &data, const QVariantList &values) {
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0) {
            data.append('\t');
        }
        const QVariant &value = values[i];
        switch (value.typeId()) {
            case QMetaType::UnknownType:
                data.append("\\N", 2);
                break;
            case QMetaType::QString:
                appendCopyText(data, *static_cast<const QString *>(value.constData()));
                break;
            case QMetaType::Bool:
                data.append(value.toBool() ? "true" : "false");
                break;
            case QMetaType::UInt:
            case QMetaType::ULong:
            case QMetaType::ULongLong:
            case QMetaType::UShort:
                appendInteger(data, value.toULongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float: {
                const double number = value.toDouble();
                data.append(std::isinf(number)
                                ? QByteArray(number < 0 ? "-Infinity" : "Infinity")
                                : QByteArray::number(number, 'g', QLocale::FloatingPointShortest));
                break;
            }
            default:
                appendInteger(data, value.toLongLong());
        }
    }
    data.append('\n');
}

}  // namespace

bool hasNativeAccess(const QSqlDatabase &db) {
    return sqliteHandle(db) || postgresHandle(db);
}

namespace {

qsizetype streamFrom = 64 * 1024;

}  // namespace

bool BulkInserts::available(const QSqlDatabase &db) {
    return postgresHandle(db) != nullptr;
}

void BulkInserts::setStreamingThreshold(qsizetype bytes) {
    streamFrom = bytes > 0 ? bytes : 64 * 1024;
}

BulkInserts::~BulkInserts() {
    clear();
}

pg_conn *BulkInserts::streamingConnection() const {
    return m_streaming >= 0 && postgresHandle(m_db) == m_connection ? m_connection : nullptr;
}

void BulkInserts::start(const QSqlDatabase &db, Step step) {
    clear();
    m_db = db;
    m_step = std::move(step);
}

int BulkInserts::statementOf(const QString &sql) {
    if (sql.constData() == m_lastSql.constData() && sql.size() == m_lastSql.size() &&
        !m_lastSql.isNull()) {
        return m_last;  // the same text: m_lastSql keeps it alive and unchanged
    }
    auto found = m_statementOf.constFind(sql);
    if (found == m_statementOf.constEnd()) {
        static const QRegularExpression insert(
            QStringLiteral(
                R"(^\s*insert\s+into\s+((?:[a-z_][a-z0-9_$]*|"[^"]+")(?:\.(?:[a-z_][a-z0-9_$]*|"[^"]+"))?))"
                R"(\s*(\([^()?]*\))?\s*values\s*\(\s*\?((?:\s*,\s*\?)*)\s*\)\s*;?\s*$)"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = insert.match(sql);
        int index = -1;
        const int values = int(match.captured(3).count(u'?')) + 1;
        const QString columns = match.captured(2);
        if (match.hasMatch() && (columns.isEmpty() || columns.count(u',') + 1 == values)) {
            const QString table = match.captured(1);
            const QString key = table.toLower();
            if (!m_tableIds.contains(key)) {
                m_tableIds.insert(key, int(m_tableIds.size()));
                m_openBatch.push_back(-1);
            }
            index = int(m_statements.size());
            m_statements.push_back({table, columns, m_tableIds.value(key), values});
        }
        found = m_statementOf.insert(sql, index);
    }
    m_lastSql = sql;
    m_last = *found;
    return m_last;
}

bool BulkInserts::failed(const Batch &batch, const QString &reason, QString *error) {
    m_failure = QStringLiteral("copy into ") + m_statements[size_t(batch.statement)].table +
                QStringLiteral(": ") + reason;
    setOutError(error, m_failure);
    return false;
}

bool BulkInserts::mayWrite(const Batch &batch, const QString &what, QString *error) {
    const QString step =
        QStringLiteral("copy into ") + m_statements[size_t(batch.statement)].table + what;
    if (m_step) {
        if (const std::optional<QString> refused = m_step(step)) {
            return failed(batch, *refused, error);
        }
    }
    return true;
}

BulkInserts::Added BulkInserts::add(int statement, const QVariantList &values, QString *error) {
    if (statement < 0 || size_t(statement) >= m_statements.size()) {
        return Added::Refused;
    }
    const Statement &inserting = m_statements[size_t(statement)];
    if (values.size() != inserting.values ||
        !std::all_of(values.begin(), values.end(),
                     [](const QVariant &value) { return bulkType(value.typeId()); })) {
        return Added::Refused;
    }
    if (!m_failure.isEmpty()) {
        setOutError(error, m_failure);
        return Added::Failed;
    }
    // A table's rows stay in one batch while one column list writes them; rows of another
    // column list start the next batch, so that the table receives every row in its order.
    int &open = m_openBatch[size_t(inserting.tableId)];
    if (open < 0 || (m_batches[size_t(open)].statement != statement &&
                     m_statements[size_t(m_batches[size_t(open)].statement)].columns.compare(
                         inserting.columns, Qt::CaseInsensitive) != 0)) {
        open = int(m_batches.size());
        m_batches.push_back({statement, inserting.tableId, 0, {}});
    }
    Batch &batch = m_batches[size_t(open)];
    appendCopyRow(batch.data, values);
    ++batch.rows;
    if (batch.data.size() < streamFrom) {
        return Added::Gathered;
    }
    // The first table to gather that many rows is sent while the rest is still gathered: the
    // server stores its rows while the caller makes the next ones. One COPY can be open on a
    // connection, so the other tables wait for the end; only the first batch of a table may
    // go ahead of the others, which keeps each table's rows in their order.
    if (m_streaming < 0) {
        const bool firstOfTable =
            std::none_of(m_batches.begin(), m_batches.begin() + open,
                         [&](const Batch &earlier) { return earlier.table == batch.table; });
        if (!firstOfTable) {
            return Added::Gathered;
        }
        if (!mayWrite(batch, QStringLiteral(" (streamed)"), error)) {
            return Added::Failed;
        }
        PGconn *connection = postgresHandle(m_db);
        QString failure = QStringLiteral("no PostgreSQL connection");
        if (!connection || !startCopy(connection, inserting.table, inserting.columns, &failure)) {
            failed(batch, failure, error);
            return Added::Failed;
        }
        m_streaming = open;
        m_connection = connection;
    }
    if (m_streaming == open) {
        PGconn *connection = streamingConnection();
        if (!connection || !sendCopy(connection, batch.data)) {
            QString failure = QStringLiteral("the connection was closed");
            if (connection) {
                endCopy(connection, &failure);
            }
            m_streaming = -1;
            failed(batch, failure, error);
            return Added::Failed;
        }
        batch.data.resize(0);  // keeps its room for the next rows
    }
    return Added::Gathered;
}

bool BulkInserts::write(QString *error) {
    bool written = m_failure.isEmpty();
    if (!written) {
        setOutError(error, m_failure);
    }
    // The table being sent goes first: a later batch of it must follow its rows.
    if (m_streaming >= 0) {
        Batch &batch = m_batches[size_t(m_streaming)];
        PGconn *connection = streamingConnection();
        QString failure = QStringLiteral("the connection was closed");
        if (written && !(connection && sendAndEndCopy(connection, batch.data, &failure))) {
            written = failed(batch, failure, error);
        }
        m_streaming = -1;
        batch.rows = 0;
    }
    PGconn *connection = postgresHandle(m_db);
    for (const Batch &batch : m_batches) {
        if (!written) {
            break;
        }
        if (batch.rows == 0) {
            continue;  // sent while gathered
        }
        if (!mayWrite(batch,
                      batch.rows == 1 ? QStringLiteral(" (1 row)")
                                      : QStringLiteral(" (%1 rows)").arg(batch.rows),
                      error)) {
            written = false;
            break;
        }
        const Statement &inserting = m_statements[size_t(batch.statement)];
        QString failure = QStringLiteral("no PostgreSQL connection");
        if (!connection || !startCopy(connection, inserting.table, inserting.columns, &failure) ||
            !sendAndEndCopy(connection, batch.data, &failure)) {
            written = failed(batch, failure, error);
        }
    }
    m_batches.clear();
    std::fill(m_openBatch.begin(), m_openBatch.end(), -1);
    return written;
}

void BulkInserts::clear() {
    if (PGconn *connection = streamingConnection()) {
        // Rolled back before the end: the server drops the rows it was sent.
        endCopy(connection, nullptr, "the transaction is rolled back");
    }
    m_streaming = -1;
    m_failure.clear();
    m_batches.clear();
    m_statements.clear();
    m_statementOf.clear();
    m_tableIds.clear();
    m_openBatch.clear();
    m_lastSql.clear();
    m_last = -1;
}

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
    if (m_lastNative && sql.constData() == m_lastSql.constData() &&
        sql.size() == m_lastSql.size()) {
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
                bound = sqlite3_bind_text(statement, position, utf8.constData(), int(utf8.size()),
                                          SQLITE_STATIC);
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
    if (PGconn *connection = postgresHandle(db)) {
        qsizetype columnCount = 0;
        return forEachPostgresRow(
            connection, sql, error,
            [&](const PGresult *result) {
                columnCount = PQnfields(result);
                for (int c = 0; columns && c < columnCount; ++c) {
                    columns->append(QString::fromUtf8(PQfname(result, c)));
                }
            },
            [&](const QByteArrayView *views) {
                cells.resize(columnCount);
                for (qsizetype c = 0; c < columnCount; ++c) {
                    // An empty text stays an empty text, not a null one.
                    cells[c] = views[c].isNull()    ? QString()
                               : views[c].isEmpty() ? QStringLiteral("")
                                                    : QString::fromUtf8(views[c]);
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
    if (PGconn *connection = postgresHandle(db)) {
        return forEachPostgresRow(
            connection, sql, error,
            [&](const PGresult *result) {
                if (columns) {
                    columns->clear();
                    for (int c = 0; c < PQnfields(result); ++c) {
                        columns->append(QString::fromUtf8(PQfname(result, c)));
                    }
                }
            },
            row);
    }
    std::vector<QByteArray> utf8;
    return forEachRow(
        db, sql,
        [&](QStringList &cells) {
            utf8.resize(size_t(cells.size()));
            views.resize(size_t(cells.size()));
            for (size_t c = 0; c < utf8.size(); ++c) {
                utf8[c] = cells[qsizetype(c)].toUtf8();
                views[c] =
                    cells[qsizetype(c)].isNull() ? QByteArrayView() : QByteArrayView(utf8[c]);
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
