// BulkInserts: rows of insert statements gathered in COPY's text format and written to
// PostgreSQL one table at a time, the first large table streamed while the rest is gathered.

#include "sqldatabase.h"
#include "platform/outerror.h"
#include "platform/sqldatabase_p.h"

#include <QRegularExpression>

#include <libpq-fe.h>

#include <algorithm>

namespace SqlDatabase {

using namespace Private;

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

}  // namespace SqlDatabase
