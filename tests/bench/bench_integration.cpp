// The integration page's load and save on a large configuration, next to what the SQLite
// library itself needs for the same rows, measured in the same run:
//   load  against reading every row of ORVANTA1 to ORVANTA6 with the SQLite C API;
//   save  against inserting the rows the save wrote, in one transaction, with the C API;
//   memory held by the loaded tree against the bytes of the rows it read.
//   bench_integration [processes] [objects per group] [mappings per object]
#include "bench/benchtools.h"
#include "control/connect/commonproc.h"
#include "support/configgenerator.h"
#include "control/frame/pagesettings.h"
#include "control/integration/integrationsettings.h"
#include "support/testdatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>
#include <functional>

namespace {

const QStringList kTables = {"ORVANTA1", "ORVANTA2", "ORVANTA3",
                             "ORVANTA4", "ORVANTA5", "ORVANTA6"};

// Every row of the six tables read with the C API; answers the bytes of their cells.
qint64 readRaw(sqlite3 *db) {
    qint64 bytes = 0;
    for (const QString &table : kTables) {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, ("select * from " + table.toUtf8()).constData(), -1, &statement,
                           nullptr);
        const int columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                sqlite3_column_text(statement, c);
                bytes += sqlite3_column_bytes(statement, c);
            }
        }
        sqlite3_finalize(statement);
    }
    return bytes;
}

struct TableRows {
    QString table;
    int columns = 0;
    QList<QList<QByteArray>> rows;  // null QByteArray: NULL
};

QList<TableRows> snapshot(sqlite3 *db) {
    QList<TableRows> tables;
    for (const QString &table : kTables) {
        TableRows rows{table, 0, {}};
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, ("select * from " + table.toUtf8()).constData(), -1, &statement,
                           nullptr);
        rows.columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QList<QByteArray> row;
            for (int c = 0; c < rows.columns; ++c) {
                const auto *text =
                    reinterpret_cast<const char *>(sqlite3_column_text(statement, c));
                row.append(text ? QByteArray(text, sqlite3_column_bytes(statement, c))
                                : QByteArray());
            }
            rows.rows.append(row);
        }
        sqlite3_finalize(statement);
        tables.append(rows);
    }
    return tables;
}

// Empties the tables, then inserts `tables` in one transaction with prepared statements.
void insertRaw(sqlite3 *db, const QList<TableRows> &tables) {
    for (const QString &table : kTables) {
        sqlite3_exec(db, ("delete from " + table.toUtf8()).constData(), nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    for (const TableRows &rows : tables) {
        QByteArray sql = "insert into " + rows.table.toUtf8() + " values (";
        for (int c = 0; c < rows.columns; ++c) {
            sql += c ? ",?" : "?";
        }
        sql += ')';
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
        for (const QList<QByteArray> &row : rows.rows) {
            for (int c = 0; c < rows.columns; ++c) {
                if (row[c].isNull()) {
                    sqlite3_bind_null(statement, c + 1);
                } else {
                    sqlite3_bind_text(statement, c + 1, row[c].constData(), int(row[c].size()),
                                      SQLITE_STATIC);
                }
            }
            sqlite3_step(statement);
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const auto arg = [&](int i, int fallback) {
        return argc > i ? std::max(1, QString::fromLocal8Bit(argv[i]).toInt()) : fallback;
    };
    const int processes = arg(1, 500);
    const int perGroup = arg(2, 10);
    const int mappings = arg(3, 5);
    QTextStream out(stdout);

    TestDatabase database(QString::fromLatin1(TestDatabase::kSqlite));
    if (!database.error().isEmpty()) {
        out << "setup failed: " << database.error() << Qt::endl;
        return 1;
    }
    const ConfigShape shape{processes, perGroup, mappings, 0};
    QString error;
    if (!generateConfig(database.db(), shape, &error)) {
        out << "generating failed: " << error << Qt::endl;
        return 1;
    }
    sqlite3 *raw = nullptr;
    sqlite3_open(database.params().fileName.toUtf8().constData(), &raw);

    TCommonProc proc;
    attachGeneratedConfig(proc, database.db(), shape);
    IntegrationSettings page;

    qint64 bytes = 0;
    const double rawRead = bestOf(3, [&] { bytes = readRaw(raw); });
    const qint64 before = residentKiB();
    page.load(proc);
    const qint64 held = residentKiB() - before;
    // Each load into an empty page: releasing the previous tree is the free step's cost.
    double load = 1e300;
    for (int i = 0; i < 3; ++i) {
        page.release();
        QElapsedTimer timer;
        timer.start();
        page.load(proc);
        load = std::min(load, timer.nsecsElapsed() / 1e6);
    }
    if (!proc.ValidationErrors.isEmpty()) {
        out << "unexpected report line: " << proc.ValidationErrors.first() << Qt::endl;
        return 1;
    }
    const double save = bestOf(3, [&] {
        SaveRun run;
        page.save(proc, run);
    });
    const QList<TableRows> written = snapshot(raw);
    qint64 rows = 0;
    for (const TableRows &table : written) {
        rows += table.rows.size();
    }
    const double rawInsert = bestOf(3, [&] { insertRaw(raw, written); });
    sqlite3_close(raw);

    out << QStringLiteral(
               "configuration: %1 processes, %2 objects per group, %3 mappings per "
               "object: %4 rows, %5 KiB of cells")
               .arg(processes)
               .arg(perGroup)
               .arg(mappings)
               .arg(rows)
               .arg(bytes / 1024)
        << Qt::endl;
    out << QStringLiteral("load   %1 ms, raw read   %2 ms: ratio %3 (aim: under 3)")
               .arg(load, 0, 'f', 1)
               .arg(rawRead, 0, 'f', 1)
               .arg(load / rawRead, 0, 'f', 2)
        << Qt::endl;
    out << QStringLiteral("save   %1 ms, raw insert %2 ms: ratio %3 (aim: under 1.5)")
               .arg(save, 0, 'f', 1)
               .arg(rawInsert, 0, 'f', 1)
               .arg(save / rawInsert, 0, 'f', 2)
        << Qt::endl;
    out << QStringLiteral(
               "memory held by the loaded tree %1 KiB, %2 times the bytes read (aim: "
               "under 10)")
               .arg(held)
               .arg(double(held) * 1024 / double(std::max<qint64>(bytes, 1)), 0, 'f', 1)
        << Qt::endl;
    return 0;
}
