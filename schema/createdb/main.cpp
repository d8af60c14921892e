// Creates a fresh CAPP database (or the missing settings tables of an existing one).
#include "platform/postgresoptions.h"
#include "platform/privatefile.h"
#include "platform/sqldatabase.h"
#include "schema/cappschema.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

// Exit codes: 2 for usage errors (no target, both targets, an unreadable Postgres value), 1 when
// the file or the tables cannot be created, 0 on success.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvant-createdb"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Creates the integration settings tables in a CAPP database."));
    parser.addHelpOption();
    const QCommandLineOption sqliteOption(
        QStringLiteral("sqlite"),
        QStringLiteral("SQLite database file (created with mode 0600 when missing)."),
        QStringLiteral("file"));
    const PostgresOptions postgres;
    parser.addOption(sqliteOption);
    parser.addOptions(postgres.all());
    parser.process(app);

    QTextStream err(stderr);
    const bool postgresGiven = parser.isSet(postgres.pg) || parser.isSet(postgres.pgFile);
    // The two sides are equal when both a file and a Postgres target are given or when neither is;
    // --pg and --pg-file together count as a single Postgres choice here.
    if (parser.isSet(sqliteOption) == postgresGiven) {
        err << "Give exactly one of --sqlite FILE, --pg CONNINFO or --pg-file FILE.\n";
        return 2;
    }
    CappDatabaseParams params;
    QString error;
    if (parser.isSet(sqliteOption)) {
        params = CappDatabaseParams::sqlite(parser.value(sqliteOption));
        // A new database is for its owner alone; one that exists keeps the mode it was
        // given, as others may share it.
        if (!QFileInfo::exists(params.fileName) && !PrivateFile::create(params.fileName, &error)) {
            err << "Cannot create " << params.fileName << ": " << error << '\n';
            return 1;
        }
    } else {
        // When read fails, parsing is skipped and the error it left is reported under --pg-file if
        // that option was set, otherwise under --pg.
        const auto connInfo = postgres.read(parser, &error);
        const auto parsed =
            connInfo ? CappDatabaseParams::fromConnInfo(*connInfo, &error) : std::nullopt;
        if (!parsed) {
            err << "Bad " << (parser.isSet(postgres.pgFile) ? "--pg-file" : "--pg")
                << " value: " << error << '\n';
            return 2;
        }
        params = *parsed;
    }

    const QString connection = QStringLiteral("createdb");
    bool ok = false;
    {
        QSqlDatabase db = SqlDatabase::open(params, connection, &error);
        ok = db.isValid() && CappSchema::create(db, &error);
    }
    // The connection is closed on both the success and the failure paths, before the result is
    // reported.
    SqlDatabase::close(connection);
    if (!ok) {
        err << "Cannot create the tables: " << error << '\n';
        return 1;
    }
    QTextStream(stdout) << "Settings tables ready in " << params.describe() << '\n';
    return 0;
}
