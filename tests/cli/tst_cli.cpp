/*
 * Runs the command-line tool as a separate process on the demo data and the demo application
 * server, and checks its exit code, standard output and standard error for each command.
 * initTestCase imports the PDM description into one server, which is started once for the whole
 * run. init gives each test a fresh temporary directory with demo data written against that
 * server's connection string. run starts the tool on that data directory with a registry directory
 * inside the same temporary directory, so tests never share files. capp opens the demo's SQLite
 * settings database under a fixed connection name, so a test can seed or inspect the rows the tool
 * reads and writes.
 */
#include "control/connect/configlock.h"
#include "control/pages/pagelist.h"
#include "host/demodata.h"
#include "platform/messageservice.h"
#include "platform/sqldatabase.h"
#include "support/appserverprocess.h"
#include "support/toolrun.h"
#include "support/configurator.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

// The command-line tool on the demo data with the demo application server, as an
// administrator's script runs it.
class TestCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all tests. A failed import or start stops every test, and the server's own
    // error text explains why.
    void initTestCase();
    // Runs before each test, so every test starts from untouched demo data and no lock rows are
    // left over from earlier tests.
    void init();
    void validateAndExport();
    void missingNamesListsEachNameWithItsUses();
    void resaveKeepsTheSettingsAndReleasesTheLock();
    void resaveRefusesWhileAnotherUserHoldsTheLock();
    void resaveLeavesTheLockOfTheSameUsersWindow();
    void writersNeedLeaveToDeleteRowsTheLoadLeftOut_data();
    void writersNeedLeaveToDeleteRowsTheLoadLeftOut();
    void resavePassesOverAnEmptyPage();
    void importDryRunAndDiff();
    void failuresExplainThemselves_data();
    void failuresExplainThemselves();

private:
    using Run = ToolRun;
    // Blocks until the tool exits and returns its exit code, its standard output as bytes and its
    // standard error.
    Run run(const QStringList &arguments);
    QString dataDir() const { return m_dir->filePath(QStringLiteral("data")); }
    // Returns the test's own connection to the demo data's capp.sqlite. It is opened lazily and
    // reused within one test.
    QSqlDatabase capp();

    // Shared by all tests. Only the data directory changes between tests, and every test's data
    // points at this server.
    AppServerProcess m_server;
    // Held by pointer so init can replace it; destroying the previous QTemporaryDir removes the
    // previous test's files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCli::initTestCase() {
    QVERIFY(m_server.importFile(demoPdmDescriptionFile()).isEmpty());
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

void TestCli::init() {
    // capp reuses a connection that already has this name, and that connection still refers to
    // capp.sqlite in the previous test's directory. It must be dropped before the directory is
    // replaced, or the new test would read and write stale data.
    if (QSqlDatabase::contains(QStringLiteral("cli-test"))) {
        SqlDatabase::close(QStringLiteral("cli-test"));  // the database of the previous test
    }
    m_dir = std::make_unique<QTemporaryDir>();
    QString error;
    // The second member of the connection settings is left empty; only the server's connection
    // string is supplied.
    QVERIFY2(DemoData::write(dataDir(), {m_server.connectionString(), {}}, &error),
             qPrintable(error));
}

TestCli::Run TestCli::run(const QStringList &arguments) {
    // The program path comes from a build-time macro. Data and registry are both inside m_dir, so
    // they go away together after the test.
    return runTool(QStringLiteral(ORVANT_CLI_PROGRAM), arguments, dataDir(),
                   m_dir->filePath(QStringLiteral("registry")));
}

QSqlDatabase TestCli::capp() {
    const QString name = QStringLiteral("cli-test");
    // Several queries in one test share this connection instead of opening the file again each
    // time.
    if (QSqlDatabase::contains(name)) {
        return QSqlDatabase::database(name);
    }
    // Opens data/capp.sqlite, the same file the tool opens through the data directory it is given.
    return SqlDatabase::open(
        CappDatabaseParams::sqlite(QDir(dataDir()).filePath(QStringLiteral("capp.sqlite"))), name);
}

void TestCli::validateAndExport() {
    // On the unmodified demo, validate exits 0 and prints nothing at all on standard output.
    const Run valid = run({QStringLiteral("validate")});
    QVERIFY2(valid.exitCode == 0, qPrintable(valid.err));
    QCOMPARE(valid.out, QByteArray());

    const Run exported = run({QStringLiteral("export")});
    QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));
    // The export is JSON on standard output; its "database" field must name the demo's PDM
    // database.
    const QJsonObject settings = QJsonDocument::fromJson(exported.out).object();
    QCOMPARE(settings.value(QStringLiteral("database")).toString(), QStringLiteral("ТЕХНОЛОГИЯ"));
    // Each key from pageList must appear in the export, so a newly listed page that export leaves
    // out fails here.
    for (const PageEntry &page : pageList()) {  // every page has its part
        QVERIFY2(settings.contains(QLatin1String(page.key)), page.key);
    }
    const QJsonArray processes = settings.value(QStringLiteral("integration")).toArray();
    QVERIFY(!processes.isEmpty());
    // The integration part is a non-empty array, and its first process carries its kind as an
    // integer equal to the demo's value.
    QCOMPARE(processes.first().toObject().value(QStringLiteral("kind")).toInt(), 10);
    // Two exports of the same data must be byte-identical, so nothing in the export may depend on
    // ordering accidents.
    QCOMPARE(run({QStringLiteral("export")}).out, exported.out);  // stable

    // A type the PDM database does not know: reported, exit 1.
    QVERIFY(SqlDatabase::exec(capp(), QStringLiteral("update ORVANTA1 set DOCTYPENAME = ?"),
                              {QStringLiteral("Нет такого типа")}));
    // Every ORVANTA1 row now names the same unknown type: validate exits 1 and names the type and
    // the database on standard output.
    const Run mismatched = run({QStringLiteral("validate")});
    QCOMPARE(mismatched.exitCode, 1);
    QVERIFY2(mismatched.out.contains("Тип \"Нет такого типа\" не найден в базе данных "
                                     "\"ТЕХНОЛОГИЯ\""),
             mismatched.out.constData());
}

// Names the PDM database lacks, put into the demo's tables: missing-names lists each by kind and
// name with its pages, the number of rows there and the nodes they belong to, as lines and as
// JSON; the demo as it is lacks none.
void TestCli::missingNamesListsEachNameWithItsUses() {
    // With no missing names, the plain form prints nothing, and the JSON form prints an empty
    // array rather than empty output.
    const Run none = run({QStringLiteral("missing-names")});
    QVERIFY2(none.exitCode == 0, qPrintable(none.err));
    QCOMPARE(none.out, QByteArray());
    const Run noneAsJson = run({QStringLiteral("missing-names"), QStringLiteral("--json")});
    QVERIFY2(noneAsJson.exitCode == 0, qPrintable(noneAsJson.err));
    QVERIFY(QJsonDocument::fromJson(noneAsJson.out).isArray());
    QCOMPARE(QJsonDocument::fromJson(noneAsJson.out).array(), QJsonArray());

    // One place a missing name is written: table and column, a WHERE clause choosing the rows, the
    // page expected in the listing, and the node captions expected as examples.
    struct Use {
        QString table;
        QString column;
        QString rows;
        QString page;
        QStringList examples;
    };
    // One missing name with its kind and each place it is used; a link here may be used on more
    // than one page.
    struct Name {
        QString kind;
        QString name;
        QList<Use> uses;
    };
    // In the order of a listing: types before links, by name.
    const QList<Name> renamed = {
        {"type",
         "Комплект, которого нет",
         {{"ORVANT_PACK", "OBJTYPE", "ID = 1", "Список комплектования", {}}}},
        {"type",
         "Процесс, которого нет",
         {{"ORVANTA1", "OBJTYPENAME", "ID = 1", "Настройка интеграции (Техпроцессы)", {}}}},
        {"link",
         "Связь, которой нет",
         {{"ORVANTF3",
           "LINKNAME",
           "FID = 1",
           "Дерево фильтров (Связи)",
           {"Технологические объекты / Техпроцесс"}},
          {"ORVANTA10",
           "OBJPRODUCTID",
           "ID > 0",
           "Копирование документов (Объекты)",
           {"Изменение", "Техпроцесс"}}}},
    };
    // Built while tampering: each use's count is taken with the same WHERE clause that the
    // following update uses, so the expected count always equals the rows changed.
    QJsonArray expected;
    for (const Name &name : renamed) {
        QJsonArray uses;
        for (const Use &use : name.uses) {
            // For example, "ID > 0" counts every ORVANTA10 row with a positive ID, and all of them
            // then receive the missing link name.
            auto counted = SqlDatabase::select(
                capp(),
                QStringLiteral("select count(*) from %1 where %2").arg(use.table, use.rows));
            QVERIFY(counted && counted->next());
            uses.append(QJsonObject{{"page", use.page},
                                    {"count", counted->value(0).toInt()},
                                    {"examples", QJsonArray::fromStringList(use.examples)}});
            // Overwrites only the chosen rows, so each table also keeps rows whose names the PDM
            // database still knows.
            QVERIFY(SqlDatabase::exec(capp(),
                                      QStringLiteral("update %1 set %2 = ? where %3")
                                          .arg(use.table, use.column, use.rows),
                                      {name.name}));
        }
        // Every name planted here is expected to be reported as required.
        expected.append(QJsonObject{
            {"kind", name.kind}, {"name", name.name}, {"required", true}, {"uses", uses}});
    }

    const Run json = run({QStringLiteral("missing-names"), QStringLiteral("--json")});
    // Any missing name makes the command exit 1, in JSON form as well.
    QCOMPARE(json.exitCode, 1);
    QJsonParseError error;
    const QJsonDocument listed = QJsonDocument::fromJson(json.out, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    // QJsonArray comparison depends on order, so this also checks the order of the listing (types
    // before links, each by name) and the order of the uses within each name.
    QCOMPARE(listed.array(), expected);

    const Run lines = run({QStringLiteral("missing-names")});
    QCOMPARE(lines.exitCode, 1);
    // The plain form has one line per name; empty lines are skipped, so a trailing newline does
    // not count.
    const QStringList printed = QString::fromUtf8(lines.out).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(printed.size(), expected.size());
    for (qsizetype i = 0; i < printed.size(); ++i) {
        const QJsonObject name = expected[i].toObject();
        // Each line starts with the kind, the quoted name and "(required): ", in the same order as
        // the JSON.
        QVERIFY2(printed[i].startsWith(QStringLiteral("%1 \"%2\" (required): ")
                                           .arg(name["kind"].toString(), name["name"].toString())),
                 qPrintable(printed[i]));
        for (const QJsonValue use : name["uses"].toArray()) {
            const int count = use["count"].toInt();
            // Each use shows its page and count, as in "Список комплектования: 1 use"; a plural
            // ending after "use" still matches.
            QVERIFY2(printed[i].contains(
                         QStringLiteral("%1: %2 use").arg(use["page"].toString()).arg(count)),
                     qPrintable(printed[i]));
            for (const QJsonValue example : use["examples"].toArray()) {
                // Each example caption appears inside double quotes on the line of its name.
                QVERIFY2(printed[i].contains(u'"' + example.toString() + u'"'),
                         qPrintable(printed[i]));
            }
        }
    }
}

// An export edited in one field: diff and a dry import name that field and write nothing; the
// import writes it, after which the stored settings equal the file. Files that are not
// settings are refused before any logon.
void TestCli::importDryRunAndDiff() {
    // Writes two files from one export; in the edited copy every "kmp" becomes "kmx". The single
    // expected change line below means the demo has that value in exactly one field.
    const Run exported = run({QStringLiteral("export")});
    QCOMPARE(exported.exitCode, 0);
    const QString original = m_dir->filePath(QStringLiteral("original.json"));
    const QString edited = m_dir->filePath(QStringLiteral("edited.json"));
    for (const auto &[file, text] :
         {std::pair{original, exported.out},
          std::pair{edited, QByteArray(exported.out).replace("\"kmp\"", "\"kmx\"")}}) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    // The diff line is page / node: field: old value, then new value. It is shared by diff and the
    // dry import.
    const QByteArray change =
        "Настройка интеграции / Техпроцесс: Code: было \"kmp\", стало \"kmx\"\n";
    // With one file, diff compares it against the stored settings: an unchanged export exits 0 and
    // an edited one exits 1.
    QCOMPARE(run({QStringLiteral("diff"), original}).exitCode, 0);
    const Run differs = run({QStringLiteral("diff"), edited});
    QCOMPARE(differs.exitCode, 1);
    QCOMPARE(differs.out, change);
    // With two files, diff compares them with each other and reports the same change.
    const Run twoFiles = run({QStringLiteral("diff"), original, edited});
    QCOMPARE(twoFiles.exitCode, 1);
    QCOMPARE(twoFiles.out, change);
    // --readable prints an indented tree of page, node and field, using the field's caption in
    // place of its key.
    const Run readable = run({QStringLiteral("diff"), original, edited, QStringLiteral("--readable")});
    QCOMPARE(readable.exitCode, 1);
    QCOMPARE(QString::fromUtf8(readable.out),
             QStringLiteral("Настройка интеграции\n"
                            "    Техпроцесс\n"
                            "        Шифр подсистемы: было \"kmp\", стало \"kmx\"\n"));

    // A dry import exits 0, prints the change and writes nothing; the export that follows still
    // equals the original.
    const Run dry = run({QStringLiteral("import"), edited, QStringLiteral("--dry-run")});
    QVERIFY2(dry.exitCode == 0, qPrintable(dry.err));
    QCOMPARE(dry.out, change);
    QCOMPARE(run({QStringLiteral("export")}).out, exported.out);  // nothing written
    // Looking needs no right; writing needs the one the control asks for.
    const Run dryWithoutRight = run(
        {QStringLiteral("import"), edited, QStringLiteral("--dry-run"), QStringLiteral("--user"),
         QStringLiteral("3")});
    QVERIFY2(dryWithoutRight.exitCode == 0, qPrintable(dryWithoutRight.err));
    QCOMPARE(dryWithoutRight.out, change);
    // User 3 lacks the right to modify parameters: the dry run still works, while the real import
    // exits 2 and writes nothing.
    const Run withoutRight =
        run({QStringLiteral("import"), edited, QStringLiteral("--user"), QStringLiteral("3")});
    QCOMPARE(withoutRight.exitCode, 2);
    QVERIFY2(withoutRight.err.contains(QStringLiteral("may not modify parameters")),
             qPrintable(withoutRight.err));
    QCOMPARE(run({QStringLiteral("export")}).out, exported.out);
    // After a real import the stored settings equal the edited file, so diff against it exits 0.
    const Run imported = run({QStringLiteral("import"), edited});
    QVERIFY2(imported.exitCode == 0, qPrintable(imported.err));
    QCOMPARE(run({QStringLiteral("diff"), edited}).exitCode, 0);

    const QString broken = m_dir->filePath(QStringLiteral("broken.json"));
    QFile out(broken);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // A file with the right format tag but a newer version is refused with exit 7, and the message
    // gives both the file's version and the one the tool reads.
    out.write("{\"format\": \"orvant-settings\", \"version\": 9}");
    out.close();
    const Run refused = run({QStringLiteral("import"), broken});
    QCOMPARE(refused.exitCode, 7);
    QVERIFY2(refused.err.contains(QStringLiteral("written by a newer version (9; this one reads 1)")),
             qPrintable(refused.err));
}

void TestCli::resaveKeepsTheSettingsAndReleasesTheLock() {
    // A resave writes back exactly what it loaded, so the exports before and after must match;
    // afterwards no Locked row is left in ORVANTD.
    const QByteArray before = run({QStringLiteral("export")}).out;
    const Run saved = run({QStringLiteral("resave")});
    QVERIFY2(saved.exitCode == 0, qPrintable(saved.err));
    QCOMPARE(run({QStringLiteral("export")}).out, before);
    auto rows = SqlDatabase::select(
        capp(), QStringLiteral("select count(*) from ORVANTD where PARAMNAME = 'Locked'"));
    QVERIFY(rows && rows->next());
    QCOMPARE(rows->value(0).toInt(), 0);
}

void TestCli::resaveRefusesWhileAnotherUserHoldsTheLock() {
    const QSqlDatabase db = capp();
    // The test creates ORVANTD itself, so this QVERIFY needs the fresh demo data to lack that
    // table.
    QVERIFY(SqlDatabase::exec(db, QStringLiteral("create table ORVANTD (USERNAME VARCHAR(100), "
                                                 "PARAMNAME VARCHAR(100), PARAMVALUE "
                                                 "VARCHAR(100))")));
    // A Locked row of a user other than the tool's makes resave exit 3 and name the user holding
    // the lock.
    QVERIFY(SqlDatabase::exec(
        db, QStringLiteral("insert into ORVANTD (USERNAME, PARAMNAME, PARAMVALUE) values (?,?,?)"),
        {QStringLiteral("Другой администратор"), QStringLiteral("Locked"), QStringLiteral("x")}));
    const Run refused = run({QStringLiteral("resave")});
    QCOMPARE(refused.exitCode, 3);
    QVERIFY2(refused.err.contains(QStringLiteral("Заблокировано на изменение пользователем "
                                                 "\"Другой администратор\"")),
             qPrintable(refused.err));
}

// An administrator's window holds the lock while a script of hers resaves and a colleague's
// script tries to: three configurators in three processes, two of one user.
void TestCli::resaveLeavesTheLockOfTheSameUsersWindow() {
    const QSqlDatabase db = capp();
    // Lists the user name of every Locked row, so each check sees the exact set of lock holders.
    const auto lockRows = [&] {
        QStringList rows;
        auto query = SqlDatabase::select(
            db, QStringLiteral("select USERNAME from ORVANTD where PARAMNAME = 'Locked'"));
        while (query && query->next()) {
            rows.append(query->value(0).toString());
        }
        return rows;
    };
    // A configurator in this test process, logged on as the demo's user 1. An editable lock
    // decision means it now holds the lock row.
    Configurator window(db, QStringLiteral("Администратор"));  // the demo's user 1
    QVERIFY(lockDecision(window.proc).editable);

    // The same user's script may save while the window holds the lock, and it must not remove the
    // window's row when it finishes.
    const Run mine = run({QStringLiteral("resave"), QStringLiteral("--user"), QStringLiteral("1")});
    QVERIFY2(mine.exitCode == 0, qPrintable(mine.err));
    QCOMPARE(lockRows(), QStringList{"Администратор"});  // the window's row is still there

    // Another user is refused with exit 3, and the message names the window's user as the holder.
    const Run colleague =
        run({QStringLiteral("resave"), QStringLiteral("--user"), QStringLiteral("2")});
    QCOMPARE(colleague.exitCode, 3);
    QVERIFY2(colleague.err.contains(QStringLiteral("Заблокировано на изменение пользователем "
                                                   "\"Администратор\"")),
             qPrintable(colleague.err));

    // Only after the window releases its lock may the other user's resave go through.
    QVERIFY(UnLockTables(window.proc));
    QCOMPARE(lockRows(), QStringList());
    const Run after =
        run({QStringLiteral("resave"), QStringLiteral("--user"), QStringLiteral("2")});
    QVERIFY2(after.exitCode == 0, qPrintable(after.err));
}

void TestCli::writersNeedLeaveToDeleteRowsTheLoadLeftOut_data() {
    QTest::addColumn<QString>("command");
    // When true, every ORVANTA1 row is made unknown, so the load leaves the integration page
    // empty.
    QTest::addColumn<bool>("everyProcessUnknown");  // the page is empty after the load
    QTest::newRow("resave") << QStringLiteral("resave") << false;
    QTest::newRow("import") << QStringLiteral("import") << false;
    // An import into a page the load left empty must still refuse to delete the rows it would
    // replace.
    QTest::newRow("import_into_a_page_the_load_left_empty") << QStringLiteral("import") << true;
}

// A process of a type the PDM database lacks is left out at load; a resave or an import would
// delete its row: the tool names it and writes nothing (exit 5) unless --allow-deletions. So
// also when every process is unknown (the wrong PDM database) and an import fills the page.
void TestCli::writersNeedLeaveToDeleteRowsTheLoadLeftOut() {
    QFETCH(QString, command);
    QFETCH(bool, everyProcessUnknown);
    // The import reads a file exported before the unknown row is inserted, so the file holds only
    // the processes the load kept.
    QStringList arguments{command};
    if (command == u"import") {
        const QString file = m_dir->filePath(QStringLiteral("settings.json"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(run({QStringLiteral("export")}).out);
        out.close();
        arguments.append(file);
    }
    // Row 900 names a type the PDM database lacks, so the load leaves it out and writing the page
    // would delete it.
    QVERIFY(SqlDatabase::exec(
        capp(),
        QStringLiteral("insert into ORVANTA1 (ID, OBJTYPENAME, TYPESAPR) values (900, ?, 'x')"),
        {QStringLiteral("Нет такого типа")}));
    // When every process is unknown, the row count depends on the demo, so only the prefix of the
    // note is matched.
    const QString leftOut = everyProcessUnknown
                                ? QStringLiteral("«Настройка интеграции»: строк будет удалено: ")
                                : QStringLiteral("«Настройка интеграции»: строк будет удалено: 1 "
                                                 "(ORVANTA1: 1)");
    if (everyProcessUnknown) {
        // Every row, including the demo's own, now names the unknown type.
        QVERIFY(SqlDatabase::exec(capp(), QStringLiteral("update ORVANTA1 set OBJTYPENAME = ?"),
                                  {QStringLiteral("Нет такого типа")}));
    }
    const auto unknownRows = [&] {
        auto rows = SqlDatabase::select(
            capp(), QStringLiteral("select count(*) from ORVANTA1 where OBJTYPENAME = ?"),
            {QStringLiteral("Нет такого типа")});
        // A failed query gives -1, which fails the check that follows rather than looking like
        // zero rows.
        return rows && rows->next() ? rows->value(0).toInt() : -1;
    };
    const int unknownBefore = unknownRows();
    QVERIFY(unknownBefore >= 1);
    // Without permission the tool exits 5, lists the rows it would delete with the reason, and
    // points to --allow-deletions.
    const Run refused = run(arguments);
    QCOMPARE(refused.exitCode, 5);
    for (const QString &line :
         {leftOut,
          QStringLiteral("Настройка интеграции: будет удалено из таблицы ORVANTA1: строк: "),
          QStringLiteral("Тип \"Нет такого типа\" не найден"),
          QStringLiteral("give --allow-deletions")}) {
        QVERIFY2(refused.err.contains(line), qPrintable(refused.err));
    }
    QCOMPARE(unknownRows(), unknownBefore);  // nothing written

    // With the flag the same note is still printed, and the write deletes every row of the unknown
    // type.
    const Run allowed = run(arguments + QStringList{QStringLiteral("--allow-deletions")});
    QVERIFY2(allowed.exitCode == 0, qPrintable(allowed.err));
    QVERIFY(allowed.err.contains(leftOut));
    QCOMPARE(unknownRows(), 0);
}

// A page that is empty (and was at the load) is no failure of a resave: its tables keep their
// rows, a note says so, the exit is 0; a diff names fields as the pages show them on request.
void TestCli::resavePassesOverAnEmptyPage() {
    // Emptying ORVANT_CHANGINGS leaves the page "Изменения" empty at load. The resave exits 0,
    // notes that the tables keep their rows, and prints no "Внимание!" warning.
    QVERIFY(SqlDatabase::exec(capp(), QStringLiteral("delete from ORVANT_CHANGINGS")));
    const Run saved = run({QStringLiteral("resave")});
    QVERIFY2(saved.exitCode == 0, qPrintable(saved.err));
    QVERIFY2(saved.err.contains(QStringLiteral("the page \"Изменения\" is empty: its tables keep "
                                               "their rows")),
             qPrintable(saved.err));
    QVERIFY(!saved.err.contains(QStringLiteral("Внимание!")));
}

void TestCli::failuresExplainThemselves_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // Each row gives arguments and a part of the standard error. Every case must exit 2 and print
    // nothing on standard output.
    QTest::newRow("no_command") << QStringList{} << "give one command";
    QTest::newRow("allow_deletions_without_a_writer")
        << QStringList{"validate", "--allow-deletions"}
        << "--allow-deletions goes with resave, import or map-names";
    QTest::newRow("unknown_user") << QStringList{"validate", "--user", "Никто"}
                                  << "no user \"Никто\"";
    QTest::newRow("resave_without_the_right")
        << QStringList{"resave", "--user", "3"}
        << "the logged-on user \"Сидоров А.П.\" may not modify parameters: nothing was written";
    QTest::newRow("json_without_missing_names")
        << QStringList{"validate", "--json"} << "--json goes with missing-names";
    QTest::newRow("output_without_export")
        << QStringList{"validate", "--output", "x.json"} << "--output FILE goes with export";
    QTest::newRow("mode_without_output")
        << QStringList{"export", "--mode", "0600"} << "--mode goes with export --output FILE";
    // A mode that is not octal gets the same message as a mode given without an output file.
    QTest::newRow("mode_not_octal") << QStringList{"export", "--output", "x.json", "--mode", "rw"}
                                    << "--mode goes with export --output FILE";
    QTest::newRow("pg_and_pg_file")
        << QStringList{"validate", "--pg", "dbname=c", "--pg-file", "/nonexistent"}
        << "give --pg or --pg-file, not both";
    QTest::newRow("missing_pg_file") << QStringList{"validate", "--pg-file", "/nonexistent/f"}
                                     << "cannot read the connection string file /nonexistent/f";
    QTest::newRow("server_not_reachable")
        << QStringList{"validate", "--server-down"} << "Ошибка соединения с сервером приложений";
}

void TestCli::failuresExplainThemselves() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // "--server-down" is not passed to the tool. It is removed here and replaced by a Data.ini
    // that points at port 1 on the local host, where the connection is refused.
    if (arguments.removeAll(QStringLiteral("--server-down"))) {
        QFile ini(QDir(dataDir()).filePath(QStringLiteral("Data.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(
            "[OrvantX]\r\nLoginPrompt=1\r\nSP=DisplayName=x|ConnectionType=1|"
            "Host=127.0.0.1|Port=1\r\n");
    }
    const Run failed = run(arguments);
    QCOMPARE(failed.exitCode, 2);
    QVERIFY2(failed.err.contains(message), qPrintable(failed.err));
    QCOMPARE(failed.out, QByteArray());
    // Only for this row: the Qt translations must load and translate "Connection refused", and the
    // tool's error must contain the translated text, not the English one.
    if (QTest::currentDataTag() == QByteArray("server_not_reachable")) {
        // The system's reason speaks the language of the messages around it.
        QVERIFY(installQtTranslations());
        const QString refused = QCoreApplication::translate("QNativeSocketEngine",
                                                            "Connection refused");
        QVERIFY(refused != u"Connection refused");
        QVERIFY2(failed.err.contains(refused), qPrintable(failed.err));
    }
}

// Runs the tests without a GUI application object; the tool itself runs in child processes.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
