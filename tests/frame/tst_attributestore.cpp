/*
 * Tests reading and writing of attribute mappings stored as ID, FID, ATTR_NAME, ATTR_FIELD rows,
 * with each data-driven case run on both SQLite and PostgreSQL. Rows are inserted directly, read
 * back through LoadAttributes and AttributeLines, and written through SaveAttributes, ClearTable
 * and rewriteTables. Each test drives them through a TCommonProc wrapping the test connection.
 * Load failures and row counts land on the proc, while id counters for the next rows live on
 * SaveRun. A failing rewrite must leave those counters, the table and the transaction state as
 * they were.
 */
#include "control/connect/commonproc.h"
#include "control/frame/attributestore.h"
#include "control/frame/pagesettings.h"
#include "control/frame/tablerewrite.h"
#include "control/frame/tablerows.h"
#include "schema/attributeowners.h"
#include "support/outcomes.h"
#include "support/scriptedscope.h"
#include "support/testdatabase.h"

#include <QTest>

// Attribute mappings in ORVANTA3 and ORVANTA5 as every page reads and writes them, on both
// engines: the reader of one owner and of all owners, the writer, the one rule of blank names
// on both sides, and the split of ORVANTA3 among its three writers.
class TestAttributeStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadAttributesOfOneOwner_data() { TestDatabase::addEngineColumn(); }
    void loadAttributesOfOneOwner();
    void linesOfEveryOwnerInStoredOrder_data() { TestDatabase::addEngineColumn(); }
    void linesOfEveryOwnerInStoredOrder();
    void blankNamesAreTheSameOnBothSides_data();
    void blankNamesAreTheSameOnBothSides();
    void ownersSplitTheTableWithLetterCase_data() { TestDatabase::addEngineColumn(); }
    void ownersSplitTheTableWithLetterCase();
    void failedRewriteKeepsTheRunsNumbers_data() { TestDatabase::addEngineColumn(); }
    void failedRewriteKeepsTheRunsNumbers();
};

namespace {

// Binds the four values, but the table name is spliced in with arg because a placeholder cannot
// stand for an identifier. A failed QVERIFY2 returns only from this helper, so the calling test
// goes on.
void insertMapping(const QSqlDatabase &db, const char *table, const QVariant &id,
                   const QVariant &owner, const QString &name, const QString &field) {
    QString error;
    QVERIFY2(SqlDatabase::exec(db,
                               QStringLiteral("insert into %1 (ID, FID, ATTR_NAME, ATTR_FIELD) "
                                              "values (?, ?, ?, ?)")
                                   .arg(QLatin1String(table)),
                               {id, owner, name, field}, &error),
             qPrintable(error));
}

// Writes NULL keys as the text "NULL" and sorts the list, so a comparison ignores the order in
// which rows come back.
QStringList owners(const QSqlDatabase &db) {
    QStringList keys;
    auto query = SqlDatabase::select(db, QStringLiteral("select FID from ORVANTA3"));
    while (query && query->next()) {
        keys.append(query->isNull(0) ? QStringLiteral("NULL") : query->value(0).toString());
    }
    keys.sort();
    return keys;
}

}  // namespace

void TestAttributeStore::loadAttributesOfOneOwner() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    // Written out of ID order, as another tool might: the stored order is the ID's.
    insertMapping(database.db(), "ORVANTA3", 2, QStringLiteral("7a2"), QStringLiteral("Б"),
                  QStringLiteral("b=c"));
    insertMapping(database.db(), "ORVANTA3", 1, QStringLiteral("7a2"), QStringLiteral("А "),
                  QStringLiteral(" a"));
    // A name of spaces only is skipped when read.
    insertMapping(database.db(), "ORVANTA3", 3, QStringLiteral("7a2"), QStringLiteral("   "),
                  QStringLiteral("dropped"));
    // Differs only in letter case, so it belongs to another owner and is not read.
    insertMapping(database.db(), "ORVANTA3", 4, QStringLiteral("7A2"), QStringLiteral("В"),
                  QStringLiteral("other owner"));
    // A key with a trailing quote is a separate owner and is not read either.
    insertMapping(database.db(), "ORVANTA3", 5, QStringLiteral("7a2'"), QStringLiteral("Г"),
                  QStringLiteral("other owner"));
    TCommonProc proc;
    proc.DBConnection = std::make_unique<TADOExistConnection>(database.db());
    // Starts non-empty to show that the load replaces the list rather than appending to it.
    QStringList lines{QStringLiteral("left over")};
    LoadAttributes(proc, QStringLiteral("ORVANTA3"), QStringLiteral("7a2"), lines);
    // Name and field are joined as stored, without trimming: "А " and " a" give "А = a". An '='
    // inside the field stays whole.
    QStringList expected{"А = a", "Б=b=c"};
    // PostgreSQL returns ID order, so ID 1 ("А") comes first.
    if (!database.isPostgres()) {
        expected = {"Б=b=c", "А = a"};  // SQLite's stored order is the order of writing
    }
    QCOMPARE(lines, expected);
    QVERIFY(proc.LoadFailures.isEmpty());

    // Without the table the load fails: the lines are emptied and one failure prefixed with the
    // table name is recorded.
    ORVANT_EXEC(database.db(), QStringLiteral("drop table ORVANTA5"));
    LoadAttributes(proc, QStringLiteral("ORVANTA5"), QStringLiteral("7a2"), lines);
    QCOMPARE(lines, QStringList());
    QCOMPARE(proc.LoadFailures.size(), 1);
    QVERIFY(proc.LoadFailures.first().startsWith(QStringLiteral("ORVANTA5: ")));
}

// The reader of all owners gives each owner's lines in stored order however the rows are
// scattered: on PostgreSQL the order of the IDs (NULL last), on SQLite the order of writing.
void TestAttributeStore::linesOfEveryOwnerInStoredOrder() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    const struct {
        QVariant id;
        const char *owner;
        const char *name;
    } rows[] = {
        {5, "1", "E"}, {2, "2", "B"}, {3, "1", "C"},  {QVariant(), "1", "N"},
        {1, "1", "A"}, {4, "2", "D"}, {7, "3", "G"},  {6, "3", "   "},
        {9, "3", "I"}, {8, "1", "H"}, {-1, "2", "Z"},
    };
    for (const auto &row : rows) {
        insertMapping(database.db(), "ORVANTA5", row.id, QString::fromUtf8(row.owner),
                      QString::fromUtf8(row.name), QStringLiteral("f"));
    }
    TCommonProc proc;
    proc.DBConnection = std::make_unique<TADOExistConnection>(database.db());
    TextPool pool;
    AttributeLines lines;
    QVERIFY(lines.read(proc, QStringLiteral("ORVANTA5"), pool, 3));
    QVERIFY(proc.LoadFailures.isEmpty());
    // All 11 rows count as read, including the blank-name row of owner "3" that gives no line.
    QCOMPARE(proc.RowsRead.value(QStringLiteral("ORVANTA5")), qint64(std::size(rows)));
    struct Expected {
        const char *owner;
        QStringList lines;
    };
    // On PostgreSQL, owner "2" starts with "Z" because ID -1 sorts first, and owner "1" ends with
    // "N" because its ID is NULL.
    const std::vector<Expected> expected =
        database.isPostgres() ? std::vector<Expected>{{"1", {"A=f", "C=f", "E=f", "H=f", "N=f"}},
                                                      {"2", {"Z=f", "B=f", "D=f"}},
                                                      {"3", {"G=f", "I=f"}}}
                              : std::vector<Expected>{{"1", {"E=f", "C=f", "N=f", "A=f", "H=f"}},
                                                      {"2", {"B=f", "D=f", "Z=f"}},
                                                      {"3", {"G=f", "I=f"}}};
    for (const Expected &owner : expected) {
        QCOMPARE(lines.of(QString::fromUtf8(owner.owner)), owner.lines);
    }
    // An owner without rows gives an empty list.
    QCOMPARE(lines.of(QStringLiteral("4")), QStringList());
}

void TestAttributeStore::blankNamesAreTheSameOnBothSides_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("blank");
    struct Case {
        const char *tag;
        QString name;
        bool blank;
    };
    // Only empty names and names made of ordinary spaces count as blank. Tabs, line feeds and
    // no-break spaces, even surrounded by spaces, do not.
    const Case cases[] = {
        {"empty", QString(), true},
        {"spaces", QStringLiteral("   "), true},
        {"tab", QStringLiteral("\t"), false},
        {"no_break_space", QString(QChar(0x00A0)), false},
        {"spaces_around_a_tab", QStringLiteral(" \t "), false},
        {"line_feed", QStringLiteral("\n"), false},
    };
    for (const Case &c : cases) {
        // Each case runs on both engines, tagged "tag@engine", which gives twelve rows.
        for (const char *engine : {TestDatabase::kSqlite, TestDatabase::kPostgres}) {
            QTest::addRow("%s@%s", c.tag, engine)
                << QString::fromLatin1(engine) << c.name << c.blank;
        }
    }
}

// A mapping that a load reads must come back from a save, and one it skips must not take a
// row: the name's blankness is decided the same way when reading and when writing.
void TestAttributeStore::blankNamesAreTheSameOnBothSides() {
    QFETCH(QString, engine);
    QFETCH(QString, name);
    QFETCH(bool, blank);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    insertMapping(database.db(), "ORVANTA5", 1, QStringLiteral("1"), name, QStringLiteral("F"));
    insertMapping(database.db(), "ORVANTA5", 2, QStringLiteral("1"), QStringLiteral("Масса"),
                  QStringLiteral("M"));
    TCommonProc proc;
    proc.DBConnection = std::make_unique<TADOExistConnection>(database.db());
    TextPool pool;
    AttributeLines lines;
    QVERIFY(lines.read(proc, QStringLiteral("ORVANTA5"), pool));
    const QStringList read = lines.of(QStringLiteral("1"));
    // A blank name leaves only the "Масса" line.
    QCOMPARE(read.size(), blank ? 1 : 2);

    // The table is emptied so that the save's rows are the only ones left.
    ORVANT_EXEC(database.db(), QStringLiteral("delete from ORVANTA5"));
    qint32 rowNumber = 10;
    QString error;
    QVERIFY2(SaveAttributes(proc, rowNumber, QStringLiteral("ORVANTA5"), QStringLiteral("1"), read,
                            &error),
             qPrintable(error));
    // The counter moves on by one per saved line, so two lines take it from 10 to 12.
    QCOMPARE(rowNumber, 10 + qint32(read.size()));
    QVERIFY(lines.read(proc, QStringLiteral("ORVANTA5"), pool));
    QCOMPARE(lines.of(QStringLiteral("1")), read);  // nothing lost by a load and a save
    // One stored row per line, so a blank name never took a row.
    QCOMPARE(database.dump(QStringLiteral("ORVANTA5")).size(), read.size());
}

void TestAttributeStore::ownersSplitTheTableWithLetterCase() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    const QVariantList keys = {QVariant(),
                               QStringLiteral(""),
                               QStringLiteral("1"),
                               QStringLiteral("1a2"),
                               QStringLiteral("1a4"),
                               QStringLiteral("1pack"),
                               QStringLiteral("1PACK"),
                               QStringLiteral("pack"),
                               QStringLiteral("1chg"),
                               QStringLiteral("1packchg"),
                               QStringLiteral("ck")};
    // IDs run from 1 to 11, one per key, and every key has the same name and field.
    int id = 1;
    for (const QVariant &key : keys) {
        insertMapping(database.db(), "ORVANTA3", id++, key, QStringLiteral("A"),
                      QStringLiteral("B"));
    }
    TCommonProc proc;
    proc.DBConnection = std::make_unique<TADOExistConnection>(database.db());
    // The integration clear removes NULL, "", "1", "1a2", "1a4", "1PACK" and "ck". The kit clear
    // removes only "1pack" and "pack", and the change list clear removes only "1chg" and
    // "1packchg". "1PACK" outlives the kit clear, so letter case decides ownership.
    const struct {
        QString condition;
        QStringList kept;  // what the owner's clear leaves
    } writers[] = {
        {AttributeOwners::integrationRows(), {"1chg", "1pack", "1packchg", "pack"}},
        {AttributeOwners::kitRows(),
         {"", "1", "1PACK", "1a2", "1a4", "1chg", "1packchg", "NULL", "ck"}},
        {AttributeOwners::changeListRows(),
         {"", "1", "1PACK", "1a2", "1a4", "1pack", "NULL", "ck", "pack"}},
    };
    for (const auto &writer : writers) {
        // Each clear is rolled back after it is checked, so every writer starts from all eleven
        // rows.
        QVERIFY(proc.DBConnection->beginTransaction());
        QVERIFY(ClearTable(proc, QStringLiteral("ORVANTA3"), writer.condition));
        // Read before the rollback, so the rows the clear removed are already missing.
        QStringList kept = owners(database.db());
        proc.DBConnection->rollback();
        QStringList expected = writer.kept;
        expected.sort();
        QCOMPARE(kept, expected);
    }
}

void TestAttributeStore::failedRewriteKeepsTheRunsNumbers() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    // Scripts the message service so that the warning gets a queued Ok instead of waiting for a
    // user.
    ScriptedScope script;
    TCommonProc proc;
    proc.DBConnection = std::make_unique<TADOExistConnection>(database.db());
    insertMapping(database.db(), "ORVANTA3", 1, QStringLiteral("1pack"), QStringLiteral("A"),
                  QStringLiteral("B"));
    const QStringList before = database.dump(QStringLiteral("ORVANTA3"));
    SaveRun run;
    run.NextA3Id = 5;
    run.NextA5Id = 7;
    script.service.answer(MessageButton::Ok);
    // The two attribute lines are written, then the insert into a missing table fails, so the
    // whole rewrite fails.
    QVERIFY(!presented(rewriteTables(
        proc, run, {{"ORVANTA3", AttributeOwners::kitRows()}}, [](TableWriter &writer) {
            writer.objectAttributes(QStringLiteral("1pack"), {"X=Y", "Z=W"});
            writer.insert(QStringLiteral("insert into NO_SUCH_TABLE values (1)"), {},
                          QStringLiteral("Ошибка записи.\r\n"));
        })));
    // The counters keep their values from before the run.
    QCOMPARE(run.NextA3Id, 5);
    QCOMPARE(run.NextA5Id, 7);
    QCOMPARE(database.dump(QStringLiteral("ORVANTA3")), before);
    // The failed rewrite leaves no transaction open.
    QVERIFY(!proc.DBConnection->inTransaction());
    const MessageRequest box = script.service.messages().value(0);
    QCOMPARE(box.caption, QStringLiteral("Ошибка"));
    QCOMPARE(box.icon, MessageIcon::Warning);
    QVERIFY(box.text.startsWith(QStringLiteral("Ошибка записи.\r\n")));
    // After the given message the text carries more, beyond the message passed to insert.
    QVERIFY(box.text.size() > QStringLiteral("Ошибка записи.\r\n").size());

    QVERIFY(rewriteTables(proc, run, {{"ORVANTA3", AttributeOwners::kitRows()}},
                          [](TableWriter &writer) {
                              writer.objectAttributes(QStringLiteral("1pack"), {"X=Y", "Z=W"});
                          }));
    // Two rows were written, so the counter goes from 5 to 7. The kit clear removed the old
    // "1pack" row, which leaves exactly those two rows.
    QCOMPARE(run.NextA3Id, 7);  // advanced once the rows are in
    QCOMPARE(database.dump(QStringLiteral("ORVANTA3")).size(), 2);
    // Every message was scripted, and the one queued answer was used.
    QCOMPARE(script.service.unscriptedCount(), 0);
    QCOMPARE(script.service.pendingAnswers(), 0);
}

QTEST_GUILESS_MAIN(TestAttributeStore)
#include "tst_attributestore.moc"
