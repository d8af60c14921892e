#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>
#include <vector>

// Access to the CAPP database through QtSql: an SQLite file by default, PostgreSQL where
// several administrators share one database. Statements take their values as bound
// parameters only, so that any text (quotes, semicolons, Cyrillic) is stored as typed.
//
// Mind PostgreSQL's identifiers: unquoted names fold to lower case, quoted ones keep their
// case. Table and column names are therefore written unquoted, and result columns are looked
// up without regard to case (QSqlRecord::indexOf does that).

struct CappDatabaseParams {
    enum class Engine { SQLite, PostgreSQL };

    Engine engine = Engine::SQLite;
    QString fileName;  // SQLite
    QString host;      // PostgreSQL
    int port = 5432;
    QString database;
    QString user;
    QString password;
    int connectTimeoutSeconds = 10;

    static CappDatabaseParams sqlite(const QString &fileName);
    // Parses "host=H port=P dbname=D user=U password=W" (the libpq keyword form, values may
    // be single-quoted with backslash escapes). Unknown keywords are an error.
    static std::optional<CappDatabaseParams> fromConnInfo(const QString &connInfo,
                                                          QString *error = nullptr);
    // A description for messages, never with the password.
    QString describe() const;
};

namespace SqlDatabase {

// Opens a new named connection. On failure the connection is removed again, the result is
// invalid and `error` says why.
QSqlDatabase open(const CappDatabaseParams &params, const QString &connectionName,
                  QString *error = nullptr);
// Closes and removes a connection that open() made.
void close(const QString &connectionName);

// The user tables of the database (no system tables); on PostgreSQL those of the schemas on
// the search path, in the case the server reports them.
QStringList tableNames(const QSqlDatabase &db);
// Whether a table of that name exists, comparing names without regard to case.
bool tableExists(const QSqlDatabase &db, const QString &table);

// Runs one statement with its values bound in order. False with the driver's text on failure.
// An empty or null QString is stored as the empty text, never as NULL; pass an invalid
// QVariant for NULL.
bool exec(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {},
          QString *error = nullptr);
// Runs a query and hands back the forward-only result positioned before the first row.
std::optional<QSqlQuery> select(const QSqlDatabase &db, const QString &sql,
                                const QVariantList &values = {}, QString *error = nullptr);

// Begins a transaction that holds the write lock of `table` from its start, so that a check
// and the write that depends on it are one step: other writers of the table wait (at most 15
// seconds) until it ends; readers are not held up. SQLite locks the whole database for writing
// (BEGIN IMMEDIATE); PostgreSQL locks the table in EXCLUSIVE mode. Commit or roll back through
// the QSqlDatabase. The table name goes into the statement as it stands.
bool beginExclusiveTransaction(const QSqlDatabase &db, const QString &table,
                               QString *error = nullptr);

// Binds `values` in order, empty texts as '' (never NULL).
void bindValues(QSqlQuery &query, const QVariantList &values);

// Statements with values, prepared once per text and kept for the next run: a save writes
// thousands of rows with a handful of statements. Statements without values run as exec().
// On SQLite they run on the library's own statements, without QtSql's cost per bound value.
class StatementCache {
public:
    StatementCache() = default;
    ~StatementCache();
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

    bool exec(const QSqlDatabase &db, const QString &sql, const QVariantList &values,
              QString *error = nullptr);
    // Forgets every statement; call it before the connection closes.
    void clear();

private:
    void *nativeStatement(void *handle, const QString &sql, QString *error);
    bool bindNative(void *statement, const QVariantList &values);

    QHash<QString, QSqlQuery> m_queries;
    QHash<QString, void *> m_native;  // sqlite3_stmt
    void *m_nativeDb = nullptr;       // the sqlite3 connection they belong to
    // The statement run last, found again by the identity of its text: a save runs one
    // statement text (a literal) for thousands of rows, and comparing the texts costs more
    // than the insert.
    QString m_lastSql;
    void *m_lastNative = nullptr;
    // UTF-8 of the texts bound to the running statement, reused from row to row.
    std::vector<QByteArray> m_utf8;
};

// Every row of a query as texts (a NULL is a null QString), in the order returned, with the
// column names; nullopt when the query fails. On SQLite it reads through the library itself.
struct TextRows {
    QStringList columns;
    QList<QStringList> rows;
};
std::optional<TextRows> readTexts(const QSqlDatabase &db, const QString &sql,
                                  QString *error = nullptr);
// Hands every row of a query as texts to `row`, one after the other, without keeping them:
// the cells may be moved out. `columns` receives the column names first (may be null). False
// with the reason when the query fails, also after some rows were handed over.
bool forEachRow(const QSqlDatabase &db, const QString &sql,
                const std::function<void(QStringList &cells)> &row,
                QStringList *columns = nullptr, QString *error = nullptr);
// The same with the cells as UTF-8 (a NULL as a null view), valid during the call only: for
// reading many rows without making a string of every cell. `columns` (may be null) receives
// the column names before the first row.
bool forEachRowUtf8(const QSqlDatabase &db, const QString &sql,
                    const std::function<void(const QByteArrayView *cells)> &row,
                    QString *error = nullptr, QStringList *columns = nullptr);

// Runs one statement inside an open transaction so that its failure does not end the
// transaction: the caller may go on with the next statement. (PostgreSQL refuses every further
// statement of a transaction after a failed one; there the statement runs in a savepoint.)
bool execTolerated(const QSqlDatabase &db, StatementCache &statements, const QString &sql,
                   const QVariantList &values = {}, QString *error = nullptr);

// The driver's and the database's text of the last error, as one line for a message.
QString errorText(const QSqlError &error);

}  // namespace SqlDatabase
