// The data of the whole-process benchmark (tests/bench/whole-process): a configuration of every
// page at a size given by its number of processes, and what the programs need to load it.
//   bench_generate pdm FILE PROCESSES
//       writes the application server's description of a PDM database "СИНТЕЗ" that holds
//       every PDM name the configuration uses (import it with `orvant-appserver import`)
//   bench_generate data DIR SERVER PROCESSES [--pg CONNINFO]
//       lays out a host data directory in DIR (Data.ini naming the application server SERVER)
//       whose CAPP database holds the configuration and nothing else: the SQLite file in DIR,
//       or with --pg a database "orvant_bench_whole" made afresh on that server; prints the
//       libpq connection string of that database
//   bench_generate drop CONNINFO
//       drops that database again
// The sizes grow with the processes as the other benchmarks' do at 500 processes (641,450 rows):
// 10 objects in every group with 5 mappings each, a filter per 5 processes, 3 document copy
// rules per 5 processes, 2 kit and 2 change entries per 5 processes with 30 mappings each.
#include "host/demodata.h"
#include "platform/cappdatabaseparams.h"
#include "platform/sqldatabase.h"
#include "schema/cappschema.h"
#include "support/configgenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>

#include <algorithm>

namespace {

const char kDatabase[] = "orvant_bench_whole";

ConfigShape shapeOf(int processes) {
    ConfigShape shape{processes, 10, 5, 0};
    shape.filters = std::max(1, processes / 5);
    shape.filterTypes = 20;
    shape.filterLinks = 5;
    shape.filterChildren = 10;
    shape.docObjects = std::max(1, processes * 3 / 5);
    shape.docsPerObject = 10;
    shape.kitEntries = std::max(1, processes * 2 / 5);
    shape.changeEntries = shape.kitEntries;
    shape.listMappings = 30;
    return shape;
}

int fail(const QString &error) {
    QTextStream(stderr) << "bench_generate: " << error << Qt::endl;
    return 1;
}

// The PostgreSQL server's connection of `connInfo` as its administrator, and the parameters of
// the benchmark's database on it.
std::optional<CappDatabaseParams> benchParams(const QString &connInfo, QSqlDatabase *admin,
                                              QString *error) {
    auto params = CappDatabaseParams::fromConnInfo(connInfo, error);
    if (!params) {
        return std::nullopt;
    }
    *admin = SqlDatabase::open(*params, QStringLiteral("admin"), error);
    if (!admin->isValid()) {
        return std::nullopt;
    }
    params->database = QLatin1String(kDatabase);
    return params;
}

int writeData(const QString &directory, const QString &server, const ConfigShape &shape,
              const QString &pgConnInfo) {
    QString error;
    if (!DemoData::write(directory, {server, {}}, &error)) {
        return fail(error);
    }
    std::optional<CappDatabaseParams> params =
        CappDatabaseParams::sqlite(QDir(directory).filePath(QStringLiteral("capp.sqlite")));
    if (!pgConnInfo.isEmpty()) {
        QSqlDatabase admin;
        params = benchParams(pgConnInfo, &admin, &error);
        if (!params ||
            !SqlDatabase::exec(admin,
                               QStringLiteral("drop database if exists %1 with (force)")
                                   .arg(QLatin1String(kDatabase)),
                               {}, &error) ||
            !SqlDatabase::exec(admin,
                               QStringLiteral("create database %1").arg(QLatin1String(kDatabase)),
                               {}, &error)) {
            return fail(error);
        }
    }
    const QSqlDatabase db = SqlDatabase::open(*params, QStringLiteral("capp"), &error);
    if (!db.isValid() || !CappSchema::create(db, &error)) {
        return fail(error);
    }
    for (const QString &table : CappSchema::tableNames()) {
        if (!SqlDatabase::exec(db, QStringLiteral("delete from ") + table, {}, &error)) {
            return fail(error);
        }
    }
    if (!generateConfig(db, shape, &error)) {
        return fail(error);
    }
    if (!pgConnInfo.isEmpty()) {
        SqlDatabase::exec(db, QStringLiteral("vacuum analyze"));
        QTextStream(stdout) << params->connInfo() << Qt::endl;
    }
    return 0;
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const QString command = arguments.value(0);
    if (command == u"pdm" && arguments.size() == 3) {
        QFile file(arguments[1]);
        const QJsonObject description =
            generatedPdmDescription(shapeOf(arguments[2].toInt()), QStringLiteral("СИНТЕЗ"));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QJsonDocument(description).toJson()) < 0) {
            return fail(file.fileName() + QStringLiteral(": ") + file.errorString());
        }
        return 0;
    }
    if (command == u"data" &&
        (arguments.size() == 4 || (arguments.size() == 6 && arguments[4] == u"--pg"))) {
        return writeData(arguments[1], arguments[2], shapeOf(arguments[3].toInt()),
                         arguments.value(5));
    }
    if (command == u"drop" && arguments.size() == 2) {
        QString error;
        QSqlDatabase admin;
        if (!benchParams(arguments[1], &admin, &error) ||
            !SqlDatabase::exec(admin,
                               QStringLiteral("drop database if exists %1 with (force)")
                                   .arg(QLatin1String(kDatabase)),
                               {}, &error)) {
            return fail(error);
        }
        return 0;
    }
    return fail(
        QStringLiteral("usage: bench_generate pdm FILE PROCESSES | data DIR SERVER "
                       "PROCESSES [--pg CONNINFO] | drop CONNINFO"));
}
