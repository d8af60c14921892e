/*
 * Runs one list of inserts twice through a single TADOExistConnection, first as Inserts::OneByOne
 * and then as Inserts::Bulk. Every ORVANTA table is read back through plain QtSql, and the rows
 * must match. A statement hook set through setStatementHook records each statement and, on
 * PostgreSQL, each per-table "copy into" write. On PostgreSQL, gathered rows are written by table
 * when another statement or the commit needs them, or from the first row once the streaming
 * threshold is 1. Hook and threshold are class-wide settings, so cleanup() resets both after every
 * test function. A hook that returns a text makes that step fail, which the last test uses next to
 * an over-long value.
 */
#include "control/connect/adoexistconnection.h"
#include "support/testdatabase.h"

#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

// A transaction's inserts gathered and written in bulk (TADOExistConnection::Inserts::Bulk)
// against the same statements run one by one, on both engines: the same rows, values and
// order; every step seen by the statement hook; a failed table write that names the table and
// leaves the tables as they were.
class TestBulkInserts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest calls cleanup() after each test function, even a failed one, so a hook or threshold
    // left set cannot reach the next row.
    void cleanup();
    void enginesRunOnTheirOwnLibrary_data() { TestDatabase::addEngineColumn(); }
    void enginesRunOnTheirOwnLibrary();
    void bulkWritesWhatOneByOneWrites_data();
    void bulkWritesWhatOneByOneWrites();
    void otherStatementsSeeTheRowsBeforeThem_data() { TestDatabase::addEngineColumn(); }
    void otherStatementsSeeTheRowsBeforeThem();
    void failedTableWriteRollsBackNamingTheTable_data();
    void failedTableWriteRollsBackNamingTheTable();
};

void TestBulkInserts::cleanup() {
    TADOExistConnection::setStatementHook({});
    SqlDatabase::BulkInserts::setStreamingThreshold(0);
}

namespace {

// allRows reads the tables in this order. The failing test uses a table's index here to pick its
// insert from rowsOf, so both lists must stay in the same order.
const QStringList kTables = {"ORVANTA1", "ORVANTA2", "ORVANTA3",
                             "ORVANTA4", "ORVANTA5", "ORVANTA6"};

struct Insert {
    QString sql;
    QVariantList values;
};

// The hook receives SQL as written, so the expected step lists compare against this exact text.
const QString kA3 =
    QStringLiteral("insert into ORVANTA3 (ID,FID,ATTR_NAME,ATTR_FIELD) values (?,?,?,?)");

// A table's rows in the order the database returns them, read through QtSql (not through the
// code under test); a NULL reads "NULL", a text in brackets.
QStringList rowsInOrder(const QSqlDatabase &db, const QString &table) {
    // Brackets around each value tell an empty text "[]" from NULL. A failed read becomes a single
    // marker row, so a comparison fails instead of matching two empty lists.
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("select * from ") + table)) {
        return {QStringLiteral("<cannot read %1>").arg(table)};
    }
    QStringList rows;
    while (query.next()) {
        QStringList cells;
        for (int c = 0; c < query.record().count(); ++c) {
            const QVariant value = query.value(c);
            cells.append(value.isNull() ? QStringLiteral("NULL") : u'[' + value.toString() + u']');
        }
        rows.append(cells.join(u'|'));
    }
    return rows;
}

// Each row is prefixed with its table, for example "ORVANTA3: [1]|[1a2]|…", so rows of different
// tables never compare equal.
QStringList allRows(const QSqlDatabase &db) {
    QStringList rows;
    for (const QString &table : kTables) {
        for (const QString &row : rowsInOrder(db, table)) {
            rows.append(table + QStringLiteral(": ") + row);
        }
    }
    return rows;
}

// Runs `inserts` in one transaction of the given kind; the statements the hook saw are
// appended to `steps`.
void runInserts(TADOExistConnection &connection, const QList<Insert> &inserts,
                TADOExistConnection::Inserts kind, QStringList &steps) {
    TADOExistConnection::setStatementHook([&](int, const QString &sql) {
        steps.append(sql);
        // An empty optional lets every statement proceed; returning a text would fail it.
        return std::optional<QString>();
    });
    QString error;
    QVERIFY2(connection.beginTransaction(&error, kind), qPrintable(error));
    for (const Insert &insert : inserts) {
        QVERIFY2(connection.exec(insert.sql, insert.values, &error),
                 qPrintable(insert.sql + QStringLiteral(": ") + error));
    }
    QVERIFY2(connection.commit(&error), qPrintable(error));
    TADOExistConnection::setStatementHook({});
}

}  // namespace

void TestBulkInserts::enginesRunOnTheirOwnLibrary() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    // Without the library's handle reads and writes would still work, only slowly: this is
    // where such a fallback shows.
    QVERIFY(SqlDatabase::hasNativeAccess(database.db()));
    // Bulk writing is offered only on PostgreSQL, so on SQLite a request for Bulk still begins a
    // transaction but gathers nothing.
    QCOMPARE(SqlDatabase::BulkInserts::available(database.db()), database.isPostgres());
    TADOExistConnection connection(database.db());
    QVERIFY(connection.beginTransaction(nullptr, TADOExistConnection::Inserts::Bulk));
    QCOMPARE(connection.gathersInserts(), database.isPostgres());
    QVERIFY(connection.commit());
    // commit() ends the gathering, and a plain beginTransaction() does not start it again.
    QVERIFY(!connection.gathersInserts());
    QVERIFY(connection.beginTransaction());
    QVERIFY(!connection.gathersInserts());
    QVERIFY(connection.rollback());
}

void TestBulkInserts::bulkWritesWhatOneByOneWrites_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("streamed");  // a table's rows sent from its first row on
    struct Case {
        const char *name;
        QString text;
    };
    // "\\N" and "\\." are the markers PostgreSQL's COPY text format uses for NULL and end of data,
    // and tab and newline are its separators. These cases require such texts to come back
    // unchanged. "empty" and "null_text" must stay apart as "[]" and NULL.
    const Case cases[] = {
        {"quotes", QStringLiteral("O'Brien \"Деталь\" ''")},
        {"backslashes", QStringLiteral("\\ a\\b C:\\temp\\new \\\\")},
        {"copy_markers", QStringLiteral("\\N")},
        {"end_of_data_marker", QStringLiteral("\\.")},
        {"escaped_looking", QStringLiteral("\\t\\n\\r\\x41\\101")},
        {"tab", QStringLiteral("a\tb\t")},
        {"newlines", QStringLiteral("a\nb\r\nc\rd\n")},
        {"only_a_newline", QStringLiteral("\n")},
        {"control_characters", QStringLiteral("\x01\x08\x1b\x1f\x7f")},
        {"cyrillic", QStringLiteral("Сборка ASM-01 ё Ё")},
        {"outside_the_basic_plane", QStringLiteral("деталь \U0001F529")},
        {"blanks_kept", QStringLiteral("  spaced  ")},
        {"statement_characters", QStringLiteral("x'); delete from ORVANTA3; -- %1 ? = |")},
        {"length_255", QString(255, QChar(0x0416))},
        {"empty", QStringLiteral("")},
        {"null_text", QString()},
    };
    for (const Case &c : cases) {
        for (const char *engine : {TestDatabase::kSqlite, TestDatabase::kPostgres}) {
            QTest::addRow("%s@%s", c.name, engine)
                << QString::fromLatin1(engine) << c.text << false;
        }
        // Only PostgreSQL gets a streamed row, since only it writes in bulk.
        QTest::addRow("%s_streamed@%s", c.name, TestDatabase::kPostgres)
            << QString::fromLatin1(TestDatabase::kPostgres) << c.text << true;
    }
}

void TestBulkInserts::bulkWritesWhatOneByOneWrites() {
    QFETCH(QString, engine);
    QFETCH(QString, text);
    QFETCH(bool, streamed);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    SqlDatabase::BulkInserts::setStreamingThreshold(streamed ? 1 : 0);
    const QString a2 = QStringLiteral(
        "insert into ORVANTA2 (ID,ID_1,FID,FILESTR,OBJ_TYPE_PER,OBJTYPE,OBJPRODUCTID,DEFFIELDS,"
        "ITEM_CHILD) values (?,?,?,?,?,?,?,?,?)");
    // Row two mixes a null QString, an empty text and an invalid QVariant. The ORVANTA2 row uses
    // the 32-bit integer limits, and ORVANTA4 and orvanta5 take only the first 50 characters of
    // the text in one column.
    const QList<Insert> inserts = {
        {kA3, {1, QStringLiteral("1a2"), text, text}},
        {kA3, {2, QString(), QStringLiteral(""), QVariant()}},
        {a2,
         {2147483647, QStringLiteral("a2"), -2147483647 - 1, QStringLiteral("op"), QString(), text,
          QVariant(), text, 0}},
        // Another column list of the same table, with an integer for a text column and a text
        // for an integer column.
        {QStringLiteral(
             "insert into ORVANTA3 ( FID , ID, ATTR_FIELD,ATTR_NAME ) values ( ?, ?,?,? )"),
         {7, QStringLiteral("12"), text, QStringLiteral("другой порядок")}},
        // A value the bulk path leaves to a statement of its own, amid gathered rows.
        {kA3, {3, QStringLiteral("3a4"), QDate(2024, 1, 2), text}},
        {kA3, {4, QStringLiteral("4a2"), true, 1.5}},
        {kA3, {5, QStringLiteral("5a2"), qint64(-3), 0.1}},
        {QStringLiteral("insert into ORVANTA4 values (?,?,?,?,?,?,?,?)"),
         {1, QStringLiteral("a4"), text.left(50), text, text, -1, text, text}},
        {QStringLiteral(
             "INSERT INTO orvanta5 (id, fid, attr_name, attr_field) VALUES (?, ?, ?, ?);"),
         {1, text.left(50), text, text}},
    };
    TADOExistConnection connection(database.db());
    // The one-by-one run gives the reference rows and the reference step list: begin, the nine
    // statements, then commit.
    QStringList oneByOneSteps;
    runInserts(connection, inserts, TADOExistConnection::Inserts::OneByOne, oneByOneSteps);
    // The helper's failure returns only from the helper, so the slot stops here by hand.
    if (QTest::currentTestFailed()) {
        return;
    }
    const QStringList oneByOne = allRows(database.db());
    // Each of the nine inserts makes one row.
    QCOMPARE(oneByOne.size(), inserts.size());
    for (const QString &table : kTables) {
        // The tables are cleared outside the wrapper so that the bulk run starts from empty tables
        // again.
        ORVANT_EXEC(database.db(), QStringLiteral("delete from ") + table);
    }

    QStringList bulkSteps;
    runInserts(connection, inserts, TADOExistConnection::Inserts::Bulk, bulkSteps);
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(allRows(database.db()), oneByOne);
    // The hook saw every statement, and on PostgreSQL each table's write besides: the rows
    // gathered before the date were written before its statement ran.
    QStringList expected = oneByOneSteps;
    // With streaming, the first row of ORVANTA3 opens a copy at once, and the second row joins it.
    // ORVANTA2 and the ORVANTA3 rows with the other column list wait and are written when the date
    // statement runs. After the date, a new ORVANTA3 stream opens for the next two rows. ORVANTA4
    // and orvanta5 are written just before commit.
    if (streamed) {
        // The first table to gather rows goes at once, the others wait for a write.
        expected.insert(2, QStringLiteral("copy into ORVANTA3 (streamed)"));
        expected.insert(7, QStringLiteral("copy into ORVANTA2 (1 row)"));
        expected.insert(8, QStringLiteral("copy into ORVANTA3 (1 row)"));
        expected.insert(10, QStringLiteral("copy into ORVANTA3 (streamed)"));
        expected.insert(expected.size() - 1, QStringLiteral("copy into ORVANTA4 (1 row)"));
        expected.insert(expected.size() - 1, QStringLiteral("copy into orvanta5 (1 row)"));
    } else if (database.isPostgres()) {
        expected.insert(6, QStringLiteral("copy into ORVANTA3 (2 rows)"));
        expected.insert(7, QStringLiteral("copy into ORVANTA2 (1 row)"));
        expected.insert(8, QStringLiteral("copy into ORVANTA3 (1 row)"));
        expected.insert(expected.size() - 1, QStringLiteral("copy into ORVANTA3 (2 rows)"));
        expected.insert(expected.size() - 1, QStringLiteral("copy into ORVANTA4 (1 row)"));
        expected.insert(expected.size() - 1, QStringLiteral("copy into orvanta5 (1 row)"));
    }
    QCOMPARE(bulkSteps, expected);
}

void TestBulkInserts::otherStatementsSeeTheRowsBeforeThem() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    TADOExistConnection connection(database.db());
    QStringList steps;
    TADOExistConnection::setStatementHook([&](int, const QString &sql) {
        steps.append(sql);
        return std::optional<QString>();
    });
    QString error;
    QVERIFY(connection.beginTransaction(&error, TADOExistConnection::Inserts::Bulk));
    for (int id = 1; id <= 3; ++id) {
        QVERIFY2(
            connection.exec(kA3, {id, QStringLiteral("1"), QStringLiteral("A"), QString()}, &error),
            qPrintable(error));
    }
    // The three gathered rows must reach the table before the count runs, or the count would read
    // less than 3.
    auto count = connection.readTexts(QStringLiteral("select count(*) from ORVANTA3"), &error);
    QVERIFY2(count, qPrintable(error));
    QCOMPARE(count->rows.value(0).value(0), QStringLiteral("3"));
    // A tolerated failure leaves the transaction and the rows gathered after it usable.
    QVERIFY(!connection.execTolerated(QStringLiteral("insert into NO_SUCH_TABLE (ID) values (?)"),
                                      {1}, &error));
    QVERIFY(connection.exec(kA3, {4, QStringLiteral("1"), QStringLiteral("B"), QString()}));
    // This delete removes ID 2, so the rows left are 1, 3, 4 and 5. On PostgreSQL, the gathered ID
    // 4 is copied before the delete runs.
    QVERIFY(connection.execTolerated(QStringLiteral("delete from ORVANTA3 where ID = ?"), {2}));
    QVERIFY(connection.exec(kA3, {5, QStringLiteral("1"), QStringLiteral("C"), QString()}));
    QVERIFY2(connection.commit(&error), qPrintable(error));
    TADOExistConnection::setStatementHook({});
    QCOMPARE(rowsInOrder(database.db(), QStringLiteral("ORVANTA3")),
             (QStringList{"[1]|[1]|[A]|[]", "[3]|[1]|[A]|[]", "[4]|[1]|[B]|[]", "[5]|[1]|[C]|[]"}));
    const QStringList expected = database.isPostgres()
                                     ? QStringList{"begin",
                                                   kA3,
                                                   kA3,
                                                   kA3,
                                                   "copy into ORVANTA3 (3 rows)",
                                                   "select count(*) from ORVANTA3",
                                                   "insert into NO_SUCH_TABLE (ID) values (?)",
                                                   kA3,
                                                   "copy into ORVANTA3 (1 row)",
                                                   "delete from ORVANTA3 where ID = ?",
                                                   kA3,
                                                   "copy into ORVANTA3 (1 row)",
                                                   "commit"}
                                     : QStringList{"begin",
                                                   kA3,
                                                   kA3,
                                                   kA3,
                                                   "select count(*) from ORVANTA3",
                                                   "insert into NO_SUCH_TABLE (ID) values (?)",
                                                   kA3,
                                                   "delete from ORVANTA3 where ID = ?",
                                                   kA3,
                                                   "commit"};
    QCOMPARE(steps, expected);
}

void TestBulkInserts::failedTableWriteRollsBackNamingTheTable_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("table");  // the table whose write fails
    QTest::addColumn<bool>("byHook");    // the statement hook fails it, else the server does
    QTest::addColumn<bool>("streamed");  // the rows of the first table sent as they come
    // Six tables, failed by the server or by the hook, on both engines unstreamed plus PostgreSQL
    // streamed, make 36 rows.
    for (const QString &table : kTables) {
        for (const bool byHook : {false, true}) {
            const char *by = byHook ? "hook" : "server";
            for (const char *engine : {TestDatabase::kSqlite, TestDatabase::kPostgres}) {
                QTest::addRow("%s_%s@%s", qPrintable(table), by, engine)
                    << QString::fromLatin1(engine) << table << byHook << false;
            }
            QTest::addRow("%s_%s_streamed@%s", qPrintable(table), by, TestDatabase::kPostgres)
                << QString::fromLatin1(TestDatabase::kPostgres) << table << byHook << true;
        }
    }
}

void TestBulkInserts::failedTableWriteRollsBackNamingTheTable() {
    QFETCH(QString, engine);
    QFETCH(QString, table);
    QFETCH(bool, byHook);
    QFETCH(bool, streamed);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    // One row for every table, all text columns filled with `text`.
    const auto rowsOf = [](const QString &text) {
        return QList<Insert>{
            {QStringLiteral("insert into ORVANTA1 (ID,OBJTYPENAME) values (?,?)"), {1, text}},
            {QStringLiteral("insert into ORVANTA2 (ID,OBJTYPE) values (?,?)"), {1, text}},
            {kA3, {1, QStringLiteral("1"), text, text}},
            {QStringLiteral("insert into ORVANTA4 (ID,OBJTYPE) values (?,?)"), {1, text}},
            {QStringLiteral("insert into ORVANTA5 (ID,ATTR_NAME) values (?,?)"), {1, text}},
            {QStringLiteral("insert into ORVANTA6 (FID,TEMPLATE_NAME) values (?,?)"), {1, text}},
        };
    };
    // These rows are written outside the wrapper; the rollback must bring them back after the bulk
    // run deletes them.
    for (const Insert &insert : rowsOf(QStringLiteral("до"))) {
        QVERIFY(SqlDatabase::exec(database.db(), insert.sql, insert.values));
    }
    const QStringList before = allRows(database.db());
    QList<Insert> inserts = rowsOf(QStringLiteral("после"));
    const qsizetype failing = kTables.indexOf(table);
    if (!byHook) {
        if (!database.isPostgres()) {
            // An over-long text is only rejected where the column length is enforced, so the
            // server-failure rows are skipped on SQLite.
            QSKIP("SQLite does not limit the length of texts");
        }
        // Index 1 is the text column in every insert except ORVANTA3, where it is FID. At 256
        // characters it is one more than the column holds.
        inserts[failing].values[1] = QString(256, u'ж');  // one more than the column holds
    }
    TADOExistConnection connection(database.db());
    const QString step = QStringLiteral("copy into ") + table;
    const QString fault = QStringLiteral("injected fault");
    TADOExistConnection::setStatementHook([&](int, const QString &sql) -> std::optional<QString> {
        // On PostgreSQL the hook fails the table's copy step; on SQLite no copy exists, so it
        // fails the table's own insert.
        if (byHook && sql.startsWith(database.isPostgres() ? step : inserts[failing].sql)) {
            return fault;
        }
        return std::nullopt;
    });
    QString error;
    QVERIFY(connection.beginTransaction(&error, TADOExistConnection::Inserts::Bulk));
    // Every table is emptied inside the transaction first, so the rollback must undo the deletes
    // as well as the inserts.
    for (const QString &name : kTables) {
        QVERIFY(connection.exec(QStringLiteral("delete from ") + name, {}, &error));
    }
    SqlDatabase::BulkInserts::setStreamingThreshold(streamed ? 1 : 0);
    bool inserted = true;
    for (const Insert &insert : inserts) {
        // The && stops at the first failed insert, so error keeps that first message.
        inserted = inserted && connection.exec(insert.sql, insert.values, &error);
    }
    // On SQLite the insert itself fails; on PostgreSQL the write of its table at the commit,
    // or, when the table is the one sent as its rows come, its insert may.
    if (!database.isPostgres()) {
        QVERIFY(!inserted);
    } else {
        // An insert fails at once only if the table is streamed, the hook fails it, and it is
        // ORVANTA1, the first table to gather rows. A server error on a streamed row still shows
        // only at the commit.
        QCOMPARE(inserted, !(streamed && byHook && failing == 0));
        if (inserted) {
            QVERIFY(!connection.commit(&error));
        }
        // Every PostgreSQL failure names its table in the error, as "copy into <table>: ".
        QVERIFY2(error.startsWith(step + QStringLiteral(": ")), qPrintable(error));
        // The transaction is spoiled: what would follow reports the same failure.
        QString again;
        // Once spoiled, the transaction makes later exec and commit calls return the very same
        // text.
        QVERIFY(!connection.exec(kA3, {9, QStringLiteral("9"), QString(), QString()}, &again));
        QCOMPARE(again, error);
        QVERIFY(!connection.commit(&again));
        QCOMPARE(again, error);
    }
    // rollback() still succeeds on the spoiled transaction, and afterwards every table equals the
    // rows read before the run.
    QVERIFY(connection.rollback());
    // The message carries either the hook's text or the server's "value too long" report.
    QVERIFY2(error.contains(byHook ? fault : QStringLiteral("value too long")), qPrintable(error));
    QCOMPARE(allRows(database.db()), before);
}

// QTEST_GUILESS_MAIN runs these slots without a GUI application object.
QTEST_GUILESS_MAIN(TestBulkInserts)
#include "tst_bulkinserts.moc"
