// SQLite through its own library, under a QtSql connection: the connection's handle, rows
// read from the library's statements, and the StatementCache that runs repeated statements
// on them (on other engines through QtSql's prepared queries).

#include "sqldatabase.h"
#include "platform/outerror.h"
#include "platform/sqldatabase_p.h"

#include <QLocale>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringEncoder>

#include <sqlite3.h>

namespace SqlDatabase {

namespace {

// Decodes the library's message for the most recent failure on `handle` from UTF-8.
QString sqliteError(sqlite3 *handle) {
    return QString::fromUtf8(sqlite3_errmsg(handle));
}

// The library's statement for `sql`; null with its text on failure.
sqlite3_stmt *prepareNative(sqlite3 *handle, const QString &sql, QString *error) {
    sqlite3_stmt *statement = nullptr;
    // The length is given in bytes, and every UTF-16 unit of a QString takes two, so a text of 10
    // characters passes 20.
    if (sqlite3_prepare16_v2(handle, sql.utf16(), int(sql.size() * 2), &statement, nullptr) !=
        SQLITE_OK) {
        setOutError(error, sqliteError(handle));
        // A failed prepare may still leave a statement behind, so it is finalized on this path
        // too; finalizing a null statement does nothing.
        sqlite3_finalize(statement);
        return nullptr;
    }
    return statement;
}

}  // namespace

namespace Private {

// Gives null for a closed connection, one without a driver, or a driver whose handle is not a
// "sqlite3*". Callers test this result to choose between the SQLite path and the other engines.
sqlite3 *sqliteHandle(const QSqlDatabase &db) {
    if (!db.isOpen() || !db.driver()) {
        return nullptr;
    }
    const QVariant handle = db.driver()->handle();
    // The handle's type name is what sets SQLite apart here, so another driver's pointer is never
    // cast to sqlite3.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        return nullptr;
    }
    // The QVariant holds the pointer itself, and constData() points at that pointer, so the value
    // is read through one more level.
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// Converts by the type stored in each cell rather than the column's declared type. An integer 42
// gives "42", and a float gives its shortest exact form, such as "0.1" and not
// "0.10000000000000001".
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
            // The byte count is read after sqlite3_column_text, so it is the length of the text
            // just returned.
            return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
        }
    }
}

// The statement lives only for this call, and it is finalized on every path. Any step result other
// than a row or done ends the loop and is reported, even after earlier rows have already reached
// `row`.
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
    // Releases the statement explicitly before the error text is read and the function returns;
    // the guard only covers an exception thrown out of the callbacks.
    finalize.dismiss();
    sqlite3_finalize(statement);
    if (result != SQLITE_DONE) {
        setOutError(error, sqliteError(handle));
        return false;
    }
    return true;
}

}  // namespace Private

using namespace Private;

// Finalizes every cached SQLite statement, so none outlives the cache.
StatementCache::~StatementCache() {
    clear();
}

// Forgets the database the statements belong to, the shortcut to the last statement, and the QtSql
// queries; the next exec prepares everything again.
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

// When the caller passes the very same QString as last time (same data pointer and size), the hash
// lookup is skipped. Otherwise the statement is looked up by its text and prepared on a miss. A
// failed prepare caches nothing and returns null.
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
    // Holding a copy of `sql` keeps its shared data alive, so no other string can take over the
    // pointer compared above.
    m_lastSql = sql;
    m_lastNative = *found;
    return m_lastNative;
}

// Binds as QtSql does: integers and Booleans as integers, an invalid QVariant as NULL, texts
// as UTF-8 (the encoding of the database; a null text as ''), kept in m_utf8 until the next
// row so that SQLite need not copy them.
bool StatementCache::bindNative(void *handle, const QVariantList &values) {
    auto *statement = static_cast<sqlite3_stmt *>(handle);
    // The buffers only grow, so earlier buffers are reused. Each bound text stays valid until its
    // slot is rebound, as SQLITE_STATIC requires.
    if (m_utf8.size() < size_t(values.size())) {
        m_utf8.resize(size_t(values.size()));
    }
    int bound = SQLITE_OK;
    // Binding stops at the first failure. SQLite counts parameters from 1, so values[0] binds to
    // the first placeholder.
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
                // A Boolean is stored as 1 or 0.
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
                // A QString is encoded straight into the reused buffer: the buffer is sized to the
                // encoder's upper bound, then cut back to the bytes actually written.
                if (value.typeId() == QMetaType::QString) {
                    const QString &text = *static_cast<const QString *>(value.constData());
                    QStringEncoder encoder(QStringEncoder::Utf8);
                    utf8.resize(encoder.requiredSpace(text.size()));
                    utf8.truncate(encoder.appendToBuffer(utf8.data(), text) - utf8.data());
                } else {
                    // Any other type is bound through its QString form.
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

// Without values, the call goes to SqlDatabase::exec and nothing is cached. SQLite runs its own
// cached statements, which belong to one handle; a different handle clears the cache first. Other
// engines reuse QtSql queries prepared once per text.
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
            // A statement that yields rows counts as done after its first step; the remaining rows
            // are not read.
            done = result == SQLITE_DONE || result == SQLITE_ROW;
        }
        if (!done) {
            setOutError(error, sqliteError(handle));
        }
        // Resetting and clearing the bindings lets the cached statement run again. It also keeps a
        // value from this call out of a later call that binds fewer values.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return done;
    }
    // This is the path for engines other than SQLite; a failed prepare is not cached.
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
    // Releases the result while keeping the query prepared for the next call with the same text.
    query->finish();
    return true;
}

}  // namespace SqlDatabase
