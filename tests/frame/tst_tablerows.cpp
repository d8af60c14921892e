/*
 * Checks that TableRows::read, given a TCommonProc connected to a TestDatabase, returns a table's
 * rows in the order each engine is expected to give. It also checks that a failed read adds
 * exactly one entry to proc.LoadFailures. Each test runs once per engine row from addEngineColumn.
 * readColumn wraps the read and turns one column of the rows into strings that the tests compare.
 */
#include "control/connect/commonproc.h"
#include "control/frame/tablerows.h"
#include "support/testdatabase.h"

#include <QTest>

// A table read once by a loader, on both engines: rows in stored order (on PostgreSQL the
// order of the key, whatever order the server keeps them in), and a table that cannot be read
// recorded once.
class TestTableRows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rowsComeInStoredOrder_data() { TestDatabase::addEngineColumn(); }
    void rowsComeInStoredOrder();
    void keysThatAreNoNumbersAreOrderedByTheServer_data() { TestDatabase::addEngineColumn(); }
    void keysThatAreNoNumbersAreOrderedByTheServer();
    void unreadableTableIsRecordedOnce_data() { TestDatabase::addEngineColumn(); }
    void unreadableTableIsRecordedOnce();
};

namespace {

// Returns the single entry "not read" when the read fails. A null cell becomes "NULL", so a null
// and an empty text differ in the comparison.
QStringList readColumn(TCommonProc &proc, const QString &table, const char *key,
                       const char *column) {
    TextPool pool;
    TableRows rows(pool);
    if (!rows.read(proc, table, key)) {
        return {QStringLiteral("not read")};
    }
    QStringList values;
    for (int row = 0; row < rows.size(); ++row) {
        values.append(rows.cell(row, column).isNull() ? QStringLiteral("NULL")
                                                      : rows.text(row, column));
    }
    return values;
}

}  // namespace

void TestTableRows::rowsComeInStoredOrder() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    const QSqlDatabase &db = database.db();
    const QString insert =
        QStringLiteral("insert into ORVANTF4 (ID, FID, OBJNAME) values (?, 1, ?)");
    // The IDs go in out of order, with a duplicate 2 and a NULL key made from a QVariant of the
    // Int metatype with no value. That makes both the key order and the writing order visible.
    for (const auto &[id, name] : {std::pair{QVariant(3), "в"},
                                   {QVariant(1), "а"},
                                   {QVariant(QMetaType(QMetaType::Int)), "без номера"},
                                   {QVariant(2), "б"},
                                   {QVariant(2), "б второй"},
                                   {QVariant(-4), "минус"}}) {
        ORVANT_EXEC(db, insert, id, QString::fromUtf8(name));
    }
    // PostgreSQL writes an updated row anew: its place among the others changes.
    ORVANT_EXEC(db, QStringLiteral("update ORVANTF4 set OBJNAME = ? where ID = 3"),
                QStringLiteral("в изменён"));
    TCommonProc proc;
    proc.DBConnection = std::make_unique<TADOExistConnection>(db);
    const QStringList names = readColumn(proc, QStringLiteral("ORVANTF4"), "ID", "OBJNAME");
    if (database.isPostgres()) {
        // By the key; NULL last, as the server orders; equal keys as they were written.
        QCOMPARE(names, QStringList({"минус", "а", "б", "б второй", "в изменён", "без номера"}));
    } else {  // SQLite's stored order is the order of writing
        QCOMPARE(names, QStringList({"в изменён", "а", "без номера", "б", "б второй", "минус"}));
    }
    // A successful read leaves LoadFailures empty.
    QVERIFY(proc.LoadFailures.isEmpty());
}

void TestTableRows::keysThatAreNoNumbersAreOrderedByTheServer() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    const QSqlDatabase &db = database.db();
    // With text keys, the order is left to the server's collation. The PostgreSQL branch therefore
    // asks the server for that order instead of fixing it here.
    ORVANT_EXEC(db, QStringLiteral("create table NAMED (ID varchar(10), NAME varchar(10))"));
    for (const char *id : {"b", "10", "a", "9"}) {
        ORVANT_EXEC(db, QStringLiteral("insert into NAMED (ID, NAME) values (?, ?)"),
                    QString::fromLatin1(id), QStringLiteral("N") + QString::fromLatin1(id));
    }
    // The update keeps the check honest on PostgreSQL, where an updated row is stored again.
    ORVANT_EXEC(db, QStringLiteral("update NAMED set NAME = 'Nb' where ID = 'b'"));
    TCommonProc proc;
    proc.DBConnection = std::make_unique<TADOExistConnection>(db);
    const QStringList names = readColumn(proc, QStringLiteral("NAMED"), "ID", "NAME");
    QStringList expected;
    if (database.isPostgres()) {
        auto ordered =
            SqlDatabase::select(db, QStringLiteral("select NAME from NAMED order by ID"));
        while (ordered && ordered->next()) {
            expected.append(ordered->value(0).toString());
        }
        // Ensures that the server query itself returned all four rows before the lists are
        // compared.
        QCOMPARE(expected.size(), 4);
    } else {
        // SQLite keeps the writing order, and the update leaves Nb first.
        expected = {"Nb", "N10", "Na", "N9"};
    }
    QCOMPARE(names, expected);
}

void TestTableRows::unreadableTableIsRecordedOnce() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    // Dropping the table makes the read fail.
    ORVANT_EXEC(database.db(), QStringLiteral("drop table ORVANTF4"));
    TCommonProc proc;
    proc.DBConnection = std::make_unique<TADOExistConnection>(database.db());
    QCOMPARE(readColumn(proc, QStringLiteral("ORVANTF4"), "ID", "OBJNAME"),
             QStringList{QStringLiteral("not read")});
    QCOMPARE(proc.LoadFailures.size(), 1);
    // The entry starts with the table name followed by ": ". QVERIFY2 prints the whole entry if
    // the check fails.
    QVERIFY2(proc.LoadFailures.first().startsWith(QStringLiteral("ORVANTF4: ")),
             qPrintable(proc.LoadFailures.first()));
}

QTEST_GUILESS_MAIN(TestTableRows)
#include "tst_tablerows.moc"
