#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>

#include <optional>

// The options by which the programs (host, command-line tool, orvant-createdb) open a CAPP
// database on PostgreSQL: --pg CONNINFO, the libpq connection string itself, or --pg-file
// FILE, a file that holds it. The command line of a process can be read by every user of the
// machine; a password belongs in --pg-file, PGPASSWORD, the password file (~/.pgpass,
// PGPASSFILE) or a service (PGSERVICE), where libpq finds it.
struct PostgresOptions {
    PostgresOptions();
    QList<QCommandLineOption> all() const { return {pg, pgFile}; }

    // The connection string given by either option, empty when neither is set; nullopt with
    // the reason when both are, or the file cannot be read or holds nothing. Warns on standard
    // error when the command line carries a password (or another secret libpq keeps), and when
    // a file with one can be read by other users.
    std::optional<QString> read(const QCommandLineParser &parser, QString *error) const;

    QCommandLineOption pg;
    QCommandLineOption pgFile;
};
