/*
 * Checks how the five filter tables are read into a FilterTree and written back, on both database
 * engines the test database offers. Fixture gives a TCommonProc on the test connection with a
 * fixed list of types and one link, standing in for the server's metadata. Round trips insert rows
 * with insertRows, build the tree with LoadAndBuildFilterTree, save it through SaveFilterTree, and
 * compare every table's rows sorted together. Other tests cover refused saves, a rolled-back save
 * and unreadable tables. The last ones run the tree commands (add, paste, delete, move and the
 * allowed checks) on in-memory trees with no database.
 */
#include "control/connect/commonproc.h"
#include "control/filters/filteredit.h"
#include "control/filters/filterload.h"
#include "control/filters/filtersave.h"
#include "control/frame/pagesettings.h"
#include "support/outcomes.h"
#include "support/scriptedscope.h"
#include "support/testdatabase.h"

#include <QTest>

// The filter tables read into the filter trees and written back, on both engines: rows in,
// load, save, rows out; and the commands on the trees.
class TestFilterTables : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void roundTrip_data();
    void roundTrip();
    // The data functions that only add the engine column run their test once per engine.
    void movedFilterIsRenumbered_data() { TestDatabase::addEngineColumn(); }
    void movedFilterIsRenumbered();
    void emptyTreeIsNotSaved_data() { TestDatabase::addEngineColumn(); }
    void emptyTreeIsNotSaved();
    void filterWithoutGroupsIsNotSaved_data() { TestDatabase::addEngineColumn(); }
    void filterWithoutGroupsIsNotSaved();
    void failedGroupInsertRollsBack_data() { TestDatabase::addEngineColumn(); }
    void failedGroupInsertRollsBack();
    void unreadableTablesAreListed_data();
    void unreadableTablesAreListed();
    void commands();
    void copyAndPasteAllowed_data();
    void copyAndPasteAllowed();
    void addAllowed_data();
    void addAllowed();

private:
    std::unique_ptr<ScriptedScope> m_script;
};

namespace {

// The five filter tables, in the order dumpAll and the unreadable-table cases use.
const QStringList kTables = {"ORVANTF1", "ORVANTF2", "ORVANTF3", "ORVANTF4", "ORVANTF5"};

struct Fixture {
    explicit Fixture(const QSqlDatabase &db) {
        proc.DBConnection = std::make_unique<TADOExistConnection>(db);
        // The database name that the validation report quotes in its messages.
        proc.CurrentDB = QStringLiteral("ТЕСТ");
        // Type names are told apart with letter case: "ДЕТАЛЬ" is a type of its own.
        for (const char *type : {"Сборка", "Деталь", "Материал", "Документ", "сборка", "ДЕТАЛЬ"}) {
            TOrvantElementType t;
            t.TypeName = QString::fromUtf8(type);
            proc.OrvantTypes.append(t);
        }
        TOrvantLinkType link;
        link.Name = QStringLiteral("Состав");
        // Both the name and the inverse name are accepted as link names: the round trips keep
        // "Входит в" as a link.
        link.InverseName = QStringLiteral("Входит в");
        proc.OrvantLinks.append(link);
    }
    TCommonProc proc;
};

// Rows written as "TABLE: value|value|...", in the table's column order; "NULL" is a null.
void insertRows(const QSqlDatabase &db, const QStringList &rows) {
    for (const QString &row : rows) {
        const QString table = row.section(QStringLiteral(": "), 0, 0);
        QVariantList values;
        for (const QString &cell : row.section(QStringLiteral(": "), 1).split(u'|')) {
            values.append(cell == u"NULL" ? QVariant() : QVariant(cell));
        }
        QString error;
        QVERIFY2(SqlDatabase::exec(db,
                                   QStringLiteral("insert into %1 values (%2)")
                                       .arg(table, QStringList(values.size(), "?").join(u',')),
                                   values, &error),
                 qPrintable(row + QStringLiteral(": ") + error));
    }
}

// Each row is prefixed with its table, and the whole list is sorted, so a comparison ignores row
// order within and across tables.
QStringList dumpAll(const TestDatabase &database) {
    QStringList rows;
    for (const QString &table : kTables) {
        for (const QString &row : database.dump(table)) {
            rows.append(table + QStringLiteral(": ") + row);
        }
    }
    rows.sort();
    return rows;
}

// A fresh SaveRun for each save; the bool is what presented makes of the save's outcome.
bool saveTree(TCommonProc &proc, const FilterTree &tree) {
    SaveRun run;
    return presented(SaveFilterTree(proc, tree, run));
}

// One filter "Ф" (ID 1) of assemblies with their parts.
const QStringList kOneFilter = {"ORVANTF1: 1|Ф", "ORVANTF2: 1|1|Сборка", "ORVANTF3: 1|1|Состав",
                                "ORVANTF4: 1|1|Деталь"};

}  // namespace

void TestFilterTables::init() {
    m_script = std::make_unique<ScriptedScope>();
}

void TestFilterTables::cleanup() {
    finishScript(m_script);
}

void TestFilterTables::roundTrip_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("rowsIn");
    // Every table's rows after the first load and save.
    QTest::addColumn<QStringList>("rowsOut");  // all five tables after load and save
    QTest::addColumn<QStringList>("report");   // the validation report of the load
    // When false, a second cycle must change the rows, as the empty-node case does.
    QTest::addColumn<bool>("settled");         // a second load and save writes the same rows

    struct Case {
        const char *name;
        QStringList in;
        QStringList out;
        QStringList report = {};
        bool settled = true;
    };
    const QStringList oneFilterOut = {"ORVANTF1: 1|Ф", "ORVANTF2: 1|1|Сборка",
                                      "ORVANTF3: 1|1|Состав", "ORVANTF4: 1|1|Деталь"};
    // A case with no report expects an empty validation report, and settled is true unless given.
    const Case cases[] = {
        {"no_group_rows_is_all_groups", kOneFilter, oneFilterOut + QStringList{"ORVANTF5: 1|*"}},
        {"star_among_names_is_all_groups",
         kOneFilter + QStringList{"ORVANTF5: 1|Технологи", "ORVANTF5: 1|*", "ORVANTF5: 1|Другие"},
         oneFilterOut + QStringList{"ORVANTF5: 1|*"}},
        {"group_names_with_quotes_semicolons_and_spaces",
         kOneFilter + QStringList{"ORVANTF5: 1|Группа \"А\"; Б", "ORVANTF5: 1| ведущие ",
                                  "ORVANTF5: 1|Удалённая группа"},
         oneFilterOut + QStringList{"ORVANTF5: 1|Группа \"А\"; Б", "ORVANTF5: 1| ведущие ",
                                    "ORVANTF5: 1|Удалённая группа"}},
        // A filter's parent type without links and a link without child types are not written;
        // the parent type that had only such a link goes at the next save.
        {"empty_nodes_are_not_written",
         {"ORVANTF1: 5|Пустой", "ORVANTF1: 6|Без связей", "ORVANTF2: 1|6|Сборка",
          "ORVANTF1: 7|Без типов связи", "ORVANTF2: 2|7|Сборка", "ORVANTF3: 1|2|Состав"},
         {"ORVANTF1: 1|Без связей", "ORVANTF1: 2|Без типов связи", "ORVANTF2: 1|2|Сборка",
          "ORVANTF5: 1|*", "ORVANTF5: 2|*"},
         {},
         false},
        {"numbers_run_over_whole_tables",
         {"ORVANTF1: 3|Первый", "ORVANTF1: 9|Второй", "ORVANTF2: 40|3|Сборка",
          "ORVANTF2: 41|9|Сборка", "ORVANTF3: 70|40|Состав", "ORVANTF3: 71|41|Входит в",
          "ORVANTF4: 5|70|Деталь", "ORVANTF4: 6|70|Материал", "ORVANTF4: 7|71|Сборка"},
         {"ORVANTF1: 1|Первый", "ORVANTF1: 2|Второй", "ORVANTF2: 1|1|Сборка",
          "ORVANTF2: 2|2|Сборка", "ORVANTF3: 1|1|Состав", "ORVANTF3: 2|2|Входит в",
          "ORVANTF4: 1|1|Деталь", "ORVANTF4: 2|1|Материал", "ORVANTF4: 3|2|Сборка", "ORVANTF5: 1|*",
          "ORVANTF5: 2|*"}},
        // Names repeat under other nodes of the same level: each node has its own.
        {"same_names_under_sibling_nodes_are_kept",
         {"ORVANTF1: 1|Ф", "ORVANTF2: 1|1|Сборка", "ORVANTF2: 2|1|Деталь", "ORVANTF3: 1|1|Состав",
          "ORVANTF3: 2|2|Состав", "ORVANTF4: 1|1|Деталь", "ORVANTF4: 2|2|Деталь"},
         {"ORVANTF1: 1|Ф", "ORVANTF2: 1|1|Сборка", "ORVANTF2: 2|1|Деталь", "ORVANTF3: 1|1|Состав",
          "ORVANTF3: 2|2|Состав", "ORVANTF4: 1|1|Деталь", "ORVANTF4: 2|2|Деталь", "ORVANTF5: 1|*"}},
        {"duplicates_dropped_links_merged",
         {"ORVANTF1: 1|Ф", "ORVANTF2: 1|1|Сборка", "ORVANTF2: 2|1|Сборка", "ORVANTF3: 1|1|Состав",
          "ORVANTF3: 2|1|Состав", "ORVANTF3: 3|2|Входит в", "ORVANTF4: 1|1|Деталь",
          "ORVANTF4: 2|2|Деталь", "ORVANTF4: 3|2|Материал", "ORVANTF4: 4|3|Сборка"},
         {"ORVANTF1: 1|Ф", "ORVANTF2: 1|1|Сборка", "ORVANTF3: 1|1|Состав", "ORVANTF4: 1|1|Деталь",
          "ORVANTF4: 2|1|Материал", "ORVANTF5: 1|*"}},
        {"repeats_in_other_letter_case_are_reported",
         {"ORVANTF1: 1|Ф", "ORVANTF2: 1|1|Сборка", "ORVANTF2: 2|1|сборка", "ORVANTF3: 1|1|Состав",
          "ORVANTF4: 1|1|Деталь", "ORVANTF4: 2|1|ДЕТАЛЬ"},
         oneFilterOut + QStringList{"ORVANTF5: 1|*"},
         {"Дерево фильтров (Дочерние объекты):  Тип \"ДЕТАЛЬ\" повторяет тип \"Деталь\" "
          "фильтра \"Ф\" и исключён",
          "Дерево фильтров (Родительские объекты):  Тип \"сборка\" повторяет тип \"Сборка\" "
          "фильтра \"Ф\" и исключён"}},
        {"unknown_names_dropped_and_reported",
         {"ORVANTF1: 1|Ф", "ORVANTF2: 1|1|Сборка", "ORVANTF2: 2|1|Станок", "ORVANTF3: 1|1|Состав",
          "ORVANTF3: 2|1|Связь нет", "ORVANTF3: 3|2|Состав", "ORVANTF4: 1|1|Деталь",
          "ORVANTF4: 2|1|Винт", "ORVANTF4: 3|2|Деталь", "ORVANTF4: 4|3|Деталь"},
         oneFilterOut + QStringList{"ORVANTF5: 1|*"},
         {"Дерево фильтров (Дочерние объекты):  Тип \"Винт\" не найден в базе данных \"ТЕСТ\"",
          "Дерево фильтров (Связи):  Связь \"Связь нет\" не найдена в базе данных \"ТЕСТ\"",
          "Дерево фильтров (Родительские объекты):  Тип \"Станок\" не найден в базе данных "
          "\"ТЕСТ\""}},
        // A NULL ID owns the rows of FID 0 of the next level, as a lookup by the ID as an
        // integer finds them; a row whose FID is NULL has no owner and is gone.
        {"null_ids_own_fid_0_null_fids_owned_by_none",
         {"ORVANTF1: NULL|Ф", "ORVANTF5: 0|Технологи", "ORVANTF5: NULL|Другие",
          "ORVANTF2: NULL|0|Сборка", "ORVANTF2: 7|NULL|Деталь", "ORVANTF3: NULL|0|Состав",
          "ORVANTF3: 8|NULL|Входит в", "ORVANTF4: 1|0|Деталь", "ORVANTF4: 2|NULL|Материал"},
         oneFilterOut + QStringList{"ORVANTF5: 1|Технологи"}},
        {"hostile_filter_names_stored_as_typed",
         {"ORVANTF1: 1|O'Neil; \"x\" %2 \\\\", "ORVANTF2: 1|1|Сборка", "ORVANTF3: 1|1|Состав",
          "ORVANTF4: 1|1|Деталь"},
         {"ORVANTF1: 1|O'Neil; \"x\" %2 \\\\", "ORVANTF2: 1|1|Сборка", "ORVANTF3: 1|1|Состав",
          "ORVANTF4: 1|1|Деталь", "ORVANTF5: 1|*"}},
    };
    // Each case runs once per engine, named "case@engine".
    for (const Case &c : cases) {
        for (const char *engine : {TestDatabase::kSqlite, TestDatabase::kPostgres}) {
            QTest::addRow("%s@%s", c.name, engine)
                << QString::fromLatin1(engine) << c.in << c.out << c.report << c.settled;
        }
    }
}

void TestFilterTables::roundTrip() {
    QFETCH(QString, engine);
    QFETCH(QStringList, rowsIn);
    QFETCH(QStringList, rowsOut);
    QFETCH(QStringList, report);
    QFETCH(bool, settled);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    insertRows(database.db(), rowsIn);
    Fixture fixture(database.db());
    FilterTree tree;
    LoadAndBuildFilterTree(fixture.proc, tree);
    // A full read records no load failure.
    QCOMPARE(fixture.proc.LoadFailures, QStringList());
    // The report is compared as a list, in the order the load records it.
    QCOMPARE(fixture.proc.ValidationErrors, report);
    QVERIFY(saveTree(fixture.proc, tree));
    rowsOut.sort();
    const QStringList saved = dumpAll(database);
    QCOMPARE(saved, rowsOut);
    // A successful save shows no message or input box.
    QVERIFY(m_script->service.records().isEmpty());

    // What was written loads and saves again into the same rows.
    FilterTree again;
    LoadAndBuildFilterTree(fixture.proc, again);
    QVERIFY(saveTree(fixture.proc, again));
    if (settled) {
        QCOMPARE(dumpAll(database), saved);
    } else {
        QVERIFY(dumpAll(database) != saved);
    }
}

void TestFilterTables::movedFilterIsRenumbered() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    insertRows(database.db(),
               kOneFilter + QStringList{"ORVANTF1: 2|Второй", "ORVANTF2: 2|2|Деталь",
                                        "ORVANTF3: 2|2|Входит в", "ORVANTF4: 2|2|Сборка",
                                        "ORVANTF5: 2|Технологи"});
    Fixture fixture(database.db());
    FilterTree tree;
    LoadAndBuildFilterTree(fixture.proc, tree);
    // The second filter moves to the top, so its rows are written first.
    QVERIFY(moveUp(*tree.root().child(1)));
    QVERIFY(saveTree(fixture.proc, tree));
    // After the move, Второй takes ID 1 and Ф takes ID 2, and the group row and the parent type
    // row follow their filter's new number.
    QCOMPARE(database.dump(QStringLiteral("ORVANTF1")), (QStringList{"1|Второй", "2|Ф"}));
    QCOMPARE(database.dump(QStringLiteral("ORVANTF2")), (QStringList{"1|1|Деталь", "2|2|Сборка"}));
    QCOMPARE(database.dump(QStringLiteral("ORVANTF5")), (QStringList{"1|Технологи", "2|*"}));
}

void TestFilterTables::emptyTreeIsNotSaved() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    insertRows(database.db(), {"ORVANTF1: 1|Только неизвестное", "ORVANTF2: 1|1|Станок"});
    Fixture fixture(database.db());
    FilterTree tree;
    LoadAndBuildFilterTree(fixture.proc, tree);
    // Whatever was loaded, the cleared tree has nothing to write.
    tree.clear();
    m_script->service.answer(MessageButton::Ok);
    QVERIFY(!saveTree(fixture.proc, tree));
    const MessageRequest box = m_script->service.messages().value(0);
    QCOMPARE(box.icon, MessageIcon::Information);
    QCOMPARE(box.caption, QStringLiteral("Проверка"));
    QCOMPARE(box.text, QStringLiteral("Внимание! Не указаны данные на вкладке \"Фильтры "
                                      "ОРВАНТ-Технолог\"\r\nСохранение отсутствующих данных "
                                      "невозможно."));
    // The refused save leaves the stored rows untouched.
    QCOMPARE(database.dump(QStringLiteral("ORVANTF1")), QStringList{"1|Только неизвестное"});
}

// Stored without group rows, a filter offered to no group would come back offered to all.
void TestFilterTables::filterWithoutGroupsIsNotSaved() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    insertRows(database.db(), kOneFilter + QStringList{"ORVANTF5: 1|Технологи"});
    Fixture fixture(database.db());
    FilterTree tree;
    LoadAndBuildFilterTree(fixture.proc, tree);
    TFilterNodeData &filter = *tree.root().child(0)->data();
    // No groups and AllGroups left as loaded, so the filter is offered to no one.
    filter.Groups.clear();
    const QStringList before = dumpAll(database);
    m_script->service.answer(MessageButton::Ok);
    QVERIFY(!saveTree(fixture.proc, tree));
    const MessageRequest box = m_script->service.messages().value(0);
    QCOMPARE(box.caption, QStringLiteral("Проверка"));
    QCOMPARE(box.text, QStringLiteral("Внимание! Для фильтра \"Ф\" не выбрана ни одна группа "
                                      "пользователей.\r\nОтметьте группы или \"Фильтр доступен "
                                      "всем группам пользователей\". Фильтры не сохранены."));
    QCOMPARE(dumpAll(database), before);
    // A filter that is not written needs no group.
    tree.root().child(0)->clearChildren();
    QVERIFY(saveTree(fixture.proc, tree));
}

void TestFilterTables::failedGroupInsertRollsBack() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    insertRows(database.db(), kOneFilter + QStringList{"ORVANTF5: 1|Технологи"});
    Fixture fixture(database.db());
    FilterTree tree;
    LoadAndBuildFilterTree(fixture.proc, tree);
    // ORVANTF5 can be emptied but takes no group row any more.
    ORVANT_EXEC(database.db(), QStringLiteral("drop table ORVANTF5"));
    // The single column takes no two-value group row, so the save fails at ORVANTF5 after the
    // other tables have been written.
    ORVANT_EXEC(database.db(), QStringLiteral("create table ORVANTF5 (FID integer)"));
    const QStringList before = dumpAll(database);
    m_script->service.answer(MessageButton::Ok);
    QVERIFY(!saveTree(fixture.proc, tree));
    const MessageRequest box = m_script->service.messages().value(0);
    QCOMPARE(box.icon, MessageIcon::Warning);
    QCOMPARE(box.caption, QStringLiteral("Ошибка"));
    // The table name comes first; the remainder, assumed longer, carries the database's error
    // text.
    QVERIFY2(box.text.startsWith(QStringLiteral("Ошибка записи в таблицу ORVANTF5.\r\n")) &&
                 box.text.size() > 40,
             qPrintable(box.text));
    // Every table is back as it was before the save, and no transaction is left open.
    QCOMPARE(dumpAll(database), before);
    QVERIFY(!fixture.proc.DBConnection->inTransaction());
}

void TestFilterTables::unreadableTablesAreListed_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("table");
    // One case per table and engine, each dropping that table only.
    for (const QString &table : kTables) {
        for (const char *engine : {TestDatabase::kSqlite, TestDatabase::kPostgres}) {
            QTest::addRow("%s@%s", qPrintable(table), engine)
                << QString::fromLatin1(engine) << table;
        }
    }
}

// A table that cannot be read makes the load incomplete, so that the control stays read-only
// and never saves the filters it did not read (nor a restriction as all groups).
void TestFilterTables::unreadableTablesAreListed() {
    QFETCH(QString, engine);
    QFETCH(QString, table);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    insertRows(database.db(), kOneFilter + QStringList{"ORVANTF5: 1|Технологи"});
    ORVANT_EXEC(database.db(), QStringLiteral("drop table ") + table);
    Fixture fixture(database.db());
    FilterTree tree;
    LoadAndBuildFilterTree(fixture.proc, tree);
    QCOMPARE(fixture.proc.LoadFailures.size(), 1);
    // Exactly one failure, starting with the missing table's name.
    QVERIFY(fixture.proc.LoadFailures.first().startsWith(table + QStringLiteral(": ")));
}

void TestFilterTables::commands() {
    FilterTree tree;
    FilterNode *filter = addFilter(tree, QStringLiteral("Ф"));
    // A new filter has no groups but AllGroups set, so it is offered to all.
    QVERIFY(filter->data()->Groups.isEmpty() && filter->data()->AllGroups);  // for all groups
    addParentTypes(*filter, {"Сборка", "Деталь"});
    addParentTypes(*filter, {"сборка", "Материал"});  // present ones (letter case aside) skipped
    QStringList types;
    for (const FilterNode *type : filter->children()) {
        types.append(type->caption());
    }
    // Parent types are kept sorted, so Сборка, added first, ends up third.
    QCOMPARE(types, (QStringList{"Деталь", "Материал", "Сборка"}));
    FilterNode *assembly = filter->child(2);
    // Returns the link node; "Винт" sorts before "Деталь".
    FilterNode *link = addChildTypes(*assembly, QStringLiteral("Состав"), {"Деталь", "Винт"});
    QCOMPARE(link->caption(), QStringLiteral("Состав"));
    QCOMPARE(link->child(0)->caption(), QStringLiteral("Винт"));  // sorted
    // A link through which nothing was ticked does not stay.
    QCOMPARE(addChildTypes(*assembly, QStringLiteral("Входит в"), {}), assembly);
    QCOMPARE(assembly->childCount(), 1);

    // The last child type of a link takes the link along; the parent type is selected.
    QCOMPARE(deleteFilterNode(*link->child(1)), link->child(0));
    QCOMPARE(deleteFilterNode(*link->child(0)), assembly);
    QCOMPARE(assembly->childCount(), 0);

    // A filter pasted onto a filter goes after the filters; a parent type into the filter.
    FilterNode *copy = pasteFilterNode(*filter, *filter);
    QCOMPARE(tree.root().childCount(), 2);
    QCOMPARE(copy->row(), 1);
    QCOMPARE(copy->childCount(), 3);
    // Pasted into the copy, though the copy already has a Сборка; the count still rises to 4.
    FilterNode *pastedType = pasteFilterNode(*assembly, *copy);
    QCOMPARE(pastedType->parent(), copy);
    QCOMPARE(copy->childCount(), 4);
    // The copy is last, so it cannot move down but can move up.
    QVERIFY(!moveDown(*copy));
    QVERIFY(moveUp(*copy));
    QCOMPARE(tree.root().child(0), copy);
    // The only filter deleted: nothing to select.
    deleteFilterNode(*tree.root().child(1));
    // Deleting the last filter leaves nothing to select and returns null.
    QVERIFY(!deleteFilterNode(*tree.root().child(0)));
    QVERIFY(tree.isEmpty());
}

namespace {

// A filter with a parent type, its link and a child type, by the names the cases give them.
struct FilterSample {
    // Four nodes in one chain, filter Ф, parent type Сборка, link Состав and child type Деталь,
    // keyed by the names the data rows use.
    FilterSample() {
        FilterNode *filter = addFilter(tree, QStringLiteral("Ф"));
        addParentTypes(*filter, {"Сборка"});
        FilterNode *link = addChildTypes(*filter->child(0), QStringLiteral("Состав"), {"Деталь"});
        nodes = {{"filter", filter}, {"type", filter->child(0)}, {"link", link},
                 {"child", link->child(0)}};
    }
    // Null for an empty name: no node.
    const FilterNode *node(const QString &name) const { return nodes.value(name); }

    FilterTree tree;
    QHash<QString, const FilterNode *> nodes;
};

}  // namespace

void TestFilterTables::copyAndPasteAllowed_data() {
    // Filters and parent types can be copied, links and child types cannot.
    QTest::addColumn<QString>("copied");  // empty: nothing is
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("copyable");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("filter_onto_a_filter") << "filter" << "filter" << true << true;
    QTest::newRow("parent_type_onto_a_filter") << "type" << "filter" << true << true;
    QTest::newRow("parent_type_onto_a_parent_type") << "type" << "type" << true << true;
    // A filter is pasted only onto a filter, while a parent type is pasted onto a filter or a
    // parent type.
    QTest::newRow("no_filter_onto_a_parent_type") << "filter" << "type" << true << false;
    QTest::newRow("no_link_copied") << "link" << "filter" << false << false;
    QTest::newRow("no_child_type_copied") << "child" << "link" << false << false;
    QTest::newRow("nothing_copied") << "" << "filter" << false << false;
}

void TestFilterTables::copyAndPasteAllowed() {
    QFETCH(QString, copied);
    QFETCH(QString, selected);
    QFETCH(bool, copyable);
    QFETCH(bool, allowed);
    const FilterSample sample;
    QCOMPARE(::copyAllowed(sample.node(copied)), copyable);
    QCOMPARE(::pasteAllowed(sample.node(copied), sample.node(selected)), allowed);
}

void TestFilterTables::addAllowed_data() {
    QTest::addColumn<QString>("selected");  // empty: nothing is
    QTest::addColumn<bool>("filter");       // a filter may be added
    QTest::addColumn<bool>("parentTypes");  // parent types may be added to the node
    QTest::addColumn<bool>("childTypes");
    QTest::addColumn<bool>("renamed");  // the node is renamed in place
    // With nothing selected only a filter can be added. A filter takes parent types and can be
    // renamed, and a parent type takes child types. Links and child types take nothing.
    QTest::newRow("nothing_selected") << "" << true << false << false << false;
    QTest::newRow("filter") << "filter" << true << true << false << true;
    QTest::newRow("parent_type") << "type" << false << false << true << false;
    QTest::newRow("link") << "link" << false << false << false << false;
    QTest::newRow("child_type") << "child" << false << false << false << false;
}

void TestFilterTables::addAllowed() {
    QFETCH(QString, selected);
    QFETCH(bool, filter);
    QFETCH(bool, parentTypes);
    QFETCH(bool, childTypes);
    QFETCH(bool, renamed);
    const FilterSample sample;
    const FilterNode *node = sample.node(selected);
    QCOMPARE(addFilterAllowed(node), filter);
    QCOMPARE(addParentTypesAllowed(node), parentTypes);
    QCOMPARE(addChildTypesAllowed(node), childTypes);
    // renameAllowed takes a reference, so the null node of "nothing_selected" is tested first and
    // counts as not renamed.
    QCOMPARE(node && renameAllowed(*node), renamed);
}

QTEST_GUILESS_MAIN(TestFilterTables)
#include "tst_filtertables.moc"
