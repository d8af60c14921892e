#include "adoexistconnection.h"
#include "platform/interruption.h"
#include "platform/outerror.h"

#include <QSqlError>

#include <csignal>

namespace {

QString notAttached() {
    return QStringLiteral("no database connection");
}

TADOExistConnection::StatementHook &statementHook() {
    static TADOExistConnection::StatementHook hook;
    return hook;
}
int hookedStatements = 0;

}  // namespace

void TADOExistConnection::setStatementHook(StatementHook hook) {
    statementHook() = std::move(hook);
    hookedStatements = 0;
}

bool TADOExistConnection::interrupted(QString *error) {
    const int signal = Interruption::requested();
    if (signal == 0) {
        return false;
    }
    setOutError(error, QStringLiteral("работа прервана сигналом %1")
                           .arg(signal == SIGINT    ? QStringLiteral("SIGINT")
                                : signal == SIGTERM ? QStringLiteral("SIGTERM")
                                                    : QString::number(signal)));
    return true;
}

bool TADOExistConnection::mayRun(const QString &sql, QString *error) const {
    if (!isOpen()) {
        setOutError(error, notAttached());
        return false;
    }
    // A stop asked for by a signal ends a transaction at its next statement, which its writer
    // then rolls back; statements outside transactions (removing the lock row) still run.
    if (m_inTransaction && interrupted(error)) {
        return false;
    }
    if (const StatementHook &hook = statementHook()) {
        if (const std::optional<QString> failure = hook(++hookedStatements, sql)) {
            setOutError(error, *failure);
            return false;
        }
    }
    return true;
}

bool TADOExistConnection::writeGathered(QString *error) const {
    if (m_gathered.isEmpty()) {
        return true;
    }
    return m_gathered.write(error);
}

void TADOExistConnection::stopGathering() {
    m_gather = false;
    m_gathered.clear();
}

TADOExistConnection::~TADOExistConnection() {
    disconnect();
    m_statements.clear();  // before the connection may go
}

void TADOExistConnection::attach(const QSqlDatabase &borrowed) {
    disconnect();
    m_statements.clear();
    m_db = borrowed;
}

bool TADOExistConnection::open(QString *error) {
    if (!m_db.isValid()) {
        setOutError(error, notAttached());
        return false;
    }
    if (m_db.isOpen()) {
        return true;
    }
    if (!m_db.open()) {
        setOutError(error, SqlDatabase::errorText(m_db.lastError()));
        return false;
    }
    return true;
}

void TADOExistConnection::disconnect() {
    if (m_inStep) {
        rollback();  // an open step first, then the transaction that encloses it
    }
    if (m_inTransaction) {
        rollback();
    }
}

bool TADOExistConnection::beginTransaction(QString *error, Inserts inserts, Start start) {
    if (interrupted(error) || !mayRun(QStringLiteral("begin"), error)) {
        return false;
    }
    if (m_enclosing) {
        if (m_inStep) {
            setOutError(error, QStringLiteral("a transaction is open"));
            return false;
        }
        // Rows gathered so far belong to the work before the step.
        if (!writeGathered(error) || !stepStatement("savepoint", error)) {
            return false;
        }
        m_inStep = true;
        return true;
    }
    // Prepared statements belong to one server session: after the host's connection was
    // opened again they are gone on the server. A save prepares its handful anew.
    m_statements.clear();
    stopGathering();
    if (start == Start::Immediate && m_db.driverName() == u"QSQLITE") {
        // Another writer of a million rows takes seconds: its successor waits up to a minute,
        // as on PostgreSQL, and the connection's usual wait comes back at the end.
        auto usual = SqlDatabase::select(m_db, QStringLiteral("pragma busy_timeout"));
        if (usual && usual->next()) {
            m_busyTimeoutToRestore = usual->value(0).toInt();
        }
        usual.reset();
        SqlDatabase::exec(m_db, QStringLiteral("pragma busy_timeout = %1").arg(kWriterWaitMs));
        // The driver's commit() and rollback() end it as they end their own.
        if (!SqlDatabase::exec(m_db, QStringLiteral("begin immediate"), {}, error)) {
            restoreBusyTimeout();
            return false;
        }
    } else if (!m_db.transaction()) {
        setOutError(error, SqlDatabase::errorText(m_db.lastError()));
        return false;
    }
    m_inTransaction = true;
    startGathering(inserts);
    return true;
}

bool TADOExistConnection::beginEnclosingTransaction(QString *error, Inserts inserts,
                                                    Start start) {
    if (m_inTransaction) {
        setOutError(error, QStringLiteral("a transaction is open"));
        return false;
    }
    if (!beginTransaction(error, inserts, start)) {
        return false;
    }
    m_enclosing = true;
    return true;
}

void TADOExistConnection::startGathering(Inserts inserts) {
    m_inserts = inserts;
    m_gather = inserts == Inserts::Bulk && SqlDatabase::BulkInserts::available(m_db);
    if (m_gather) {
        // Each table's write is a step of the save that the hook sees.
        m_gathered.start(m_db, [this](const QString &step) -> std::optional<QString> {
            QString refused;
            if (!mayRun(step, &refused)) {
                return refused;
            }
            return std::nullopt;
        });
    }
}

bool TADOExistConnection::stepStatement(const char *verb, QString *error) {
    // One step is open at a time, so one name serves them all.
    return SqlDatabase::exec(m_db, QLatin1String(verb) + QStringLiteral(" orvant_step"), {}, error);
}

bool TADOExistConnection::beginExclusiveTransaction(const QString &table, QString *error) {
    if (m_inTransaction) {
        setOutError(error, QStringLiteral("a transaction is open"));
        return false;
    }
    if (m_db.driverName() == u"QSQLITE") {
        return beginTransaction(error, Inserts::OneByOne, Start::Immediate);
    }
    if (interrupted(error) || !mayRun(QStringLiteral("begin"), error)) {
        return false;
    }
    m_statements.clear();  // as in beginTransaction()
    stopGathering();
    if (!SqlDatabase::beginExclusiveTransaction(m_db, table, error)) {
        return false;
    }
    m_inTransaction = true;
    return true;
}

bool TADOExistConnection::commit(QString *error) {
    if (!m_inTransaction) {
        setOutError(error, QStringLiteral("no transaction is open"));
        return false;
    }
    if (!writeGathered(error) || !mayRun(QStringLiteral("commit"), error)) {
        return false;
    }
    if (m_inStep) {
        if (!stepStatement("release savepoint", error)) {
            return false;
        }
        m_inStep = false;
        return true;
    }
    if (!m_db.commit()) {
        setOutError(error, SqlDatabase::errorText(m_db.lastError()));
        return false;
    }
    m_inTransaction = false;
    m_enclosing = false;
    stopGathering();
    restoreBusyTimeout();
    return true;
}

void TADOExistConnection::restoreBusyTimeout() {
    if (m_busyTimeoutToRestore >= 0 && m_db.isOpen()) {
        SqlDatabase::exec(m_db,
                          QStringLiteral("pragma busy_timeout = %1").arg(m_busyTimeoutToRestore));
    }
    m_busyTimeoutToRestore = -1;
}

bool TADOExistConnection::rollback() {
    if (!m_inTransaction) {
        return false;
    }
    if (m_inStep) {
        // The step's rows not yet written go; the enclosing transaction gathers on.
        m_inStep = false;
        stopGathering();
        startGathering(m_inserts);
        return stepStatement("rollback to savepoint", nullptr) &&
               stepStatement("release savepoint", nullptr);
    }
    m_inTransaction = false;
    m_enclosing = false;
    stopGathering();
    const bool rolledBack = m_db.isOpen() && m_db.rollback();
    restoreBusyTimeout();
    return rolledBack;
}

bool TADOExistConnection::exec(const QString &sql, const QVariantList &values,
                               QString *error) const {
    if (m_gather && !values.isEmpty()) {
        const int statement = m_gathered.statementOf(sql);
        if (statement >= 0) {
            if (!mayRun(sql, error)) {
                return false;
            }
            using Added = SqlDatabase::BulkInserts::Added;
            const Added added = m_gathered.add(statement, values, error);
            if (added != Added::Refused) {
                return added == Added::Gathered;
            }
            // A value the bulk path does not write: this row runs as a statement of its own,
            // after the rows gathered before it.
            return writeGathered(error) && m_statements.exec(m_db, sql, values, error);
        }
    }
    if (!writeGathered(error) || !mayRun(sql, error)) {
        return false;
    }
    return m_statements.exec(m_db, sql, values, error);
}

std::optional<QSqlQuery> TADOExistConnection::select(const QString &sql, const QVariantList &values,
                                                     QString *error) const {
    if (!writeGathered(error) || !mayRun(sql, error)) {
        return std::nullopt;
    }
    return SqlDatabase::select(m_db, sql, values, error);
}

QStringList TADOExistConnection::tableNames() const {
    // Rows on their way must arrive before the connection takes another query; a failure
    // stays for the statement or commit that follows.
    writeGathered(nullptr);
    return isOpen() ? SqlDatabase::tableNames(m_db) : QStringList();
}

bool TADOExistConnection::tableExists(const QString &table) const {
    writeGathered(nullptr);
    return isOpen() && SqlDatabase::tableExists(m_db, table);
}

std::optional<SqlDatabase::TextRows> TADOExistConnection::readTexts(const QString &sql,
                                                                    QString *error) const {
    if (!writeGathered(error) || !mayRun(sql, error)) {
        return std::nullopt;
    }
    return SqlDatabase::readTexts(m_db, sql, error);
}

bool TADOExistConnection::forEachRowUtf8(const QString &sql,
                                         const std::function<void(const QByteArrayView *)> &row,
                                         QString *error, QStringList *columns) const {
    if (!writeGathered(error) || !mayRun(sql, error)) {
        return false;
    }
    return SqlDatabase::forEachRowUtf8(m_db, sql, row, error, columns);
}

bool TADOExistConnection::execTolerated(const QString &sql, const QVariantList &values,
                                        QString *error) const {
    if (!writeGathered(error) || !mayRun(sql, error)) {
        return false;
    }
    return m_inTransaction ? SqlDatabase::execTolerated(m_db, m_statements, sql, values, error)
                           : m_statements.exec(m_db, sql, values, error);
}
