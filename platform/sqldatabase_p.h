#pragma once

// What the sources of SqlDatabase share among themselves and nothing else uses: the engines'
// own handles behind a QtSql connection, rows read through them, PostgreSQL's COPY, and the
// driver's options of a connection's parameters. For the sources of platform/ only, which
// link libpq and SQLite.

#include <QByteArray>
#include <QByteArrayView>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <functional>
#include <optional>

struct CappDatabaseParams;

namespace SqlDatabase::Private {

// ---- sqldatabase.cpp

// Whether the connection is one of Qt's PostgreSQL driver.
bool isPostgres(const QSqlDatabase &db);

// ---- cappdatabaseparams.cpp

// The connect options for Qt's PostgreSQL driver: every keyword that has no field of
// QSqlDatabase, quoted. The driver turns every ";" of its options into a blank, so a value
// with one cannot be passed.
std::optional<QString> postgresConnectOptions(const CappDatabaseParams &params, QString *error);

// ---- sqliteaccess.cpp

// The library handle of an open SQLite connection; null for other engines.
sqlite3 *sqliteHandle(const QSqlDatabase &db);
// A cell of the current row as text, as the library stores it (a NULL as a null text).
QString nativeText(sqlite3_stmt *statement, int column);
// Prepares `sql`, hands the statement to `prepared` once and to `row` at every row. False
// with the library's text when preparing or stepping fails.
bool forEachNativeRow(sqlite3 *handle, const QString &sql, QString *error,
                      const std::function<void(sqlite3_stmt *)> &prepared,
                      const std::function<void(sqlite3_stmt *)> &row);

// ---- postgrescopy.cpp

// The libpq connection of an open PostgreSQL connection; null for other engines. Qt names the
// handle's type after the structure behind libpq's typedef ("pg_conn*" in Qt 6); the typedef's
// own name is accepted too.
PGconn *postgresHandle(const QSqlDatabase &db);
// Runs a query on libpq and hands its result's description to `columns` once, then every
// row's cells as UTF-8 (a NULL as a null view) to `row`. The rows come as a COPY of the
// query's result, read while the server still sends them: no result is held whole, and the
// rows are handled while the server produces the next ones. False with the server's text.
bool forEachPostgresRow(PGconn *connection, const QString &sql, QString *error,
                        const std::function<void(const PGresult *)> &columns,
                        const std::function<void(const QByteArrayView *cells)> &row);
// Opens COPY ... FROM STDIN into `table` (with its column list `columns`, may be empty).
// False with the server's text.
bool startCopy(PGconn *connection, const QString &table, const QString &columns, QString *error);
// Sends rows of an open COPY. False when they could not be sent (the connection broke, or the
// server ended the COPY after refusing a row: endCopy() tells why).
bool sendCopy(PGconn *connection, QByteArrayView data);
// Ends an open COPY, or abandons it with `abandon` as the reason, and reads the server's
// answer. False with its text when the rows were not written.
bool endCopy(PGconn *connection, QString *error, const char *abandon = nullptr);
// Sends `data` and ends the COPY. The end is read even when sending failed, so that the
// connection is left out of COPY mode and the server's reason for stopping is known.
bool sendAndEndCopy(PGconn *connection, QByteArrayView data, QString *error);
// The types a gathered row may hold: those QtSql writes as plain literals.
bool bulkType(int type);
// Appends one row in COPY's text format, each value as the statement would have stored it:
// texts as they are (a null text as ''), integers in decimal, Booleans as "true"/"false",
// numbers in their shortest exact form, an invalid QVariant as NULL.
void appendCopyRow(QByteArray &data, const QVariantList &values);

}  // namespace SqlDatabase::Private
