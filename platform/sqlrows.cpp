// Reading the rows of a query as texts: on SQLite and PostgreSQL through the engine's own
// library (sqliteaccess.cpp, postgrescopy.cpp), on any other engine through QtSql.

#include "sqldatabase.h"
#include "platform/outerror.h"
#include "platform/sqldatabase_p.h"

#include <QSqlError>
#include <QSqlRecord>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace SqlDatabase {

using namespace Private;

// When this is false, forEachRow reads through QtSql instead.
bool hasNativeAccess(const QSqlDatabase &db) {
    return sqliteHandle(db) || postgresHandle(db);
}

// The engine decides the path: the SQLite handle is tried first, then libpq, then a QtSql query.
// One `cells` list is reused for every row and resized before each fill, so `row` may move its
// contents out. Column names are appended to `columns`, never cleared.
bool forEachRow(const QSqlDatabase &db, const QString &sql,
                const std::function<void(QStringList &cells)> &row, QStringList *columns,
                QString *error) {
    QStringList cells;
    if (sqlite3 *handle = sqliteHandle(db)) {
        int count = 0;
        return forEachNativeRow(
            handle, sql, error,
            [&](sqlite3_stmt *statement) {
                // The column count is taken once, when the statement is prepared, and every row
                // uses it.
                count = sqlite3_column_count(statement);
                for (int c = 0; columns && c < count; ++c) {
                    // sqlite3_column_name16 returns a zero-terminated UTF-16 name, and this
                    // QString constructor reads it up to the terminator.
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
    // On other engines a NULL becomes a null QString, and every other value becomes its toString()
    // form.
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
    // A failure in the middle of the scan is reported only after the rows before it have already
    // been handed to `row`.
    if (query->lastError().isValid()) {
        setOutError(error, errorText(query->lastError()));
        return false;
    }
    return true;
}

// The views handed to `row` are valid only during that call. On SQLite they point into the
// library's memory until the next step; on the fallback path they point into `utf8`, which the
// next row overwrites. The native paths clear `columns` first, while the fallback appends to it.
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
                    // sqlite3_column_text gives null for a NULL cell, which becomes a null view;
                    // numbers arrive already converted to text by the library.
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
    // Other engines read through forEachRow, and each text is re-encoded so the row can be handed
    // over as UTF-8 views.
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

// Each row's list is moved into the table. On failure the rows read so far are dropped and no
// table is returned.
std::optional<TextRows> readTexts(const QSqlDatabase &db, const QString &sql, QString *error) {
    TextRows table;
    if (!forEachRow(
            db, sql, [&](QStringList &cells) { table.rows.append(std::move(cells)); },
            &table.columns, error)) {
        return std::nullopt;
    }
    return table;
}

}  // namespace SqlDatabase
