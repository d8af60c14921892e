/*
 * Checks the database schema layer on each test engine and the orvant-createdb tool.
 * CappSchema::create makes the fixed table list and can run again without losing rows. Columns
 * read back by name through QSqlRecord. PostgreSQL connection strings parse, describe and
 * round-trip without showing a password. The tool creates the tables on SQLite or PostgreSQL and
 * refuses bad option combinations with exit code 2. Slots that run per engine take their rows from
 * TestDatabase::addEngineColumn, and the PostgreSQL run is skipped unless ORVANT_TEST_PG gives a
 * cluster.
 */
#include "schema/cappschema.h"
#include "support/testdatabase.h"

#include <QProcess>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

class TestCappSchema : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void createsEveryTableOnce_data() { TestDatabase::addEngineColumn(); }
    void createsEveryTableOnce();
    void columnsReadBackWithoutRegardToCase_data() { TestDatabase::addEngineColumn(); }
    void columnsReadBackWithoutRegardToCase();
    void connInfo_data();
    void connInfo();
    void createDbCommand();
    void createDbOnPostgres_data();
    void createDbOnPostgres();
};

void TestCappSchema::createsEveryTableOnce() {
    QFETCH(QString, engine);
    TestDatabase database(engine, false);
    ORVANT_REQUIRE_DB(database);
    // The list is compared in order with CappSchema::tableNames(), so a table added to or moved in
    // the schema must be mirrored here. The database side is compared only after sorting both
    // lists, so catalogue order does not matter.
    const QStringList expected{"ORVANTA1", "ORVANTA2",    "ORVANTA3",        "ORVANTA4",
                               "ORVANTA5", "ORVANTA6",    "ORVANTA10",       "ORVANTA11",
                               "ORVANTF1", "ORVANTF2",    "ORVANTF3",        "ORVANTF4",
                               "ORVANTF5", "ORVANT_PACK", "ORVANT_CHANGINGS"};
    QCOMPARE(CappSchema::tableNames(), expected);
    QString error;
    QVERIFY2(CappSchema::create(database.db(), &error), qPrintable(error));
    // One row is inserted between the two create calls to show that the second call keeps
    // ORVANT_PACK's contents. The null PACKAGE_CLASS comes back from dump() as an empty last
    // field, hence the trailing '|'.
    ORVANT_EXEC(
        database.db(),
        QStringLiteral("insert into ORVANT_PACK (ID, OBJTYPE, PACKAGE_CLASS) values (?, ?, ?)"), 1,
        QStringLiteral("Деталь"), QString());
    // A second run creates what is missing only and keeps the rows.
    QVERIFY2(CappSchema::create(database.db(), &error), qPrintable(error));
    QCOMPARE(database.dump(QStringLiteral("ORVANT_PACK")),
             QStringList{QStringLiteral("1|Деталь|")});
    QStringList found;
    // Table names are upper-cased before comparing, so the case in which the engine reports them
    // does not matter.
    for (const QString &name : SqlDatabase::tableNames(database.db())) {
        found.append(name.toUpper());
    }
    found.sort();
    QStringList sortedExpected = expected;
    sortedExpected.sort();
    QCOMPARE(found, sortedExpected);
}

void TestCappSchema::columnsReadBackWithoutRegardToCase() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    // The row is written with upper-case column names and read back by the same names on each
    // engine. The null OBJ_TYPE_PER must come back as an empty string, and ITEM_CHILD must keep
    // its negative value.
    ORVANT_EXEC(database.db(),
                QStringLiteral(
                    "insert into ORVANTA2 (ID,ID_1,FID,FILESTR,OBJ_TYPE_PER,OBJTYPE,OBJPRODUCTID,"
                    "DEFFIELDS,ITEM_CHILD) values (?,?,?,?,?,?,?,?,?)"),
                7, QStringLiteral("a2"), 1, QStringLiteral("dce"), QString(),
                QStringLiteral("Деталь"), QStringLiteral("Заготовка - ДСЕ"),
                QStringLiteral("Шаблон"), -1);
    auto query = SqlDatabase::select(database.db(), QStringLiteral("select * from ORVANTA2"));
    QVERIFY(query);
    QSqlQuery &q = *query;
    QVERIFY(q.next());
    const QSqlRecord record = q.record();
    QCOMPARE(record.value(QStringLiteral("ID")).toInt(), 7);
    QCOMPARE(record.value(QStringLiteral("OBJPRODUCTID")).toString(),
             QStringLiteral("Заготовка - ДСЕ"));
    QCOMPARE(record.value(QStringLiteral("ITEM_CHILD")).toInt(), -1);
    QCOMPARE(record.value(QStringLiteral("OBJ_TYPE_PER")).toString(), QString());
}

void TestCappSchema::connInfo_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("described");
    QTest::addColumn<QStringList>("secrets");
    // Each row gives the text, whether parsing succeeds, the expected describe() output and the
    // names of the keywords that hold a secret. password and sslpassword are listed as secrets;
    // passfile, which names a file, is not.
    QTest::newRow("full") << "host=db port=5433 dbname=capp user=admin password=Geheim1" << true
                          << "PostgreSQL capp on db:5433 as admin" << QStringList{"password"};
    QTest::newRow("quoted_value") << "dbname='my db' user='o\\'neil'" << true
                                  << "PostgreSQL my db as o'neil" << QStringList{};
    QTest::newRow("blanks_around_equals")
        << "dbname = capp" << true << "PostgreSQL capp" << QStringList{};
    QTest::newRow("no_dbname") << "host=db" << true << "PostgreSQL on db" << QStringList{};
    QTest::newRow("other_keywords")
        << "host=db dbname=c sslmode=require passfile=/home/a/pgpass service=capp "
           "sslpassword=Geheim2 application_name='Конфигуратор' connect_timeout=3"
        << true << "PostgreSQL c on db (service capp)" << QStringList{"sslpassword"};
    // The URI form must describe exactly like the keyword form in the full row, with the user's
    // password found as the password keyword.
    QTest::newRow("uri") << "postgresql://admin:Geheim3@db:5433/capp?sslmode=disable" << true
                         << "PostgreSQL capp on db:5433 as admin" << QStringList{"password"};
    // Comma-separated host and port lists are shown as given, joined by ':'.
    QTest::newRow("host_list") << "host=a,b port=5432,5433 dbname=c" << true
                               << "PostgreSQL c on a,b:5432,5433" << QStringList{};
    // An empty string is accepted, because libpq then falls back to its own defaults, and the
    // description says so.
    QTest::newRow("empty") << "" << true << "PostgreSQL (libpq's defaults)" << QStringList{};
    QTest::newRow("unknown_keyword") << "dbname=c colour=red" << false << "" << QStringList{};
    // Port 70000 is above the 65535 limit for TCP ports. In the rows below, connect_timeout=0,
    // which libpq takes as waiting forever, is refused, and so are an unclosed quote, a keyword
    // without '=' and an embedded zero character.
    QTest::newRow("bad_port") << "dbname=c port=70000" << false << "" << QStringList{};
    QTest::newRow("port_not_a_number") << "dbname=c port=x" << false << "" << QStringList{};
    QTest::newRow("endless_connect_timeout")
        << "dbname=c connect_timeout=0" << false << "" << QStringList{};
    QTest::newRow("unclosed_quote") << "dbname='c" << false << "" << QStringList{};
    QTest::newRow("no_equals") << "dbname" << false << "" << QStringList{};
    QTest::newRow("zero_character") << QString("dbname=c") + QChar(0) + "x" << false << ""
                                    << QStringList{};
}

// libpq reads the string: any of its keywords goes through; what the string gives comes back
// from connInfo() as given; the description and the secrets' names never show a secret.
void TestCappSchema::connInfo() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, described);
    QFETCH(QStringList, secrets);
    QString error;
    const auto params = CappDatabaseParams::fromConnInfo(text, &error);
    QCOMPARE(params.has_value(), ok);
    // A refused string must always come with an error text, and nothing else is checked for it.
    if (!ok) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(params->describe(), described);
    // Several rows carry a sample password, and the description must never contain it.
    QVERIFY(!params->describe().contains(QStringLiteral("Geheim")));
    QCOMPARE(params->secretKeywords(), secrets);
    // Round trip: the text built by connInfo() must parse again to the same text, password and
    // options. This shows that quoting, such as the escaped apostrophe in the quoted_value row,
    // survives being written out again.
    const auto again = CappDatabaseParams::fromConnInfo(params->connInfo(), &error);
    QVERIFY2(again, qPrintable(error));
    QCOMPARE(again->connInfo(), params->connInfo());
    QCOMPARE(again->password, params->password);
    QCOMPARE(again->options, params->options);
}

void TestCappSchema::createDbCommand() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("new.sqlite"));
    QProcess tool;
    // ORVANT_CREATEDB is the built tool's path. On success the tool prints the created file's path
    // on standard output.
    tool.start(QStringLiteral(ORVANT_CREATEDB), {QStringLiteral("--sqlite"), file});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 0);
    QVERIFY(QString::fromUtf8(tool.readAllStandardOutput()).contains(file));
    {
        // The handle lives in its own scope so it is gone before SqlDatabase::close removes the
        // named connection. Qt warns when a connection is removed while a handle to it is still
        // alive.
        const QSqlDatabase db =
            SqlDatabase::open(CappDatabaseParams::sqlite(file), QStringLiteral("check"));
        QCOMPARE(SqlDatabase::tableNames(db).size(), CappSchema::tableNames().size());
    }
    SqlDatabase::close(QStringLiteral("check"));

    const QString missing = dir.filePath(QStringLiteral("missing.conninfo"));
    // Each case must exit with 2 and print its fragment on standard error. The last case names the
    // SQLite file that now exists but is refused for giving two kinds of database.
    const std::pair<QStringList, const char *> refusals[] = {
        {{"--pg", "nonsense"}, "Bad --pg value"},
        {{"--pg-file", missing}, "Bad --pg-file value: cannot read the connection string file"},
        {{"--pg", "dbname=c", "--pg-file", missing}, "give --pg or --pg-file, not both"},
        {{"--sqlite", file, "--pg", "dbname=c"}, "Give exactly one of"}};
    for (const auto &[arguments, message] : refusals) {
        // One QProcess is restarted for each case, so each run must finish before the next start.
        tool.start(QStringLiteral(ORVANT_CREATEDB), arguments);
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 2);
        const QByteArray err = tool.readAllStandardError();
        QVERIFY2(err.contains(message), err.constData());
    }
}

void TestCappSchema::createDbOnPostgres_data() {
    // A '+password' suffix adds a password to the connection string. Only passing that string on
    // the command line with --pg is expected to warn.
    QTest::addColumn<QString>("given");  // how the connection string comes to the program
    QTest::addColumn<QString>("warning");
    QTest::newRow("pg_file") << "--pg-file" << "";
    QTest::newRow("pg_file_with_password") << "--pg-file+password" << "";
    QTest::newRow("pg_with_password")
        << "--pg+password" << "warning: the password given with --pg can be read by every user";
}

// orvant-createdb creates the tables in a database of the test's cluster, given by either
// option; a password in its command line is warned about.
void TestCappSchema::createDbOnPostgres() {
    QFETCH(QString, given);
    QFETCH(QString, warning);
    const QString connInfo = qEnvironmentVariable("ORVANT_TEST_PG");
    if (connInfo.isEmpty()) {
        QSKIP("ORVANT_TEST_PG is not set: no PostgreSQL here");
    }
    QString error;
    auto params = CappDatabaseParams::fromConnInfo(connInfo, &error);
    QVERIFY2(params, qPrintable(error));
    const QString admin = QStringLiteral("createdb-admin");
    // A suffix of ten lower-cased hex digits from a fresh UUID keeps repeated or parallel runs
    // from colliding on the scratch database name.
    const QString scratch = QStringLiteral("orvant_createdb_") +
                            QUuid::createUuid().toString(QUuid::Id128).left(10).toLower();
    {
        // The admin connection stays registered under its name after this scope, so the guard
        // below can fetch it again with QSqlDatabase::database(admin, false) to drop the scratch
        // database.
        const QSqlDatabase db = SqlDatabase::open(*params, admin, &error);
        QVERIFY2(db.isValid(), qPrintable(error));
        QVERIFY2(SqlDatabase::exec(db, QStringLiteral("create database ") + scratch, {}, &error),
                 qPrintable(error));
    }
    // The check connection is closed first because PostgreSQL will not drop a database that still
    // has sessions. "with (force)" also ends any session the tool left behind.
    const auto dropScratch = qScopeGuard([&] {
        SqlDatabase::close(QStringLiteral("createdb-check"));
        SqlDatabase::exec(QSqlDatabase::database(admin, false),
                          QStringLiteral("drop database if exists %1 with (force)").arg(scratch));
        SqlDatabase::close(admin);
    });
    // From here on params point at the scratch database, and both the tool's argument and the
    // final check use them.
    params->database = scratch;
    if (given.endsWith(QStringLiteral("+password"))) {
        params->password = QStringLiteral("Geheim4");  // trust: the server asks for none
    }
    QTemporaryDir dir;
    // section() strips the suffix, so "--pg-file+password" becomes "--pg-file" and "--pg+password"
    // becomes "--pg".
    QStringList arguments{given.section(u'+', 0, 0)};
    if (arguments.first() == u"--pg-file") {
        const QString file = dir.filePath(QStringLiteral("capp.conninfo"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The file holds the connection string and a newline. It is made owner-only because it may
        // carry the password.
        out.write(params->connInfo().toUtf8() + "\n");
        QVERIFY(out.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        arguments << file;
    } else {
        arguments << params->connInfo();
    }
    QProcess tool;
    tool.start(QStringLiteral(ORVANT_CREATEDB), arguments);
    QVERIFY(tool.waitForFinished(60000));
    const QByteArray err = tool.readAllStandardError();
    QVERIFY2(tool.exitCode() == 0, err.constData());
    // With no expected warning, standard error must not contain "warning" at all; otherwise it
    // must contain the exact warning text.
    QVERIFY2(warning.isEmpty() ? !err.contains("warning") : err.contains(warning.toUtf8()),
             err.constData());
    const QSqlDatabase db = SqlDatabase::open(*params, QStringLiteral("createdb-check"), &error);
    QVERIFY2(db.isValid(), qPrintable(error));
    // Success is judged by the scratch database holding as many tables as the schema lists.
    QCOMPARE(SqlDatabase::tableNames(db).size(), CappSchema::tableNames().size());
}

QTEST_GUILESS_MAIN(TestCappSchema)
#include "tst_cappschema.moc"
