// The integration page's load and save on a large configuration, next to what the database
// library itself needs for the same rows, measured in the same run:
//   load  against reading every row of ORVANTA1 to ORVANTA6: on SQLite with the C API, on
//         PostgreSQL with a COPY-out of each table through libpq (what psql does);
//   save  against writing the rows the save wrote, in one transaction: on SQLite with prepared
//         inserts of the C API, on PostgreSQL with a COPY-in of each table after the save's
//         own deletes;
//   memory held by the loaded tree against the bytes of the rows it read.
//   bench_integration [--pg CONNINFO | --pg-test] [processes] [objects per group]
//                     [mappings per object]
// --pg-test runs on the test cluster that ORVANT_TEST_PG names. On PostgreSQL the tables live
// in a schema of their own that is dropped at the end.
#include "bench/benchtools.h"
#include "control/connect/commonproc.h"
#include "control/frame/attributestore.h"
#include "control/frame/pagesettings.h"
#include "control/integration/integrationsettings.h"
#include "support/configgenerator.h"
#include "support/testdatabase.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Every baseline walks the tables in this order, and PostgresAccess stores its copied data by the
// index into this list, so the copy-in of kTables[t] sends the rows that snapshot() read from that
// same table.
const QStringList kTables = {"ORVANTA1", "ORVANTA2", "ORVANTA3",
                             "ORVANTA4", "ORVANTA5", "ORVANTA6"};

// The engine's own library on the benchmark's database: the baselines.
class RawAccess {
public:
    virtual ~RawAccess() = default;
    virtual QString name() const = 0;
    // Reads every row of the six tables; answers the bytes of their cells.
    virtual qint64 read() = 0;
    // Keeps the rows the tables hold now.
    virtual void snapshot() = 0;
    // Writes the kept rows into the emptied tables in one transaction.
    virtual void write() = 0;
    // Between timed runs, outside the timing: nothing by default.
    virtual void tidy() {}
    // The number of rows kept by snapshot().
    virtual qint64 rows() const = 0;
};

// Works on its own connection to the benchmark's SQLite file, so it sees what the page's
// connection has committed. snapshot() keeps every cell as text, and write() puts those texts back
// after emptying the tables.
class SqliteAccess : public RawAccess {
public:
    explicit SqliteAccess(const QString &fileName) {
        sqlite3_open(fileName.toUtf8().constData(), &m_db);
    }
    ~SqliteAccess() override { sqlite3_close(m_db); }
    QString name() const override { return QStringLiteral("SQLite C API read / prepared inserts"); }

    // Each cell is asked for as text before its size is read. This makes sqlite3_column_bytes
    // count the length of its UTF-8 text form, even for values stored as numbers. The text itself
    // is thrown away.
    qint64 read() override {
        qint64 bytes = 0;
        for (const QString &table : kTables) {
            sqlite3_stmt *statement = nullptr;
            sqlite3_prepare_v2(m_db, ("select * from " + table.toUtf8()).constData(), -1,
                               &statement, nullptr);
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

    // Each cell is copied into a QByteArray because the pointer that sqlite3_column_text hands
    // back only stays valid until the next step. A second call replaces the earlier snapshot.
    void snapshot() override {
        m_tables.clear();
        for (const QString &table : kTables) {
            TableRows rows{table, 0, {}};
            sqlite3_stmt *statement = nullptr;
            sqlite3_prepare_v2(m_db, ("select * from " + table.toUtf8()).constData(), -1,
                               &statement, nullptr);
            rows.columns = sqlite3_column_count(statement);
            while (sqlite3_step(statement) == SQLITE_ROW) {
                QList<QByteArray> row;
                for (int c = 0; c < rows.columns; ++c) {
                    const auto *text =
                        reinterpret_cast<const char *>(sqlite3_column_text(statement, c));
                    // A NULL cell comes back as a null pointer and is kept as a null QByteArray,
                    // which write() binds as NULL again.
                    row.append(text ? QByteArray(text, sqlite3_column_bytes(statement, c))
                                    : QByteArray());
                }
                rows.rows.append(row);
            }
            sqlite3_finalize(statement);
            m_tables.append(rows);
        }
    }

    // The deletes run before the transaction starts, and only the inserts run between begin and
    // commit.
    void write() override {
        for (const QString &table : kTables) {
            sqlite3_exec(m_db, ("delete from " + table.toUtf8()).constData(), nullptr, nullptr,
                         nullptr);
        }
        sqlite3_exec(m_db, "begin", nullptr, nullptr, nullptr);
        for (const TableRows &rows : m_tables) {
            // For a table of three columns this builds "insert into ORVANTA1 values (?,?,?)", with
            // one placeholder per column counted by snapshot().
            QByteArray sql = "insert into " + rows.table.toUtf8() + " values (";
            for (int c = 0; c < rows.columns; ++c) {
                sql += c ? ",?" : "?";
            }
            sql += ')';
            sqlite3_stmt *statement = nullptr;
            sqlite3_prepare_v2(m_db, sql.constData(), -1, &statement, nullptr);
            for (const QList<QByteArray> &row : rows.rows) {
                for (int c = 0; c < rows.columns; ++c) {
                    if (row[c].isNull()) {
                        sqlite3_bind_null(statement, c + 1);
                    } else {
                        // SQLITE_STATIC lets SQLite use the bytes without copying them. This holds
                        // because m_tables stays unchanged while write() runs.
                        sqlite3_bind_text(statement, c + 1, row[c].constData(), int(row[c].size()),
                                          SQLITE_STATIC);
                    }
                }
                // Every column is bound again for each row, so resetting the statement is enough
                // to reuse it for the next row.
                sqlite3_step(statement);
                sqlite3_reset(statement);
            }
            sqlite3_finalize(statement);
        }
        sqlite3_exec(m_db, "commit", nullptr, nullptr, nullptr);
    }

    // This is zero until snapshot() has run.
    qint64 rows() const override {
        qint64 count = 0;
        for (const TableRows &table : m_tables) {
            count += table.rows.size();
        }
        return count;
    }

private:
    struct TableRows {
        QString table;
        int columns = 0;
        QList<QList<QByteArray>> rows;  // null QByteArray: NULL
    };

    sqlite3 *m_db = nullptr;
    QList<TableRows> m_tables;
};

// What psql's \copy does, on a libpq connection of its own.
class PostgresAccess : public RawAccess {
public:
    // Builds a keyword=value connection string. Each text value is escaped and wrapped in single
    // quotes, so a password it's becomes 'it\'s', while the port goes in bare. The search-path
    // statement then runs on this connection, so the unqualified table names below reach the
    // benchmark's schema.
    PostgresAccess(const CappDatabaseParams &params, const QString &searchPath) {
        const auto quoted = [](QString value) {
            value.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
            return u'\'' + value + u'\'';
        };
        const QString connInfo =
            QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5")
                .arg(quoted(params.host))
                .arg(params.port)
                .arg(quoted(params.database), quoted(params.user), quoted(params.password));
        m_db = PQconnectdb(connInfo.toUtf8().constData());
        run(searchPath.toUtf8());
    }
    ~PostgresAccess() override { PQfinish(m_db); }
    QString name() const override {
        return QStringLiteral("libpq COPY out / COPY in after the same deletes");
    }
    // If the connection itself failed, libpq's message is returned. Otherwise it is the first
    // error that check() recorded.
    QString error() const {
        return PQstatus(m_db) == CONNECTION_OK ? m_error : QString::fromUtf8(PQerrorMessage(m_db));
    }

    // Adds up the lengths of the COPY text lines, delimiters and line ends included. The figure
    // therefore measures something other than SqliteAccess's sum of cell bytes.
    qint64 read() override {
        qint64 bytes = 0;
        for (const QString &table : kTables) {
            copyOut(table, [&](const char *, int size) { bytes += size; });
        }
        return bytes;
    }

    // libpq hands COPY data over one row per PQgetCopyData call, so counting the calls counts the
    // rows. The lines of one table are joined into one buffer per table.
    void snapshot() override {
        m_data.clear();
        m_rows = 0;
        for (const QString &table : kTables) {
            QByteArray &data = m_data.emplace_back();
            copyOut(table, [&](const char *line, int size) {
                data.append(line, size);
                ++m_rows;
            });
        }
    }

    // The deletes and the copy-ins share one transaction. The tables are emptied in this fixed
    // order, and only ORVANTA3 is restricted, to the rows chosen by
    // AttributeOwners::integrationRows().
    void write() override {
        run("begin");
        for (const char *table :
             {"ORVANTA6", "ORVANTA5", "ORVANTA3", "ORVANTA4", "ORVANTA2", "ORVANTA1"}) {
            run(QByteArray("delete from ") + table +
                (qstrcmp(table, "ORVANTA3") == 0
                     ? QByteArray(" where ") + AttributeOwners::integrationRows().toUtf8()
                     : QByteArray()));
        }
        for (qsizetype t = 0; t < kTables.size(); ++t) {
            PGresult *result =
                PQexec(m_db, ("copy " + kTables[t].toUtf8() + " from stdin").constData());
            check(result, PGRES_COPY_IN);
            const QByteArray &data = m_data[size_t(t)];
            // Data goes out in pieces of at most 1 MiB (1,048,576 bytes). A 2.5 MiB buffer takes
            // three calls of 1, 1 and 0.5 MiB, and each piece fits in the int that PQputCopyData
            // takes.
            constexpr qsizetype kChunk = 1 << 20;
            for (qsizetype at = 0; at < data.size(); at += kChunk) {
                PQputCopyData(m_db, data.constData() + at, int(std::min(kChunk, data.size() - at)));
            }
            // Ending with no error message finishes the copy normally. The next result reports how
            // the copy went, and the leftover results are drained so the connection is free for
            // the next command.
            PQputCopyEnd(m_db, nullptr);
            check(PQgetResult(m_db), PGRES_COMMAND_OK);
            while (PGresult *rest = PQgetResult(m_db)) {
                PQclear(rest);
            }
        }
        run("commit");
    }

    // Every timed write leaves as many dead rows: both sides start from vacuumed tables.
    void tidy() override { run("vacuum"); }

    qint64 rows() const override { return m_rows; }

private:
    // Only the first error is kept, and the result is cleared in every case. A null result reads
    // as PGRES_FATAL_ERROR and so also counts as a failure.
    void check(PGresult *result, ExecStatusType expected) {
        if (PQresultStatus(result) != expected && m_error.isEmpty()) {
            m_error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        }
        PQclear(result);
    }
    void run(const QByteArray &sql) { check(PQexec(m_db, sql.constData()), PGRES_COMMAND_OK); }

    // PQgetCopyData blocks and returns each row's length. It returns -1 at the end and -2 on
    // error, and both end the loop before the closing result is checked. The buffer is freed right
    // after the callback, so the callback must copy anything it keeps.
    void copyOut(const QString &table, const std::function<void(const char *, int)> &line) {
        check(PQexec(m_db, ("copy " + table.toUtf8() + " to stdout").constData()), PGRES_COPY_OUT);
        char *buffer = nullptr;
        int size = 0;
        while ((size = PQgetCopyData(m_db, &buffer, 0)) > 0) {
            line(buffer, size);
            PQfreemem(buffer);
        }
        check(PQgetResult(m_db), PGRES_COMMAND_OK);
        while (PGresult *rest = PQgetResult(m_db)) {
            PQclear(rest);
        }
    }

    PGconn *m_db = nullptr;
    QString m_error;
    std::vector<QByteArray> m_data;  // per table, as COPY writes it
    qint64 m_rows = 0;
};

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("pg"),
                      QStringLiteral("Run on PostgreSQL, in a schema of its own there."),
                      QStringLiteral("conninfo")});
    parser.addOption({QStringLiteral("pg-test"),
                      QStringLiteral("Run on the test cluster that ORVANT_TEST_PG names.")});
    parser.addPositionalArgument(QStringLiteral("processes"), QStringLiteral("500 by default"));
    parser.addPositionalArgument(QStringLiteral("per-group"), QStringLiteral("10 by default"));
    parser.addPositionalArgument(QStringLiteral("mappings"), QStringLiteral("5 by default"));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    // A missing argument takes the fallback, and any value below 1 becomes 1, including text that
    // toInt turns into 0: "0" or "abc" gives 1.
    const auto arg = [&](int i, int fallback) {
        return args.size() > i ? std::max(1, args[i].toInt()) : fallback;
    };
    const int processes = arg(0, 500);
    const int perGroup = arg(1, 10);
    const int mappings = arg(2, 5);

    const bool postgres =
        parser.isSet(QStringLiteral("pg")) || parser.isSet(QStringLiteral("pg-test"));
    // This has to happen before TestDatabase is built below, which reads the variable.
    if (parser.isSet(QStringLiteral("pg"))) {
        // The test database helper takes its server from there.
        qputenv("ORVANT_TEST_PG", parser.value(QStringLiteral("pg")).toUtf8());
    }
    TestDatabase database(
        QString::fromLatin1(postgres ? TestDatabase::kPostgres : TestDatabase::kSqlite));
    if (!database.skipReason().isEmpty() || !database.error().isEmpty()) {
        out << "setup failed: " << database.skipReason() << database.error() << Qt::endl;
        return 1;
    }
    const ConfigShape shape{processes, perGroup, mappings, 0};
    QString error;
    QElapsedTimer generating;
    generating.start();
    if (!generateConfig(database.db(), shape, &error)) {
        out << "generating failed: " << error << Qt::endl;
        return 1;
    }
    // Kept in milliseconds and printed in seconds after dividing by 1000.
    const double generated = generating.nsecsElapsed() / 1e6;
    std::unique_ptr<RawAccess> raw;
    // The libpq connection goes to the same database and schema as TestDatabase's. A connection
    // that fails is caught here, before any timing.
    if (postgres) {
        auto access =
            std::make_unique<PostgresAccess>(database.params(), database.searchPathStatement());
        if (!access->error().isEmpty()) {
            out << "cannot connect with libpq: " << access->error() << Qt::endl;
            return 1;
        }
        raw = std::move(access);
    } else {
        raw = std::make_unique<SqliteAccess>(database.params().fileName);
    }

    TCommonProc proc;
    attachGeneratedConfig(proc, database.db(), shape);
    IntegrationSettings page;

    qint64 bytes = 0;
    // The best of three reads. Every read returns the same sum, so bytes keeps the last one.
    const double rawRead = bestOf(3, [&] { bytes = raw->read(); });
    // The growth in resident memory across the first load into the fresh page, in KiB.
    const qint64 before = residentKiB();
    page.load(proc);
    const qint64 held = residentKiB() - before;
    // Each load into an empty page: releasing the previous tree is the free step's cost.
    double load = 1e300;
    // Three timed loads, keeping the fastest. Starting from 1e300 means the first run always sets
    // the value.
    for (int i = 0; i < 3; ++i) {
        page.release();
        QElapsedTimer timer;
        timer.start();
        page.load(proc);
        load = std::min(load, timer.nsecsElapsed() / 1e6);
    }
    if (!proc.ValidationErrors.isEmpty() || !proc.LoadFailures.isEmpty()) {
        out << "unexpected report line: " << (proc.LoadFailures + proc.ValidationErrors).first()
            << Qt::endl;
        return 1;
    }
    // The save and the baseline take turns, each from tidied tables.
    double save = 1e300;
    double rawWrite = 1e300;
    bool saved = true;
    // Each round first tidies the tables (a vacuum on PostgreSQL), times one save, tidies again
    // and times the raw write. The snapshot is taken only after the first save, so the baseline
    // writes the rows the save produced.
    for (int i = 0; i < 3; ++i) {
        raw->tidy();
        // The save runs first and its result is then combined with saved, so every round saves,
        // and one failure leaves saved false.
        save = std::min(save, bestOf(1, [&] { saved = [&] {
            SaveRun run;
            return page.save(proc, run);
        }() && saved; }));
        if (i == 0) {
            raw->snapshot();
        }
        raw->tidy();
        rawWrite = std::min(rawWrite, bestOf(1, [&] { raw->write(); }));
    }
    // Only PostgresAccess records errors, so on SQLite this check never fails.
    if (auto *pg = dynamic_cast<PostgresAccess *>(raw.get()); pg && !pg->error().isEmpty()) {
        out << "baseline failed: " << pg->error() << Qt::endl;
        return 1;
    }
    if (!saved) {
        out << "the save failed" << Qt::endl;
        return 1;
    }

    out << QStringLiteral(
               "%1: %2 processes, %3 objects per group, %4 mappings per object: %5 rows, "
               "%6 KiB of cells (generated in %7 s)")
               .arg(postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"))
               .arg(processes)
               .arg(perGroup)
               .arg(mappings)
               .arg(raw->rows())
               .arg(bytes / 1024)
               .arg(generated / 1000, 0, 'f', 1)
        << Qt::endl;
    out << QStringLiteral("baseline: %1").arg(raw->name()) << Qt::endl;
    // The load aim is a ratio of 2 on PostgreSQL and 3 on SQLite.
    out << QStringLiteral("load   %1 ms, raw read  %2 ms: ratio %3 (aim: under %4)")
               .arg(load, 0, 'f', 1)
               .arg(rawRead, 0, 'f', 1)
               .arg(load / rawRead, 0, 'f', 2)
               .arg(postgres ? 2 : 3)
        << Qt::endl;
    out << QStringLiteral("save   %1 ms, raw write %2 ms: ratio %3 (aim: under 1.5)")
               .arg(save, 0, 'f', 1)
               .arg(rawWrite, 0, 'f', 1)
               .arg(save / rawWrite, 0, 'f', 2)
        << Qt::endl;
    // Both figures are turned into bytes, and max(bytes, 1) avoids dividing by zero when no cell
    // was read. For example, 20,480 KiB held against 4,194,304 bytes read gives 20,971,520 /
    // 4,194,304 = 5.0.
    out << QStringLiteral(
               "memory held by the loaded tree %1 KiB, %2 times the bytes read (aim: "
               "under 10)")
               .arg(held)
               .arg(double(held) * 1024 / double(std::max<qint64>(bytes, 1)), 0, 'f', 1)
        << Qt::endl;
    return 0;
}
