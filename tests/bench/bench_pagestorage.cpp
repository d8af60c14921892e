// A page's load and save on a large generated configuration, next to what the database
// library itself needs for the same rows, measured in the same run:
//   load  against reading every row of the page's tables: on SQLite with the C API, on
//         PostgreSQL with a COPY-out of each table through libpq (what psql does);
//   save  against writing the rows the save wrote, in one transaction: on SQLite with prepared
//         inserts of the C API, on PostgreSQL with a COPY-in of each table after the save's
//         own deletes;
//   memory held by the loaded tree against the bytes of the rows it read.
//   bench_pagestorage [--page integration|filters|documentCopy|kitList|changeList|all]
//                     [--pg CONNINFO | --pg-test] [sizes...]
// The sizes are the page's (see kPages); `all` generates every page's configuration at its
// default sizes and reports each page and the whole load and Save-all. --pg-test runs on the test
// cluster that ORVANT_TEST_PG names. On PostgreSQL the tables live in a schema of their own that is
// dropped at the end.
#include "bench/benchtools.h"
#include "control/connect/commonproc.h"
#include "control/frame/attributestore.h"
#include "control/frame/pagesettings.h"
#include "control/pages/pagelist.h"
#include "control/textform/settingsimport.h"
#include "control/textform/settingstext.h"
#include "platform/heapretention.h"
#include "schema/attributeowners.h"
#include "support/configgenerator.h"
#include "support/testdatabase.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonValue>
#include <QTextStream>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// A page as the benchmark drives it: its tables, the deletes its save starts with, and the
// configuration its sizes generate.
struct PageBench {
    const char *key;  // as in the page list
    QStringList tables;
    QList<QByteArray> deletes;  // in the save's order
    QStringList sizeNames;
    QList<int> defaultSizes;
    ConfigShape (*shape)(const QList<int> &sizes);
};

// A table of a page, or the page's rows of ORVANTA3.
QString a3RowsOf(AttributeOwners::Writer writer) {
    return QStringLiteral("ORVANTA3 where ") + AttributeOwners::rowsOf(writer);
}
QByteArray deleteA3RowsOf(AttributeOwners::Writer writer) {
    return "delete from " + a3RowsOf(writer).toUtf8();
}

ConfigShape listShape(int kits, int changes, int mappings) {
    ConfigShape shape{0, 1, 0, 0};
    shape.kitEntries = kits;
    shape.changeEntries = changes;
    shape.listMappings = mappings;
    return shape;
}

const PageBench kPages[] = {
    {"integration",
     {"ORVANTA1", "ORVANTA2", a3RowsOf(AttributeOwners::Integration), "ORVANTA4", "ORVANTA5",
      "ORVANTA6"},
     {"delete from ORVANTA6", "delete from ORVANTA5", deleteA3RowsOf(AttributeOwners::Integration),
      "delete from ORVANTA4", "delete from ORVANTA2", "delete from ORVANTA1"},
     {"processes", "objects per group", "mappings per object"},
     {500, 10, 5},
     [](const QList<int> &n) {
         return ConfigShape{n[0], n[1], n[2], 0};
     }},
    {"filters",
     {"ORVANTF1", "ORVANTF2", "ORVANTF3", "ORVANTF4", "ORVANTF5"},
     {"delete from ORVANTF5", "delete from ORVANTF4", "delete from ORVANTF3",
      "delete from ORVANTF2", "delete from ORVANTF1"},
     {"filters", "parent types per filter", "links per type", "child types per link"},
     {100, 20, 5, 10},
     [](const QList<int> &n) {
         ConfigShape shape{0, 1, 0, 0};
         shape.filters = n[0];
         shape.filterTypes = n[1];
         shape.filterLinks = n[2];
         shape.filterChildren = n[3];
         return shape;
     }},
    {"documentCopy",
     {"ORVANTA10", "ORVANTA11"},
     {"delete from ORVANTA11", "delete from ORVANTA10"},
     {"object types", "documents per object type"},
     {300, 10},
     [](const QList<int> &n) {
         ConfigShape shape{0, n[0], 0, 0};  // as many generated object types as rules
         shape.docObjects = n[0];
         shape.docsPerObject = n[1];
         return shape;
     }},
    {"kitList",
     {"ORVANT_PACK", a3RowsOf(AttributeOwners::Kit)},
     {deleteA3RowsOf(AttributeOwners::Kit), "delete from ORVANT_PACK"},
     {"kit entries", "mappings per entry"},
     {200, 30},
     [](const QList<int> &n) { return listShape(n[0], 0, n[1]); }},
    {"changeList",
     {"ORVANT_CHANGINGS", a3RowsOf(AttributeOwners::ChangeList)},
     {deleteA3RowsOf(AttributeOwners::ChangeList), "delete from ORVANT_CHANGINGS"},
     {"change entries", "mappings per entry"},
     {200, 30},
     [](const QList<int> &n) { return listShape(0, n[0], n[1]); }},
};

// Every page's configuration at its default sizes, in one database.
ConfigShape allPagesShape() {
    ConfigShape shape{500, 10, 5, 0};
    shape.filters = 100;
    shape.filterTypes = 20;
    shape.filterLinks = 5;
    shape.filterChildren = 10;
    shape.docObjects = 300;
    shape.docsPerObject = 10;
    shape.kitEntries = 200;
    shape.changeEntries = 200;
    shape.listMappings = 30;
    return shape;
}

// The name of a table entry ("ORVANTA3 where ..." names ORVANTA3).
QByteArray tableName(const QString &table) {
    return table.section(u' ', 0, 0).toUtf8();
}

// The engine's own library on the benchmark's database: the baselines.
class RawAccess {
public:
    explicit RawAccess(const PageBench &page) : m_page(page) {}
    virtual ~RawAccess() = default;
    virtual QString name() const = 0;
    // Reads every row of the page's tables; answers the bytes of their cells.
    virtual qint64 read() = 0;
    // Keeps the rows the tables hold now.
    virtual void snapshot() = 0;
    // Writes the kept rows into the emptied tables in one transaction.
    virtual void write() = 0;
    // Between timed runs, outside the timing: nothing by default.
    virtual void tidy() {}
    // The number of rows kept by snapshot().
    virtual qint64 rows() const = 0;

protected:
    const PageBench &m_page;
};

class SqliteAccess : public RawAccess {
public:
    SqliteAccess(const PageBench &page, const QString &fileName) : RawAccess(page) {
        sqlite3_open(fileName.toUtf8().constData(), &m_db);
    }
    ~SqliteAccess() override { sqlite3_close(m_db); }
    QString name() const override { return QStringLiteral("SQLite C API read / prepared inserts"); }

    qint64 read() override {
        qint64 bytes = 0;
        for (const QString &table : m_page.tables) {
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

    void snapshot() override {
        m_tables.clear();
        for (const QString &table : m_page.tables) {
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
                    row.append(text ? QByteArray(text, sqlite3_column_bytes(statement, c))
                                    : QByteArray());
                }
                rows.rows.append(row);
            }
            sqlite3_finalize(statement);
            m_tables.append(rows);
        }
    }

    void write() override {
        for (const QByteArray &statement : m_page.deletes) {
            sqlite3_exec(m_db, statement.constData(), nullptr, nullptr, nullptr);
        }
        sqlite3_exec(m_db, "begin", nullptr, nullptr, nullptr);
        for (const TableRows &rows : m_tables) {
            QByteArray sql = "insert into " + tableName(rows.table) + " values (";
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
                        sqlite3_bind_text(statement, c + 1, row[c].constData(), int(row[c].size()),
                                          SQLITE_STATIC);
                    }
                }
                sqlite3_step(statement);
                sqlite3_reset(statement);
            }
            sqlite3_finalize(statement);
        }
        sqlite3_exec(m_db, "commit", nullptr, nullptr, nullptr);
    }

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
    PostgresAccess(const PageBench &page, const CappDatabaseParams &params,
                   const QString &searchPath)
        : RawAccess(page) {
        m_db = PQconnectdb(params.connInfo().toUtf8().constData());
        run(searchPath.toUtf8());
    }
    ~PostgresAccess() override { PQfinish(m_db); }
    QString name() const override {
        return QStringLiteral("libpq COPY out / COPY in after the same deletes");
    }
    QString error() const {
        return PQstatus(m_db) == CONNECTION_OK ? m_error : QString::fromUtf8(PQerrorMessage(m_db));
    }

    qint64 read() override {
        qint64 bytes = 0;
        for (const QString &table : m_page.tables) {
            copyOut(table, [&](const char *, int size) { bytes += size; });
        }
        return bytes;
    }

    void snapshot() override {
        m_data.clear();
        m_rows = 0;
        for (const QString &table : m_page.tables) {
            QByteArray &data = m_data.emplace_back();
            copyOut(table, [&](const char *line, int size) {
                data.append(line, size);
                ++m_rows;
            });
        }
    }

    void write() override {
        run("begin");
        for (const QByteArray &statement : m_page.deletes) {
            run(statement);
        }
        for (qsizetype t = 0; t < m_page.tables.size(); ++t) {
            PGresult *result =
                PQexec(m_db, ("copy " + tableName(m_page.tables[t]) + " from stdin").constData());
            check(result, PGRES_COPY_IN);
            const QByteArray &data = m_data[size_t(t)];
            constexpr qsizetype kChunk = 1 << 20;
            for (qsizetype at = 0; at < data.size(); at += kChunk) {
                PQputCopyData(m_db, data.constData() + at, int(std::min(kChunk, data.size() - at)));
            }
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
    void check(PGresult *result, ExecStatusType expected) {
        if (PQresultStatus(result) != expected && m_error.isEmpty()) {
            m_error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        }
        PQclear(result);
    }
    void run(const QByteArray &sql) { check(PQexec(m_db, sql.constData()), PGRES_COMMAND_OK); }

    void copyOut(const QString &table, const std::function<void(const char *, int)> &line) {
        const QByteArray source =
            table.contains(u' ') ? "(select * from " + table.toUtf8() + ")" : table.toUtf8();
        check(PQexec(m_db, ("copy " + source + " to stdout").constData()), PGRES_COPY_OUT);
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

namespace {

struct Figures {
    double load = 1e300;
    double rawRead = 1e300;
    double save = 1e300;
    double rawWrite = 1e300;
    double drySave = 1e300;  // the save run dry: what each load and each review add
    // What the session keeps of a loaded page as the state stored: its JSON, or a copy of it
    // (made into JSON only when the review asks), and the memory each holds.
    double storedJson = 1e300;
    double storedCopy = 1e300;
    qint64 storedJsonKiB = 0;
    qint64 storedCopyKiB = 0;
    qint64 bytes = 0;
    qint64 rows = 0;
    qint64 heldKiB = 0;
};

std::unique_ptr<RawAccess> rawAccessFor(const PageBench &page, const TestDatabase &database,
                                        QString &error) {
    if (!database.isPostgres()) {
        return std::make_unique<SqliteAccess>(page, database.params().fileName);
    }
    auto access =
        std::make_unique<PostgresAccess>(page, database.params(), database.searchPathStatement());
    error = access->error();
    return access;
}

// One page's load and save against its raw read and write, each the best of three; false with
// `error` when something failed. `settings` is left loaded. Each save starts from `run`, as the
// pages before left it in a Save-all, and leaves it as a Save-all goes on.
bool measure(const PageBench &page, PageSettings &settings, TCommonProc &proc,
             const TestDatabase &database, SaveRun &run, Figures &figures, QString &error) {
    std::unique_ptr<RawAccess> raw = rawAccessFor(page, database, error);
    if (!error.isEmpty()) {
        return false;
    }
    figures.rawRead = bestOf(3, [&] { figures.bytes = raw->read(); });
    const qint64 before = residentKiB();
    settings.load(proc);
    figures.heldKiB = residentKiB() - before;
    // Each load into an empty page: releasing the previous tree is the free step's cost.
    for (int i = 0; i < 3; ++i) {
        settings.release();
        QElapsedTimer timer;
        timer.start();
        settings.load(proc);
        figures.load = std::min(figures.load, timer.nsecsElapsed() / 1e6);
    }
    if (!proc.ValidationErrors.isEmpty() || !proc.LoadFailures.isEmpty()) {
        error = QStringLiteral("unexpected report line: ") +
                (proc.LoadFailures + proc.ValidationErrors).first();
        return false;
    }
    {
        qint64 start = heapInUseKiB();
        QJsonValue json = settings.toJson();
        figures.storedJsonKiB = heapInUseKiB() - start;
        start = heapInUseKiB();
        std::unique_ptr<PageSettings> copy = settings.clone();
        figures.storedCopyKiB = heapInUseKiB() - start;
        figures.storedJson = bestOf(3, [&] { json = settings.toJson(); });
        figures.storedCopy = bestOf(3, [&] { copy = settings.clone(); });
    }
    figures.drySave = bestOf(3, [&] {
        SaveRun dry;
        dry.dryRun = true;
        settings.save(proc, dry);
    });
    // The save and the baseline take turns, each from tidied tables.
    bool saved = true;
    const SaveRun start = run;
    for (int i = 0; i < 3; ++i) {
        raw->tidy();
        run = start;
        figures.save =
            std::min(figures.save, bestOf(1, [&] { saved = settings.save(proc, run) && saved; }));
        if (i == 0) {
            raw->snapshot();
        }
        raw->tidy();
        figures.rawWrite = std::min(figures.rawWrite, bestOf(1, [&] { raw->write(); }));
    }
    figures.rows = raw->rows();
    if (auto *pg = dynamic_cast<PostgresAccess *>(raw.get()); pg && !pg->error().isEmpty()) {
        error = QStringLiteral("baseline failed: ") + pg->error();
        return false;
    }
    if (!saved) {
        error = QStringLiteral("the save failed");
        return false;
    }
    return true;
}

void print(QTextStream &out, const QString &what, const Figures &f, double loadAim) {
    out << QStringLiteral(
               "%1: load %2 ms, raw read %3 ms: ratio %4 (aim: under %5); "
               "save %6 ms, raw write %7 ms: ratio %8 (aim: under 1.5)")
               .arg(what)
               .arg(f.load, 0, 'f', 1)
               .arg(f.rawRead, 0, 'f', 1)
               .arg(f.load / f.rawRead, 0, 'f', 2)
               .arg(loadAim)
               .arg(f.save, 0, 'f', 1)
               .arg(f.rawWrite, 0, 'f', 1)
               .arg(f.save / f.rawWrite, 0, 'f', 2)
        << QStringLiteral("; dry save %1 ms: %2 of the load")
               .arg(f.drySave, 0, 'f', 1)
               .arg(f.drySave / f.load, 0, 'f', 2);
    if (f.storedJson < 1e300) {
        out << QStringLiteral(
                   "; state stored: JSON %1 ms, %2 MiB; copy %3 ms (%4 of the JSON), %5 MiB")
                   .arg(f.storedJson, 0, 'f', 1)
                   .arg(double(f.storedJsonKiB) / 1024, 0, 'f', 1)
                   .arg(f.storedCopy, 0, 'f', 1)
                   .arg(f.storedCopy / f.storedJson, 0, 'f', 2)
                   .arg(double(f.storedCopyKiB) / 1024, 0, 'f', 1);
    }
    out << Qt::endl;
}

}  // namespace

int main(int argc, char *argv[]) {
    retainFreedHeap();  // as the programs run
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("page"),
                      QStringLiteral("The page: integration (default), filters, documentCopy, "
                                     "kitList, changeList, or all of them."),
                      QStringLiteral("key"), QStringLiteral("integration")});
    parser.addOption({QStringLiteral("pg"),
                      QStringLiteral("Run on PostgreSQL, in a schema of its own there."),
                      QStringLiteral("conninfo")});
    parser.addOption({QStringLiteral("pg-test"),
                      QStringLiteral("Run on the test cluster that ORVANT_TEST_PG names.")});
    parser.addPositionalArgument(
        QStringLiteral("sizes"),
        QStringLiteral("integration: processes (500), objects per group (10), mappings per "
                       "object (5); filters: filters (100), parent types per filter (20), "
                       "links per type (5), child types per link (10); documentCopy: object "
                       "types (300), documents per object type (10); kitList, changeList: "
                       "entries (200), mappings per entry (30); all: none"));
    parser.process(app);
    const QString key = parser.value(QStringLiteral("page"));
    const bool all = key == u"all";
    QList<const PageBench *> pages;
    for (const PageBench &page : kPages) {
        if (all || key == QLatin1String(page.key)) {
            pages.append(&page);
        }
    }
    if (pages.isEmpty()) {
        out << "unknown page: " << key << Qt::endl;
        return 1;
    }
    ConfigShape shape = allPagesShape();
    QString sizesText = QStringLiteral("every page at its default sizes");
    if (!all) {
        const QStringList args = parser.positionalArguments();
        QList<int> sizes = pages.first()->defaultSizes;
        for (qsizetype i = 0; i < std::min(args.size(), sizes.size()); ++i) {
            sizes[i] = std::max(1, args[i].toInt());
        }
        shape = pages.first()->shape(sizes);
        QStringList named;
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            named.append(QString::number(sizes[i]) + u' ' + pages.first()->sizeNames[i]);
        }
        sizesText = named.join(QStringLiteral(", "));
    }

    const bool postgres =
        parser.isSet(QStringLiteral("pg")) || parser.isSet(QStringLiteral("pg-test"));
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
    QString error;
    QElapsedTimer generating;
    generating.start();
    if (!generateConfig(database.db(), shape, &error)) {
        out << "generating failed: " << error << Qt::endl;
        return 1;
    }
    out << QStringLiteral("%1: %2 (generated in %3 s)")
               .arg(postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"), sizesText)
               .arg(generating.nsecsElapsed() / 1e9, 0, 'f', 1)
        << Qt::endl;
    out << QStringLiteral("baseline: %1")
               .arg(postgres ? QStringLiteral("libpq COPY out / COPY in after the same deletes")
                             : QStringLiteral("SQLite C API read / prepared inserts"))
        << Qt::endl;

    TCommonProc proc;
    attachGeneratedConfig(proc, database.db(), shape);
    PageSet pageSet;  // in page-list order: a later page's save follows the earlier ones'
    Figures total{0, 0, 0, 0, 0, 0, 0};
    SaveRun run;  // carried from page to page, as in a Save-all
    for (const PageBench *page : std::as_const(pages)) {
        const auto entry =
            std::find_if(pageList().begin(), pageList().end(),
                         [&](const PageEntry &e) { return qstrcmp(e.key, page->key) == 0; });
        Figures figures;
        if (!measure(*page, *pageSet.settings(entry->slot), proc, database, run, figures, error)) {
            out << page->key << ": " << error << Qt::endl;
            return 1;
        }
        const double loadAim = postgres && qstrcmp(page->key, "integration") == 0 ? 2 : 3;
        print(out,
              QStringLiteral("\"%1\" (%2 rows, %3 KiB of cells)")
                  .arg(QString::fromUtf8(entry->caption))
                  .arg(figures.rows)
                  .arg(figures.bytes / 1024),
              figures, loadAim);
        if (!all) {  // later pages of a run reuse memory the earlier ones freed
            out << QStringLiteral(
                       "  memory held by the loaded tree %1 KiB, %2 times the bytes "
                       "read (aim: under 10)")
                       .arg(figures.heldKiB)
                       .arg(double(figures.heldKiB) * 1024 /
                                double(std::max<qint64>(figures.bytes, 1)),
                            0, 'f', 1)
                << Qt::endl;
        }
        total.load += figures.load;
        total.rawRead += figures.rawRead;
        total.save += figures.save;
        total.rawWrite += figures.rawWrite;
        total.rows += figures.rows;
    }
    if (pages.size() > 1) {
        print(out, QStringLiteral("all pages (%1 rows)").arg(total.rows), total, 3);
        // The whole configuration through the text form: an export as the tool prints it, an
        // import as the tool does it (read strictly, saved, read back and compared before the
        // commit).
        // The export writes to a file, as the tool writes to its standard output; the text the
        // import reads is made once.
        const QByteArray text =
            SettingsText::text(SettingsText::document(pageSet, QStringLiteral("X")));
        double exportDocument = 1e300;
        double exportText = 1e300;
        for (int i = 0; i < 3; ++i) {
            QFile file(QStringLiteral("/dev/null"));
            if (!file.open(QIODevice::WriteOnly)) {
                out << "no /dev/null: " << file.errorString() << Qt::endl;
                return 1;
            }
            QElapsedTimer timer;
            timer.start();
            const QJsonObject document = SettingsText::document(pageSet, QStringLiteral("X"));
            const double built = timer.nsecsElapsed() / 1e6;
            SettingsText::write(document, file);
            if (timer.nsecsElapsed() / 1e6 < exportDocument + exportText) {
                exportDocument = built;
                exportText = timer.nsecsElapsed() / 1e6 - built;
            }
        }
        const double exported = exportDocument + exportText;
        bool imported = true;
        double import = 1e300;
        double phases[3] = {};  // parse, read strictly, write (save, read back, compare)
        // Each import starts from tidied tables, as each Save-all above did.
        const std::unique_ptr<RawAccess> tidier = rawAccessFor(*pages.first(), database, error);
        if (!error.isEmpty()) {
            out << error << Qt::endl;
            return 1;
        }
        for (int i = 0; i < 3; ++i) {
            tidier->tidy();
            PageSet fromText;
            QStringList problems;
            QString parseError;
            QElapsedTimer timer;
            timer.start();
            const auto document = SettingsText::parse(text, parseError);
            const double parsed = timer.nsecsElapsed() / 1e6;
            imported = document && SettingsText::read(*document, fromText, problems);
            const double read = timer.nsecsElapsed() / 1e6;
            imported = imported && writeImported(proc, fromText).written;
            const double done = timer.nsecsElapsed() / 1e6;
            if (done < import) {
                import = done;
                phases[0] = parsed;
                phases[1] = read - parsed;
                phases[2] = done - read;
            }
        }
        if (!imported) {
            out << "the import failed" << Qt::endl;
            return 1;
        }
        out << QStringLiteral(
                   "text form (%1 KiB): export %2 ms, import %3 ms, together %4 ms "
                   "against load and Save-all %5 ms: ratio %6 (aim: under 2)")
                   .arg(text.size() / 1024)
                   .arg(exported, 0, 'f', 1)
                   .arg(import, 0, 'f', 1)
                   .arg(exported + import, 0, 'f', 1)
                   .arg(total.load + total.save, 0, 'f', 1)
                   .arg((exported + import) / (total.load + total.save), 0, 'f', 2)
            << Qt::endl;
        out << QStringLiteral(
                   "  export: document %1 ms, text written %2 ms; import: parse %3 ms, read "
                   "strictly %4 ms, save and read back %5 ms")
                   .arg(exportDocument, 0, 'f', 1)
                   .arg(exportText, 0, 'f', 1)
                   .arg(phases[0], 0, 'f', 1)
                   .arg(phases[1], 0, 'f', 1)
                   .arg(phases[2], 0, 'f', 1)
            << Qt::endl;
    }
    return 0;
}
