#include "schema/cappschema.h"
#include "support/testdatabase.h"

#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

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
};

void TestCappSchema::createsEveryTableOnce() {
    QFETCH(QString, engine);
    TestDatabase database(engine, false);
    ORVANT_REQUIRE_DB(database);
    const QStringList expected{"ORVANTA1", "ORVANTA2",    "ORVANTA3",        "ORVANTA4",
                               "ORVANTA5", "ORVANTA6",    "ORVANTA10",       "ORVANTA11",
                               "ORVANTF1", "ORVANTF2",    "ORVANTF3",        "ORVANTF4",
                               "ORVANTF5", "ORVANT_PACK", "ORVANT_CHANGINGS"};
    QCOMPARE(CappSchema::tableNames(), expected);
    QString error;
    QVERIFY2(CappSchema::create(database.db(), &error), qPrintable(error));
    ORVANT_EXEC(
        database.db(),
        QStringLiteral("insert into ORVANT_PACK (ID, OBJTYPE, PACKAGE_CLASS) values (?, ?, ?)"), 1,
        QStringLiteral("Деталь"), QString());
    // A second run creates what is missing only and keeps the rows.
    QVERIFY2(CappSchema::create(database.db(), &error), qPrintable(error));
    QCOMPARE(database.dump(QStringLiteral("ORVANT_PACK")),
             QStringList{QStringLiteral("1|Деталь|")});
    QStringList found;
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
    QTest::newRow("full") << "host=db port=5433 dbname=capp user=admin password=x" << true
                          << "PostgreSQL admin@db:5433/capp";
    QTest::newRow("quoted_value") << "dbname='my db' user='o\\'neil'" << true
                                  << "PostgreSQL o'neil@localhost:5432/my db";
    QTest::newRow("blanks_around_equals")
        << "dbname = capp" << true << "PostgreSQL @localhost:5432/capp";
    QTest::newRow("no_dbname") << "host=db" << false << "";
    QTest::newRow("unknown_keyword") << "dbname=c sslmode=require" << false << "";
    QTest::newRow("bad_port") << "dbname=c port=70000" << false << "";
    QTest::newRow("unclosed_quote") << "dbname='c" << false << "";
    QTest::newRow("no_equals") << "dbname" << false << "";
    QTest::newRow("empty") << "" << false << "";
}

void TestCappSchema::connInfo() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, described);
    QString error;
    const auto params = CappDatabaseParams::fromConnInfo(text, &error);
    QCOMPARE(params.has_value(), ok);
    if (ok) {
        QCOMPARE(params->describe(), described);
        QVERIFY(!params->describe().contains(QStringLiteral("password")));
    } else {
        QVERIFY(!error.isEmpty());
    }
}

void TestCappSchema::createDbCommand() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("new.sqlite"));
    QProcess tool;
    tool.start(QStringLiteral(ORVANT_CREATEDB), {QStringLiteral("--sqlite"), file});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 0);
    QVERIFY(QString::fromUtf8(tool.readAllStandardOutput()).contains(file));
    {
        const QSqlDatabase db =
            SqlDatabase::open(CappDatabaseParams::sqlite(file), QStringLiteral("check"));
        QCOMPARE(SqlDatabase::tableNames(db).size(), CappSchema::tableNames().size());
    }
    SqlDatabase::close(QStringLiteral("check"));

    tool.start(QStringLiteral(ORVANT_CREATEDB),
               {QStringLiteral("--pg"), QStringLiteral("nonsense")});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 2);
    QVERIFY(
        QString::fromUtf8(tool.readAllStandardError()).contains(QStringLiteral("Bad --pg value")));
}

QTEST_GUILESS_MAIN(TestCappSchema)
#include "tst_cappschema.moc"
