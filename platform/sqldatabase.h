#pragma once

#include "platform/cappdatabaseparams.h"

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

struct pg_conn;  // libpq's PGconn

// Access to the CAPP database through QtSql: an SQLite file by default, PostgreSQL where
// several administrators share one database. Statements take their values as bound
// parameters only, so that any text (quotes, semicolons, Cyrillic) is stored as typed.
//
// Mind PostgreSQL's identifiers: unquoted names fold to lower case, quoted ones keep their
// case. Table and column names are therefore written unquoted, and result columns are looked
// up without regard to case (QSqlRecord::indexOf does that).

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
// and the write that depends on it are one step: other writers of the table wait (on
// PostgreSQL at most a minute, on SQLite the busy timeout of the connection) until it ends;
// readers are not held up. SQLite locks the whole database for writing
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

// Whether reads, and bulk inserts on PostgreSQL, run on the engine's own library (sqlite3,
// libpq) rather than through QtSql: true for every open SQLite and PostgreSQL connection of
// this module. False means the driver's handle was not the one expected and the slow path
// runs; tests check it so that such a fallback cannot go unnoticed.
bool hasNativeAccess(const QSqlDatabase &db);

// Every row of a query as texts (a NULL is a null QString), in the order returned, with the
// column names; nullopt when the query fails. On SQLite and PostgreSQL it reads through the
// engine's library itself, each cell decoded once from the UTF-8 the library hands over. Cells
// read as the engine writes them as text (for integers and texts the same as through QtSql).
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
                const std::function<void(QStringList &cells)> &row, QStringList *columns = nullptr,
                QString *error = nullptr);
// The same with the cells as UTF-8 (a NULL as a null view), valid during the call only: for
// reading many rows without making a string of every cell. `columns` (may be null) receives
// the column names before the first row.
bool forEachRowUtf8(const QSqlDatabase &db, const QString &sql,
                    const std::function<void(const QByteArrayView *cells)> &row,
                    QString *error = nullptr, QStringList *columns = nullptr);

// Rows of insert statements gathered inside a transaction and written in one go per table:
// on PostgreSQL with COPY ... FROM STDIN, one round trip per table instead of one per row. The
// rows, their values and their order within each table are exactly those the statements would
// have written one by one (texts as UTF-8, a null text as '', an invalid QVariant as NULL).
// Gathered are statements of the form
//     insert into TABLE [(COLUMN, ...)] values (?, ..., ?)
// with integers, Booleans, floating-point numbers, texts and NULLs as values; anything else is
// for the caller to run as a statement, after writing what was gathered before it.
//
// The first table whose rows pass a size (64 KiB) is sent while the rest is still gathered, so
// that the server stores rows while the caller makes the next ones; the others go at write().
// Nothing but this object may use the connection between start() and write() or clear().
class BulkInserts {
public:
    // Asked before each table's write with "copy into TABLE (N rows)", or "copy into TABLE
    // (streamed)" when its rows start to go while gathered; a text refuses the write.
    using Step = std::function<std::optional<QString>(const QString &step)>;

    // Whether `db` has a bulk path: an open PostgreSQL connection with libpq at hand.
    static bool available(const QSqlDatabase &db);
    // For tests: the size of a table's gathered rows from which they are sent while gathered
    // (0: the usual 64 KiB).
    static void setStreamingThreshold(qsizetype bytes);

    BulkInserts() = default;
    ~BulkInserts();
    BulkInserts(const BulkInserts &) = delete;
    BulkInserts &operator=(const BulkInserts &) = delete;

    // Starts gathering for `db`, after dropping anything gathered before.
    void start(const QSqlDatabase &db, Step step = {});
    // The gathered statement that `sql` is, -1 when it is not an insert of that form.
    int statementOf(const QString &sql);
    // Refused: nothing gathered, as the number of values does not match the placeholders or a
    // value has a type not written here. Failed: a table's write failed (the reason names the
    // table); the transaction is spoiled.
    enum class Added { Gathered, Refused, Failed };
    Added add(int statement, const QVariantList &values, QString *error = nullptr);
    // Nothing to write, and no write failed.
    bool isEmpty() const { return m_batches.empty() && m_failure.isEmpty(); }

    // Writes what was gathered, table after table in the order each table's first row came,
    // and forgets it. False at the first failure, with a reason that names the table and
    // carries the database's own text; the rest is dropped too, and the failure stays: the
    // transaction is spoiled, every later write() and add() reports it until clear().
    bool write(QString *error = nullptr);
    // Forgets the gathered rows (before a rollback) and the statements; a table being sent is
    // abandoned.
    void clear();

private:
    struct Statement {
        QString table;    // as written in the statement
        QString columns;  // "(A,B,...)" as written, or empty for every column
        int tableId = 0;  // the same for every statement of one table
        int values = 0;
    };
    // The rows of one statement's table in a row, in COPY's text format.
    struct Batch {
        int statement = 0;
        int table = 0;
        qsizetype rows = 0;
        QByteArray data;
    };

    // Asks the step "copy into TABLE<what>"; false with the failure recorded when refused.
    bool mayWrite(const Batch &batch, const QString &what, QString *error);
    // Records a failed write of `batch` (it spoils the transaction: every later write and
    // row reports it); false.
    bool failed(const Batch &batch, const QString &reason, QString *error);
    // The connection of the table being sent, while `m_db` still has it open; else null.
    pg_conn *streamingConnection() const;

    QSqlDatabase m_db;
    Step m_step;
    std::vector<Statement> m_statements;
    QHash<QString, int> m_statementOf;
    QHash<QString, int> m_tableIds;  // by the table's name in lower case
    std::vector<int> m_openBatch;    // per table, the batch its rows go to now (-1: none)
    std::vector<Batch> m_batches;
    int m_streaming = -1;  // the batch being sent while gathered
    pg_conn *m_connection = nullptr;
    QString m_failure;  // of a table's write: the transaction is spoiled
    // The statement looked up last, found again by the identity of its text.
    QString m_lastSql;
    int m_last = -1;
};

// Runs one statement inside an open transaction so that its failure does not end the
// transaction: the caller may go on with the next statement. (PostgreSQL refuses every further
// statement of a transaction after a failed one; there the statement runs in a savepoint.)
bool execTolerated(const QSqlDatabase &db, StatementCache &statements, const QString &sql,
                   const QVariantList &values = {}, QString *error = nullptr);

// The driver's and the database's text of the last error, as one line for a message.
QString errorText(const QSqlError &error);

}  // namespace SqlDatabase
