#pragma once

#include "platform/sqldatabase.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

// The CAPP database connection borrowed from the host. The host owns it: opening leaves an
// already open connection untouched, and disconnecting (also on destruction) only rolls back
// a transaction that is still open. The connection itself is never closed here.
class TADOExistConnection {
public:
    TADOExistConnection() = default;
    explicit TADOExistConnection(const QSqlDatabase &borrowed) : m_db(borrowed) {}
    ~TADOExistConnection();
    TADOExistConnection(const TADOExistConnection &) = delete;
    TADOExistConnection &operator=(const TADOExistConnection &) = delete;

    // Attaches another borrowed connection (disconnecting from the previous one first).
    void attach(const QSqlDatabase &borrowed);
    bool isAttached() const { return m_db.isValid(); }
    bool isOpen() const { return m_db.isValid() && m_db.isOpen(); }
    QSqlDatabase database() const { return m_db; }

    // Opens the connection when the host lent it closed; an open one is left as it is.
    bool open(QString *error = nullptr);
    // Rolls back an open transaction; the host's connection stays open.
    void disconnect();

    // How a transaction's inserts reach the database. Bulk: on PostgreSQL the rows of
    // "insert into T (...) values (?, ...)" statements are gathered (the statement hook sees
    // each insert as it comes) and each table's rows are written with COPY when the
    // transaction commits, or before any other statement runs in it, so that every statement
    // sees the rows before it; the first table to gather many rows is sent while the rest is
    // still gathered (SqlDatabase::BulkInserts). Each table's write is a step of its own for
    // the hook ("copy into T (N rows)", "copy into T (streamed)"); its failure names the
    // table, carries the database's text and fails the insert, statement or commit that
    // caused it, and every one after it. The rows, values and their order are those of the
    // one-by-one inserts; on SQLite, whose inserts cost no round trip, Bulk changes nothing.
    enum class Inserts { OneByOne, Bulk };

    // When a transaction takes the database's write lock. Immediate: at its start, so that a
    // check and the write that depends on it are one step and no other writer can come
    // between (SQLite's BEGIN IMMEDIATE, waiting at most the busy timeout); PostgreSQL locks
    // what each statement touches, so there it is the same as Deferred and writers that must
    // not overlap take a lock of their own. An immediate transaction waits up to a minute for
    // another writer to finish. A step inside an enclosing transaction has the enclosing
    // transaction's lock.
    enum class Start { Deferred, Immediate };

    bool beginTransaction(QString *error = nullptr, Inserts inserts = Inserts::OneByOne,
                          Start start = Start::Deferred);
    // A transaction that the transactions begun inside it become steps of: each of those is a
    // savepoint, whose commit keeps its work for this transaction to commit or roll back and
    // whose rollback undoes only its own work. Several steps that each commit on their own
    // (every page of a save) are so kept or undone together. Its inserts go as `inserts` says,
    // those of its steps too. End it with commit() or rollback() once no step is open.
    bool beginEnclosingTransaction(QString *error = nullptr, Inserts inserts = Inserts::OneByOne,
                                   Start start = Start::Deferred);
    // A transaction holding the write lock of `table` (SqlDatabase::beginExclusiveTransaction;
    // on SQLite an immediate transaction, which waits up to a minute); not inside an enclosing
    // transaction.
    bool beginExclusiveTransaction(const QString &table, QString *error = nullptr);
    bool commit(QString *error = nullptr);
    bool rollback();
    bool inTransaction() const { return m_inTransaction; }
    // Whether the open transaction gathers its inserts (Bulk on PostgreSQL).
    bool gathersInserts() const { return m_gather; }

    bool exec(const QString &sql, const QVariantList &values = {}, QString *error = nullptr) const;
    // A statement whose failure leaves an open transaction usable (SqlDatabase::execTolerated).
    bool execTolerated(const QString &sql, const QVariantList &values = {},
                       QString *error = nullptr) const;
    std::optional<QSqlQuery> select(const QString &sql, const QVariantList &values = {},
                                    QString *error = nullptr) const;
    // Every row of a query as texts (SqlDatabase::readTexts).
    std::optional<SqlDatabase::TextRows> readTexts(const QString &sql,
                                                   QString *error = nullptr) const;
    // Every row of a query handed over as UTF-8 as it is read (SqlDatabase::forEachRowUtf8).
    bool forEachRowUtf8(const QString &sql,
                        const std::function<void(const QByteArrayView *cells)> &row,
                        QString *error = nullptr, QStringList *columns = nullptr) const;
    QStringList tableNames() const;
    bool tableExists(const QString &table) const;

    // For tests of faults: called before every statement run through any connection of this
    // class (transaction steps as "begin" and "commit"), with its number counted from 1 since
    // the hook was set. A returned text makes that statement fail with it, before it reaches
    // the database; nullopt lets it run. Set it while no statement runs; an empty hook
    // removes it.
    using StatementHook = std::function<std::optional<QString>(int number, const QString &sql)>;
    static void setStatementHook(StatementHook hook);

    // True, with the text saying so, once a signal has asked the program to stop: no
    // transaction begins any more (platform/interruption.h).
    static bool interrupted(QString *error);

private:
    // False with the hook's text when the hook fails the statement, or when not open; inside
    // a transaction also once the program was asked to stop.
    bool mayRun(const QString &sql, QString *error) const;
    // Writes the gathered rows, each table a step for the hook. False with the reason.
    bool writeGathered(QString *error) const;
    // Ends a transaction's gathering, dropping what was not written.
    void stopGathering();
    // Gathers the inserts of the transaction when `inserts` asks for it and the engine has a
    // bulk path.
    void startGathering(Inserts inserts);
    // Runs a savepoint statement of a step inside the enclosing transaction.
    bool stepStatement(const char *verb, QString *error);
    // After an immediate transaction on SQLite: the connection's usual wait for the write lock.
    void restoreBusyTimeout();
    static constexpr int kWriterWaitMs = 60000;

    QSqlDatabase m_db;
    mutable SqlDatabase::StatementCache m_statements;
    mutable SqlDatabase::BulkInserts m_gathered;
    bool m_inTransaction = false;
    bool m_enclosing = false;  // the open transaction encloses steps
    bool m_inStep = false;     // a step of it is open (a savepoint)
    Inserts m_inserts = Inserts::OneByOne;
    bool m_gather = false;
    int m_busyTimeoutToRestore = -1;  // SQLite, during an immediate transaction
};
