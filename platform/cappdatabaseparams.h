#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The parameters of a connection to the CAPP database: an SQLite file, or a PostgreSQL
// database reached by libpq's connection keywords. SqlDatabase::open() opens them
// (platform/sqldatabase.h).
struct CappDatabaseParams {
    enum class Engine { SQLite, PostgreSQL };

    Engine engine = Engine::SQLite;
    QString fileName;  // SQLite
    // PostgreSQL: the keywords of a libpq connection string. What is left empty is not passed,
    // so that libpq takes it as psql does: from the service (PGSERVICE), its environment
    // (PGHOST, PGPORT, PGDATABASE, PGUSER, PGPASSWORD, ...) or the password file (~/.pgpass,
    // PGPASSFILE), else its defaults.
    QString host;
    QString port;  // a number, or one per host of a list ("5432,5433")
    QString database;
    QString user;
    QString password;
    // Every other keyword the string gives (sslmode, passfile, service, connect_timeout,
    // hostaddr, options, ...), with its value, in libpq's order: passed as given.
    QList<std::pair<QString, QString>> options;

    static CappDatabaseParams sqlite(const QString &fileName);
    // Reads a libpq connection string, "host=H port=P dbname=D user=U sslmode=require ..." (any
    // keyword libpq knows, values single-quoted with backslash escapes where needed) or a URI
    // "postgresql://...", as libpq itself reads it. Unknown keywords, a bad port and a
    // connect_timeout under a second are refused with the reason.
    static std::optional<CappDatabaseParams> fromConnInfo(const QString &connInfo,
                                                          QString *error = nullptr);
    // A description for messages, "PostgreSQL capp on db:5432 as admin (service s)" with what
    // is given, never a password.
    QString describe() const;
    // The keywords given whose values libpq keeps secret (password, sslpassword): a program
    // warns when they stand in its command line, which every local user can read.
    QStringList secretKeywords() const;
    // The value of a keyword of `options`; a null text when it is not given.
    QString option(const QString &keyword) const;
    // The libpq connection string of these parameters, the password included, every value
    // quoted: for a libpq connection of one's own, or a file for a program's --pg-file.
    QString connInfo() const;
};
