/*
 * Runs each data-driven test once for every engine row that TestDatabase::addEngineColumn adds,
 * with ORVANT_REQUIRE_DB guarding each one. The reader tests fill ORVANTA3 through QtSql, take
 * QtSql's own reading of the query as the expected rows, and compare readTexts and forEachRowUtf8
 * with it cell by cell, using marked() to keep NULL apart from empty text. The libpq test runs
 * only when ORVANT_TEST_PG is set: it builds a connection string from that variable, a temporary
 * file and environment variables, opens the connection, and then reads the live PGconn to see
 * which password and options libpq settled on.
 */
#include "platform/privatefile.h"
#include "platform/sqldatabase.h"
#include "support/testdatabase.h"

#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <libpq-fe.h>

// The row readers that run on the engine's own library give what QtSql gives for the same
// query, on both engines: column names, texts, empty texts apart from NULLs, integers, row
// order; and the database's text when a query fails.
class TestSqlDatabase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readersGiveWhatQtSqlGives_data() { TestDatabase::addEngineColumn(); }
    void readersGiveWhatQtSqlGives();
    void failedReadSaysWhy_data() { TestDatabase::addEngineColumn(); }
    void failedReadSaysWhy();
    void throwingRowHandlerLeavesTheConnectionUsable_data() { TestDatabase::addEngineColumn(); }
    void throwingRowHandlerLeavesTheConnectionUsable();
    void libpqTakesWhatItIsGiven_data();
    void libpqTakesWhatItIsGiven();
};

namespace {

// The four columns are named in a fixed order, so column index c means the same thing in every
// reader.
const QString kQuery = QStringLiteral("select ID, FID, ATTR_NAME, ATTR_FIELD from ORVANTA3");

// A cell as text with NULL told apart from the empty text.
QString marked(const QString &cell) {
    // For example, empty text gives "[]" while a null string gives "NULL".
    return cell.isNull() ? QStringLiteral("NULL") : u'[' + cell + u']';
}

}  // namespace

void TestSqlDatabase::readersGiveWhatQtSqlGives() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    QVERIFY(SqlDatabase::hasNativeAccess(database.db()));
    // The texts cover a quote, backslash sequences, tab and line breaks, a character outside the
    // Basic Multilingual Plane, empty text apart from NULL, blanks at both ends, and 255 copies of
    // one two-byte character, which is 510 UTF-8 bytes.
    const QVariantList texts = {QStringLiteral("O'Brien \\N \\. \t\n\r"),
                                QStringLiteral("Сборка ё \U0001F529"),
                                QStringLiteral(""),
                                QVariant(),
                                QStringLiteral("  x  "),
                                QString(255, QChar(0x0416))};
    // Every pair of texts makes one row, 6 × 6 = 36, with IDs 1 to 36.
    int id = 1;
    for (const QVariant &name : texts) {
        for (const QVariant &field : texts) {
            // ID is NULL on every third row and negative otherwise, and FID alternates empty text
            // with the number: ID 6 gets NULL and empty text, ID 5 gets -5 and "5".
            ORVANT_EXEC(database.db(),
                        QStringLiteral("insert into ORVANTA3 (ID, FID, ATTR_NAME, ATTR_FIELD) "
                                       "values (?, ?, ?, ?)"),
                        id % 3 == 0 ? QVariant() : QVariant(-id),
                        id % 2 == 0 ? QVariant(QStringLiteral("")) : QVariant(QString::number(id)),
                        name, field);
            ++id;
        }
    }

    QList<QStringList> expected;
    QSqlQuery query(database.db());
    // Forward-only, since the rows are read once from first to last.
    query.setForwardOnly(true);
    QVERIFY(query.exec(kQuery));
    while (query.next()) {
        QStringList cells;
        for (int c = 0; c < 4; ++c) {
            const QVariant value = query.value(c);
            // A null variant becomes a null string, so marked() shows it as NULL and not as "[]".
            cells.append(marked(value.isNull() ? QString() : value.toString()));
        }
        expected.append(cells);
    }
    QCOMPARE(expected.size(), texts.size() * texts.size());

    QString error;
    const auto read = SqlDatabase::readTexts(database.db(), kQuery, &error);
    QVERIFY2(read, qPrintable(error));
    // Names are upper-cased before comparing, because PostgreSQL reports unquoted identifiers in
    // lower case.
    QStringList columns = read->columns;
    for (QString &column : columns) {
        column = column.toUpper();
    }
    QCOMPARE(columns, (QStringList{"ID", "FID", "ATTR_NAME", "ATTR_FIELD"}));
    QList<QStringList> texts2;
    for (const QStringList &row : read->rows) {
        QStringList cells;
        for (const QString &cell : row) {
            cells.append(marked(cell));
        }
        texts2.append(cells);
    }
    QCOMPARE(texts2, expected);

    QList<QStringList> utf8;
    QVERIFY2(
        SqlDatabase::forEachRowUtf8(
            database.db(), kQuery,
            [&](const QByteArrayView *cells) {
                QStringList row;
                for (int c = 0; c < 4; ++c) {
                    row.append(marked(cells[c].isNull() ? QString() : QString::fromUtf8(cells[c])));
                }
                utf8.append(row);
            },
            &error),
        qPrintable(error));
    QCOMPARE(utf8, expected);
}

void TestSqlDatabase::failedReadSaysWhy() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    QString error;
    QVERIFY(!SqlDatabase::readTexts(database.db(), QStringLiteral("select * from NO_SUCH_TABLE"),
                                    &error));
    // Compared without case, because the engine may echo the table name in its own case.
    QVERIFY2(error.contains(QStringLiteral("no_such_table"), Qt::CaseInsensitive),
             qPrintable(error));
    error.clear();
    int rows = 0;
    QVERIFY(!SqlDatabase::forEachRowUtf8(
        database.db(), QStringLiteral("select NOPE from ORVANTA3"),
        [&](const QByteArrayView *) { ++rows; }, &error));
    QVERIFY2(error.contains(QStringLiteral("nope"), Qt::CaseInsensitive), qPrintable(error));
    // A query that fails never calls the row handler.
    QCOMPARE(rows, 0);
    // The connection goes on after a failed read.
    QVERIFY(SqlDatabase::readTexts(database.db(), kQuery));
}

void TestSqlDatabase::throwingRowHandlerLeavesTheConnectionUsable() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    for (int id = 1; id <= 100; ++id) {
        ORVANT_EXEC(database.db(),
                    QStringLiteral("insert into ORVANTA3 (ID, FID, ATTR_NAME, ATTR_FIELD) "
                                   "values (?, ?, ?, ?)"),
                    id, QString::number(id), QStringLiteral("Имя"), QStringLiteral("Поле"));
    }
    // A type that only this test throws, so the catch below cannot take any other exception.
    struct Stop {};
    int rows = 0;
    try {
        // The handler throws on the second of 100 rows; the exception must come out of
        // forEachRowUtf8, and a full read afterwards must still get every row.
        SqlDatabase::forEachRowUtf8(database.db(), kQuery, [&](const QByteArrayView *) {
            if (++rows == 2) {
                throw Stop();
            }
        });
        QFAIL("the handler's exception was lost");
    } catch (const Stop &) {
    }
    QCOMPARE(rows, 2);
    QString error;
    const auto read = SqlDatabase::readTexts(database.db(), kQuery, &error);
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(read->rows.size(), 100);
}

void TestSqlDatabase::libpqTakesWhatItIsGiven_data() {
    // In the texts {pg} stands for ORVANT_TEST_PG, {file} for a file of the test that holds
    // fileText, {host}, {port}, {dbname} and {user} for those of ORVANT_TEST_PG.
    QTest::addColumn<QString>("connInfo");
    QTest::addColumn<QString>("fileText");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("error");     // part of the reason the connection fails with
    QTest::addColumn<QString>("password");  // as libpq has it for the connection
    QTest::addColumn<QString>("keyword");   // and its value for the connection
    QTest::addColumn<QString>("value");
    // One password-file line that matches any host, port, database and user.
    const QString passwordFile = QStringLiteral("*:*:*:*:Geheim6\n");
    // A service file with a single section, orvant_svc, filled in from ORVANT_TEST_PG's own
    // values.
    const QString serviceFile =
        QStringLiteral("[orvant_svc]\nhost={host}\nport={port}\ndbname={dbname}\nuser={user}\n");
    QTest::newRow("password_keyword")
        << "{pg} password=Geheim5" << "" << QStringList{} << "" << "Geheim5" << "" << "";
    QTest::newRow("passfile_keyword") << "{pg} passfile={file}" << passwordFile << QStringList{}
                                      << "" << "Geheim6" << "passfile" << "{file}";
    QTest::newRow("pgpassfile_environment") << "{pg}" << passwordFile
                                            << QStringList{"PGPASSFILE={file}"} << ""
                                            << "Geheim6" << "" << "";
    QTest::newRow("pgpassword_environment") << "{pg}" << "" << QStringList{"PGPASSWORD=Geheim7"}
                                            << "" << "Geheim7" << "" << "";
    QTest::newRow("service_keyword") << "service=orvant_svc" << serviceFile
                                     << QStringList{"PGSERVICEFILE={file}"} << "" << ""
                                     << "dbname" << "{dbname}";
    QTest::newRow("pgservice_environment")
        << "" << serviceFile << QStringList{"PGSERVICEFILE={file}", "PGSERVICE=orvant_svc"} << ""
        << "" << "port" << "{port}";
    QTest::newRow("pgport_environment")
        << "host={host} dbname={dbname} user={user}" << "" << QStringList{"PGPORT={port}"} << ""
        << "" << "port" << "{port}";
    QTest::newRow("sslmode_disable")
        << "{pg} sslmode=disable" << "" << QStringList{} << "" << "" << "sslmode" << "disable";
    // With sslmode=require the connection is expected to fail, with a reason that mentions SSL.
    QTest::newRow("sslmode_require")
        << "{pg} sslmode=require" << "" << QStringList{} << "SSL" << "" << "" << "";
    // With no timeout given, the connection reports 10; a given value passes through unchanged.
    QTest::newRow("connect_timeout_default")
        << "{pg}" << "" << QStringList{} << "" << "" << "connect_timeout" << "10";
    QTest::newRow("connect_timeout_given")
        << "{pg} connect_timeout=3" << "" << QStringList{} << "" << "" << "connect_timeout"
        << "3";
    // A semicolon inside a value is refused before any connection is made.
    QTest::newRow("semicolon_refused") << "{pg} application_name='a;b'" << "" << QStringList{}
                                       << "contains \";\"" << "" << "" << "";
}

// Every keyword of the connection string reaches libpq, and what libpq finds itself (the
// password file, the service file, its environment) is not overridden by values nobody gave.
void TestSqlDatabase::libpqTakesWhatItIsGiven() {
    QFETCH(QString, connInfo);
    QFETCH(QString, fileText);
    QFETCH(QStringList, environment);
    QFETCH(QString, error);
    QFETCH(QString, password);
    QFETCH(QString, keyword);
    QFETCH(QString, value);
    const QString testConnInfo = qEnvironmentVariable("ORVANT_TEST_PG");
    if (testConnInfo.isEmpty()) {
        QSKIP("ORVANT_TEST_PG is not set: no PostgreSQL here");
    }
    // The test server's own parameters fill the {host}, {port}, {dbname} and {user} placeholders.
    const auto test = CappDatabaseParams::fromConnInfo(testConnInfo);
    QVERIFY(test);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("file"));
    // For example, "{pg} passfile={file}" becomes the ORVANT_TEST_PG text followed by passfile=
    // and the temporary file's path.
    const auto expand = [&](QString text) {
        return text.replace(QStringLiteral("{pg}"), testConnInfo)
            .replace(QStringLiteral("{file}"), file)
            .replace(QStringLiteral("{host}"), test->host)
            .replace(QStringLiteral("{port}"), test->port)
            .replace(QStringLiteral("{dbname}"), test->database)
            .replace(QStringLiteral("{user}"), test->user);
    };
    QVERIFY(PrivateFile::write(file, expand(fileText).toUtf8()));  // libpq wants 0600
    QList<QByteArray> set;
    // Unsets every variable this test set, on any exit, including a failed check that returns
    // early.
    const auto restore = qScopeGuard([&] {
        for (const QByteArray &name : std::as_const(set)) {
            qunsetenv(name.constData());
        }
    });
    for (const QString &entry : std::as_const(environment)) {
        // The name is the text before the first '='; the value is everything after it, so a value
        // may hold further '=' signs.
        const QByteArray name = entry.section(u'=', 0, 0).toLatin1();
        // A variable set beforehand would change what libpq finds, and unsetting it afterwards
        // would lose that value.
        QVERIFY2(!qEnvironmentVariableIsSet(name.constData()), name.constData());
        qputenv(name.constData(), expand(entry.section(u'=', 1)).toUtf8());
        set.append(name);
    }

    QString reason;
    const auto params = CappDatabaseParams::fromConnInfo(expand(connInfo), &reason);
    QVERIFY2(params, qPrintable(reason));
    const QString connection = QStringLiteral("libpq-check");
    // Closes the named connection on every exit, including the early return of the failure rows.
    const auto close = qScopeGuard([&] { SqlDatabase::close(connection); });
    const QSqlDatabase db = SqlDatabase::open(*params, connection, &reason);
    // Rows that expect a failure check the reason, which must not carry any test password; they
    // all begin with the same text.
    if (!error.isEmpty()) {
        QVERIFY(!db.isValid());
        QVERIFY2(reason.contains(error), qPrintable(reason));
        QVERIFY(!reason.contains(QStringLiteral("Geheim")));
        return;
    }
    QVERIFY2(db.isValid(), qPrintable(reason));
    QVERIFY(SqlDatabase::exec(db, QStringLiteral("select 1")));
    // The QPSQL driver's handle holds a PGconn pointer, which is taken out here to ask libpq
    // directly.
    const QVariant handle = db.driver()->handle();
    PGconn *pg = *static_cast<PGconn *const *>(handle.constData());
    if (!password.isEmpty()) {
        // PQpass gives the password the connection actually used, wherever libpq found it.
        QCOMPARE(QString::fromUtf8(PQpass(pg)), password);
    }
    if (!keyword.isEmpty()) {
        QString found;
        // PQconninfo returns an array that ends with a null keyword and is freed with
        // PQconninfoFree; when a keyword appears twice, the last one with a value is kept.
        PQconninfoOption *options = PQconninfo(pg);
        for (const PQconninfoOption *option = options; option && option->keyword; ++option) {
            if (keyword == QLatin1String(option->keyword) && option->val) {
                found = QString::fromUtf8(option->val);
            }
        }
        PQconninfoFree(options);
        QCOMPARE(found, expand(value));
    }
}

QTEST_GUILESS_MAIN(TestSqlDatabase)
#include "tst_sqldatabase.moc"
