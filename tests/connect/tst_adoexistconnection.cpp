/*
 * Checks TADOExistConnection wrapped around the QSqlDatabase that TestDatabase opens, once per
 * engine row. It checks that open() keeps the same session and that commit makes rows visible to a
 * second session. It checks that nested steps inside an enclosing transaction are kept or undone
 * on their own. It also checks the filtered table list, that values travel as bound parameters,
 * that failures fill the error text, and that a wrapper with no database refuses every call. Each
 * slot builds its own TestDatabase and its own wrapper.
 */
#include "control/connect/adoexistconnection.h"
#include "schema/cappschema.h"
#include "support/testdatabase.h"

#include <QScopeGuard>
#include <QSqlQuery>
#include <QTest>

// The borrowed connection on both engines: it is never closed, and only an open transaction
// is rolled back when it is let go.
class TestAdoExistConnection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each _data slot fills the engine column through TestDatabase::addEngineColumn, and QTest
    // then runs the slot of the same name once per row it adds.
    void openLeavesAnOpenConnectionUntouched_data() { TestDatabase::addEngineColumn(); }
    void openLeavesAnOpenConnectionUntouched();
    void releaseRollsBackButNeverCloses_data() { TestDatabase::addEngineColumn(); }
    void releaseRollsBackButNeverCloses();
    void committedWorkStays_data() { TestDatabase::addEngineColumn(); }
    void committedWorkStays();
    // This data slot adds its own rows because it needs a streamed column besides the engine.
    void enclosingTransactionKeepsOrUndoesItsSteps_data();
    void enclosingTransactionKeepsOrUndoesItsSteps();
    void tableListHasNoSystemTables_data() { TestDatabase::addEngineColumn(); }
    void tableListHasNoSystemTables();
    void valuesAreBoundNotGlued_data();
    void valuesAreBoundNotGlued();
    void failuresSayWhy_data() { TestDatabase::addEngineColumn(); }
    void failuresSayWhy();
    // There is no _data slot, so it runs once and never touches an engine.
    void unattachedConnectionRefuses();
};

void TestAdoExistConnection::openLeavesAnOpenConnectionUntouched() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    // A session setting shows that the very same session goes on after open().
    QSqlDatabase host = database.db();
    // A temporary table is seen only by the session that made it, so the insert at the wrapper
    // fails with an unknown table if open() swapped or reopened the handle.
    ORVANT_EXEC(host, QStringLiteral("create temporary table SESSIONMARK (X integer)"));
    TADOExistConnection connection(host);
    QVERIFY(connection.open());
    QVERIFY(connection.exec(QStringLiteral("insert into SESSIONMARK (X) values (?)"), {1}));
    QVERIFY(host.isOpen());
}

void TestAdoExistConnection::releaseRollsBackButNeverCloses() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    QSqlDatabase host = database.db();
    // This row is written outside any wrapper transaction, so it is what both later checks must
    // find again.
    ORVANT_EXEC(host, QStringLiteral("insert into ORVANTF1 (ID, NAMEFILTER) values (?, ?)"), 1,
                QStringLiteral("kept"));
    {
        // The wrapper dies at the closing brace with its transaction still open; the dump below
        // shows that its delete and its insert of ID 2 were both undone.
        TADOExistConnection connection(host);
        QString error;
        QVERIFY2(connection.beginTransaction(&error), qPrintable(error));
        QVERIFY(connection.inTransaction());
        QVERIFY(connection.exec(QStringLiteral("delete from ORVANTF1")));
        QVERIFY(
            connection.exec(QStringLiteral("insert into ORVANTF1 (ID, NAMEFILTER) values (?, ?)"),
                            {2, QStringLiteral("lost")}));
    }  // released with the transaction open
    QVERIFY(host.isOpen());
    QCOMPARE(database.dump(QStringLiteral("ORVANTF1")), QStringList{QStringLiteral("1|kept")});

    // The same check runs again, but the wrapper is let go through disconnect() instead of its
    // destructor.
    TADOExistConnection again(host);
    QVERIFY(again.beginTransaction());
    QVERIFY(again.exec(QStringLiteral("delete from ORVANTF1")));
    again.disconnect();
    QVERIFY(!again.inTransaction());
    QVERIFY(host.isOpen());
    QCOMPARE(database.dump(QStringLiteral("ORVANTF1")), QStringList{QStringLiteral("1|kept")});
}

void TestAdoExistConnection::committedWorkStays() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    TADOExistConnection connection(database.db());
    QVERIFY(connection.beginTransaction());
    QVERIFY(connection.exec(QStringLiteral("insert into ORVANTF1 (ID, NAMEFILTER) values (?, ?)"),
                            {1, QStringLiteral("Фильтр")}));
    QString error;
    QVERIFY2(connection.commit(&error), qPrintable(error));
    // commit() has already ended the transaction, so a second commit finds nothing open and
    // returns false.
    QVERIFY(!connection.commit(&error));  // nothing open any more
    connection.disconnect();
    QCOMPARE(database.dump(QStringLiteral("ORVANTF1")), QStringList{QStringLiteral("1|Фильтр")});
    // Another session sees the committed row.
    QSqlDatabase other = database.openAnother(QStringLiteral("reader"));
    QVERIFY(other.isOpen());
    QSqlQuery query(other);
    QVERIFY(query.exec(QStringLiteral("select count(*) from ORVANTF1")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), 1);
}

void TestAdoExistConnection::enclosingTransactionKeepsOrUndoesItsSteps_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("streamed");  // a table's rows go while they are gathered
    // Both engines get an unstreamed row; only PostgreSQL gets a streamed row, since bulk writing
    // exists only there (see TestBulkInserts::enginesRunOnTheirOwnLibrary).
    for (const char *engine : {TestDatabase::kSqlite, TestDatabase::kPostgres}) {
        QTest::addRow("%s", engine) << QString::fromLatin1(engine) << false;
    }
    QTest::newRow("postgresql_streamed") << QString::fromLatin1(TestDatabase::kPostgres) << true;
}

// Steps inside an enclosing transaction: a step rolled back undoes its own rows only (also the
// rows gathered or being sent for a bulk write), the steps kept are written by the enclosing
// commit or all undone by its rollback.
void TestAdoExistConnection::enclosingTransactionKeepsOrUndoesItsSteps() {
    QFETCH(QString, engine);
    QFETCH(bool, streamed);
    // The threshold is set through the class, not the connection, so it outlives this slot; the
    // guard puts it back to 0 on every exit, including an early return from a failed check.
    SqlDatabase::BulkInserts::setStreamingThreshold(streamed ? 1 : 0);
    const auto usualThreshold =
        qScopeGuard([] { SqlDatabase::BulkInserts::setStreamingThreshold(0); });
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    // The row is inserted through db() outside the wrapper, so every rollback below must bring
    // back exactly "1|before".
    ORVANT_EXEC(database.db(),
                QStringLiteral("insert into ORVANTF1 (ID, NAMEFILTER) values (?, ?)"), 1,
                QStringLiteral("before"));
    const QString insert = QStringLiteral("insert into ORVANTF1 (ID, NAMEFILTER) values (?, ?)");
    // The same steps run under both outcomes of the enclosing transaction. Step one deletes row 1
    // and keeps row 2. Step two deletes everything and inserts 3, then its rollback brings back
    // {2}, and the insert of 4 leaves {2, 4}.
    const auto steps = [&](TADOExistConnection &connection) {
        QString error;
        QVERIFY2(connection.beginTransaction(&error, TADOExistConnection::Inserts::Bulk),
                 qPrintable(error));
        QVERIFY(connection.exec(QStringLiteral("delete from ORVANTF1")));
        QVERIFY(connection.exec(insert, {2, QStringLiteral("kept")}));
        QVERIFY2(connection.commit(&error), qPrintable(error));
        QVERIFY(connection.inTransaction());

        QVERIFY(connection.beginTransaction(&error, TADOExistConnection::Inserts::Bulk));
        // While a step is open, a second step is refused.
        QVERIFY(!connection.beginTransaction(&error));  // one step at a time
        QVERIFY(connection.exec(QStringLiteral("delete from ORVANTF1")));
        QVERIFY(connection.exec(insert, {3, QStringLiteral("undone")}));
        if (!streamed) {  // else the step ends while its row is on its way
            // Without streaming, a failing statement inside the step shows that its rollback also
            // clears the failure. With streaming it is skipped, because the step must end while
            // its row is still being sent.
            QVERIFY(!connection.exec(QStringLiteral("update NOSUCHTABLE set X = ?"), {1}));
        }
        QVERIFY(connection.rollback());
        QVERIFY(connection.inTransaction());
        // The step's failure spoiled nothing the enclosing transaction still reads and writes.
        QVERIFY(connection.exec(insert, {4, QStringLiteral("after")}));
        QCOMPARE(connection.readTexts(QStringLiteral("select ID from ORVANTF1 order by ID"))->rows,
                 (QList<QStringList>{{QStringLiteral("2")}, {QStringLiteral("4")}}));
    };

    TADOExistConnection connection(database.db());
    QString error;
    QVERIFY2(connection.beginEnclosingTransaction(&error, TADOExistConnection::Inserts::Bulk),
             qPrintable(error));
    // Only one enclosing transaction may be open, and an exclusive transaction is refused while
    // one is.
    QVERIFY(!connection.beginEnclosingTransaction(&error));
    QVERIFY(!connection.beginExclusiveTransaction(QStringLiteral("ORVANTD"), &error));
    steps(connection);
    // Rolling back the enclosing transaction also undoes step one's committed delete and insert.
    QVERIFY(connection.rollback());
    QVERIFY(!connection.inTransaction());
    QCOMPARE(database.dump(QStringLiteral("ORVANTF1")), QStringList{QStringLiteral("1|before")});

    // The same wrapper is reused. This time the enclosing commit keeps rows 2 and 4, and row 1
    // stays deleted by step one.
    QVERIFY(connection.beginEnclosingTransaction(&error, TADOExistConnection::Inserts::Bulk));
    steps(connection);
    QVERIFY2(connection.commit(&error), qPrintable(error));
    QVERIFY(!connection.inTransaction());
    QCOMPARE(database.dump(QStringLiteral("ORVANTF1")),
             (QStringList{QStringLiteral("2|kept"), QStringLiteral("4|after")}));
}

void TestAdoExistConnection::tableListHasNoSystemTables() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    TADOExistConnection connection(database.db());
    const QStringList names = connection.tableNames();
    // The list has exactly as many names as CappSchema declares, and each one starts with ORVANT,
    // so no engine catalogue tables slip in.
    QCOMPARE(names.size(), CappSchema::tableNames().size());
    for (const QString &name : names) {
        QVERIFY2(name.startsWith(QStringLiteral("ORVANT"), Qt::CaseInsensitive), qPrintable(name));
    }
    // A mixed-case name is still found, while a name absent from the created tables reports false.
    QVERIFY(connection.tableExists(QStringLiteral("OrvantA1")));
    QVERIFY(!connection.tableExists(QStringLiteral("ORVANTD")));
}

void TestAdoExistConnection::valuesAreBoundNotGlued_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("text");
    struct Case {
        const char *name;
        QString text;
    };
    // The texts hold quote marks, a statement terminator with a comment, the ? placeholder
    // character, surrounding blanks, a 255-character run of one non-Latin character, and a null
    // QString.
    const Case cases[] = {
        {"single_quote", QStringLiteral("O'Brien")},
        {"double_quote", QStringLiteral("\"Деталь\"")},
        {"statement_injection", QStringLiteral("x'); delete from ORVANTA3; --")},
        {"semicolon_equals_pipe", QStringLiteral("a;b=c|d")},
        {"percent_backslash", QStringLiteral("100% \\n \\")},
        {"question_mark", QStringLiteral("what?")},
        {"cyrillic_latin_mixed", QStringLiteral("Сборка ASM-01 ё")},
        {"blanks_kept", QStringLiteral("  spaced  ")},
        {"length_255", QString(255, QChar(0x0416))},
        {"empty", QString()},
    };
    for (const Case &c : cases) {
        for (const char *engine : {TestDatabase::kSqlite, TestDatabase::kPostgres}) {
            QTest::addRow("%s@%s", c.name, engine) << QString::fromLatin1(engine) << c.text;
        }
    }
}

void TestAdoExistConnection::valuesAreBoundNotGlued() {
    QFETCH(QString, engine);
    QFETCH(QString, text);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    TADOExistConnection connection(database.db());
    // Row 7 is a witness: if the injection text were spliced into SQL, the delete would remove it,
    // and the final count of two rows would fail.
    ORVANT_EXEC(
        database.db(),
        QStringLiteral("insert into ORVANTA3 (ID, FID, ATTR_NAME, ATTR_FIELD) values (?, ?, ?, ?)"),
        7, QStringLiteral("1a2"), QStringLiteral("keep"), QStringLiteral("me"));
    QString error;
    QVERIFY2(connection.exec(QStringLiteral("insert into ORVANTA3 (ID, FID, ATTR_NAME, ATTR_FIELD) "
                                            "values (?, ?, ?, ?)"),
                             {1, QStringLiteral("2pack"), text, text}, &error),
             qPrintable(error));
    auto query = connection.select(
        QStringLiteral("select ATTR_NAME, ATTR_FIELD from ORVANTA3 where FID = ?"),
        {QStringLiteral("2pack")}, &error);
    QVERIFY2(query, qPrintable(error));
    QVERIFY(query->next());
    // Exact equality on both columns shows that quotes, blanks and placeholder characters came
    // back unchanged.
    QCOMPARE(query->value(0).toString(), text);
    QCOMPARE(query->value(1).toString(), text);
    QCOMPARE(database.dump(QStringLiteral("ORVANTA3")).size(), 2);
}

void TestAdoExistConnection::failuresSayWhy() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    TADOExistConnection connection(database.db());
    QString error;
    QVERIFY(
        !connection.exec(QStringLiteral("insert into NO_SUCH_TABLE (ID) values (?)"), {1}, &error));
    // The check ignores case because PostgreSQL reports unquoted names folded to lower case.
    QVERIFY2(error.contains(QStringLiteral("no_such_table"), Qt::CaseInsensitive),
             qPrintable(error));
    error.clear();
    // select() returns something false on failure and still fills the error text.
    QVERIFY(!connection.select(QStringLiteral("select * from NO_SUCH_TABLE"), {}, &error));
    QVERIFY(!error.isEmpty());
}

void TestAdoExistConnection::unattachedConnectionRefuses() {
    // A default-constructed wrapper has no database, so each call fails instead of touching one,
    // and tableNames() gives an empty list.
    TADOExistConnection connection;
    QString error;
    QVERIFY(!connection.open(&error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!connection.beginTransaction());
    QVERIFY(!connection.rollback());
    QVERIFY(!connection.exec(QStringLiteral("select 1")));
    QVERIFY(connection.tableNames().isEmpty());
}

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication; the .moc include is needed because
// the Q_OBJECT class lives in this .cpp.
QTEST_GUILESS_MAIN(TestAdoExistConnection)
#include "tst_adoexistconnection.moc"
