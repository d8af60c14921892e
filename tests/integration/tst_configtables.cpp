/*
 * Loads and saves the integration configuration tables on both SQLite and PostgreSQL. Each case
 * inserts rows, loads them into a tree through a Fixture's data module, saves the tree, and
 * compares a sorted dump of the six tables with the expected rows; a second load and save must
 * give the same dump. Failure tests drop or reshape tables to check that a failed save leaves the
 * rows as they were, and that a load stops or goes on depending on which table is missing. A
 * scripted message scope answers the dialogs and records them.
 */
#include "control/connect/commonproc.h"
#include "control/frame/pagesettings.h"
#include "control/integration/configload.h"
#include "control/integration/configsave.h"
#include "platform/messageservice.h"
#include "support/outcomes.h"
#include "support/scriptedscope.h"
#include "support/testdatabase.h"

#include <QSqlRecord>
#include <QTest>

// The integration configuration tables read into the tree and written back, on both engines:
// rows in, load, save, rows out.
class TestConfigTables : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void roundTrip_data();
    void roundTrip();
    void captionOrder_data();
    void captionOrder();
    void emptyTreeIsNotSaved_data() { TestDatabase::addEngineColumn(); }
    void emptyTreeIsNotSaved();
    void failedInsertLeavesTheTablesAsTheyWere_data() { TestDatabase::addEngineColumn(); }
    void failedInsertLeavesTheTablesAsTheyWere();
    void tableThatCannotBeEmptiedStopsTheSave_data() { TestDatabase::addEngineColumn(); }
    void tableThatCannotBeEmptiedStopsTheSave();
    void unreadableTablesOfTheLoad_data() { TestDatabase::addEngineColumn(); }
    void unreadableTablesOfTheLoad();

private:
    // Recreated by init for every test and handed to finishScript by cleanup; tests queue answers
    // on its service and read back the messages it recorded.
    std::unique_ptr<ScriptedScope> m_script;
};

namespace {

// The tables that dumpAll reads, and the prefixes of its rows.
const QStringList kTables = {"ORVANTA1", "ORVANTA2", "ORVANTA3",
                             "ORVANTA4", "ORVANTA5", "ORVANTA6"};

// The data module on `db` with a small PDM database's metadata.
struct Fixture {
    // Wraps the test connection and names the database "ТЕСТ", the name the expected report lines
    // quote. Only the types and links listed here exist for the load, so a row naming anything
    // else is reported and dropped, as the dropped_rows case expects.
    explicit Fixture(const QSqlDatabase &db) {
        proc.DBConnection = std::make_unique<TADOExistConnection>(db);
        proc.CurrentDB = QStringLiteral("ТЕСТ");
        for (const char *type :
             {"Техпроцесс", "Техпроцесс Б", "Маршрут", "Элемент", "Заготовка", "Операция",
              "Переход", "Деталь", "Материал", "Рабочий центр", "O'Neil; \"x\" %2"}) {
            TOrvantElementType t;
            t.TypeName = QString::fromUtf8(type);
            proc.OrvantTypes.append(t);
        }
        for (const char *link : {"Состав", "Маршрут ДСЕ", "Материал ДСЕ"}) {
            TOrvantLinkType l;
            l.Name = QString::fromUtf8(link);
            // Each inverse name is built from the link's name with a suffix, so no two links share
            // an inverse name.
            l.InverseName = l.Name + QStringLiteral(" (обр.)");
            proc.OrvantLinks.append(l);
        }
    }
    TCommonProc proc;
};

// Rows written as "TABLE: value|value|...", values in the table's column order; "NULL" is
// a null.
void insertRows(const QSqlDatabase &db, const QStringList &rows) {
    // Splits at the first ": " only, so a value may itself contain ": ". Empty cells stay empty
    // strings, and only the exact text NULL becomes a null. For example, "ORVANTA3: 1|1|A|B" runs
    // "insert into ORVANTA3 values (?,?,?,?)" with the four strings bound.
    for (const QString &row : rows) {
        const QString table = row.section(QStringLiteral(": "), 0, 0);
        const QStringList cells = row.section(QStringLiteral(": "), 1).split(u'|');
        QVariantList values;
        for (const QString &cell : cells) {
            values.append(cell == u"NULL" ? QVariant() : QVariant(cell));
        }
        QStringList marks(cells.size(), QStringLiteral("?"));
        QString error;
        QVERIFY2(SqlDatabase::exec(
                     db, QStringLiteral("insert into %1 values (%2)").arg(table, marks.join(u',')),
                     values, &error),
                 qPrintable(row + QStringLiteral(": ") + error));
    }
}

// Each save gets its own SaveRun, so nothing from an earlier save carries into the next one.
bool saveTree(TCommonProc &proc, const ConfigTree &tree) {
    SaveRun run;
    return presented(SaveConfigTree(proc, tree, run));
}

// Prefixes each dumped row with its table, giving the same "TABLE: ..." form as the inserted rows,
// so expected lists read like the inserts.
QStringList dumpAll(const TestDatabase &database) {
    QStringList rows;
    for (const QString &table : kTables) {
        for (const QString &row : database.dump(table)) {
            rows.append(table + QStringLiteral(": ") + row);
        }
    }
    return rows;
}

}  // namespace

void TestConfigTables::init() {
    m_script = std::make_unique<ScriptedScope>();
}

void TestConfigTables::cleanup() {
    finishScript(m_script);
}

void TestConfigTables::roundTrip_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("rowsIn");
    QTest::addColumn<QStringList>("rowsOut");  // all six tables, each sorted, after load and save
    QTest::addColumn<QStringList>("report");   // the validation report of the load

    struct Case {
        const char *name;
        QStringList in;
        QStringList out;
        QStringList report;
    };
    // In the first case the processes are renumbered by caption, Техпроцесс as 1 and Техпроцесс Б
    // as 2, and the references follow. Object 21 of process 3 becomes 1 with FID 1, and object 20
    // of process 7 becomes 2 with FID 2. The owner keys "20a2", "3" and "21a2" become "2a2", "1"
    // and "1a2", and a blank archive row is added for process 2.
    const Case cases[] = {
        {"two_processes_numbered_in_caption_order",
         {"ORVANTA1: 7|Техпроцесс Б|abc|||||", "ORVANTA1: 3|Техпроцесс|kmp|Состав||||",
          "ORVANTA2: 20|a2|7|mar||Маршрут|Маршрут ДСЕ||0", "ORVANTA2: 21|a2|3|mar||Маршрут|||0",
          "ORVANTA3: 1|20a2|Обозначение|OBOZN", "ORVANTA3: 2|3|Наименование|NAIM",
          "ORVANTA5: 1|21a2|Количество|KOL", "ORVANTA6: 3|шаблон.dot||||||"},
         {"ORVANTA1: 1|Техпроцесс|kmp|Состав||||", "ORVANTA1: 2|Техпроцесс Б|abc|||||",
          "ORVANTA2: 1|a2|1|mar||Маршрут|||0", "ORVANTA2: 2|a2|2|mar||Маршрут|Маршрут ДСЕ||0",
          "ORVANTA3: 1|1|Наименование|NAIM", "ORVANTA3: 2|2a2|Обозначение|OBOZN",
          "ORVANTA5: 1|1a2|Количество|KOL", "ORVANTA6: 1|шаблон.dot||||||", "ORVANTA6: 2|||||||"},
         {}},
        {"dropped_rows_and_their_report_lines",
         {"ORVANTA1: 1|Неизвестный ТП||||||", "ORVANTA1: 2|Техпроцесс||||||",
          "ORVANTA2: 1|a2|1|op||Операция|||0", "ORVANTA2: 2|a2|2|MAR||Маршрут|||0",
          "ORVANTA2: 3|a2|2|zag|Заготовка|Маршрут ДСЕ||Нет такой связи|1",
          "ORVANTA2: 4|a2|2|zag|Нет такой заготовки|Маршрут|||0",
          "ORVANTA2: 5|a2|2|op||Операция|||0", "ORVANTA3: 1|1|A|B", "ORVANTA3: 2|1a2|C|D"},
         {"ORVANTA1: 1|Техпроцесс||||||",
          "ORVANTA2: 1|a2|1|zag|Заготовка|Маршрут ДСЕ||Нет такой "
          "связи|1",
          "ORVANTA2: 2|a2|1|op||Операция|||0", "ORVANTA6: 1|||||||"},
         {"Настройка интеграции (Техпроцессы):  Тип \"Неизвестный ТП\" не найден в базе данных "
          "\"ТЕСТ\"",
          "Настройка интеграции (Заготовки):  Связь \"Нет такой связи\" не найдена в базе "
          "данных \"ТЕСТ\"",
          "Настройка интеграции (Заготовки):  Тип \"Нет такой заготовки\" не найден в базе "
          "данных \"ТЕСТ\""}},
        {"materials_numbered_across_dses",
         {"ORVANTA1: 1|Техпроцесс||||||", "ORVANTA1: 2|Техпроцесс Б||||||",
          "ORVANTA2: 4|a2|1|dce||Деталь|||0", "ORVANTA2: 5|a2|2|dce||Деталь||ШАБЛОН|0",
          "ORVANTA2: 6|a2|2|dce||Деталь|||0", "ORVANTA4: 1|a4|4a2|Материал|Материал ДСЕ|1|K|D",
          "ORVANTA4: 2|a4|5a2|Материал||0||", "ORVANTA4: 3|a4|5a2|Материал||-1||",
          "ORVANTA3: 9|3a4|Марка|MARKA"},
         {"ORVANTA1: 1|Техпроцесс||||||", "ORVANTA1: 2|Техпроцесс Б||||||",
          "ORVANTA2: 1|a2|1|dce||Деталь|||0", "ORVANTA2: 2|a2|2|dce||Деталь||ШАБЛОН|0",
          "ORVANTA2: 3|a2|2|dce||Деталь|||0", "ORVANTA3: 1|3a4|Марка|MARKA",
          "ORVANTA4: 1|a4|1a2|Материал|Материал ДСЕ|1|K|D", "ORVANTA4: 2|a4|2a2|Материал||0||",
          "ORVANTA4: 3|a4|2a2|Материал||-1||", "ORVANTA6: 1|||||||", "ORVANTA6: 2|||||||"},
         {}},
        {"object_numbers_follow_the_group_order",
         {"ORVANTA1: 1|Техпроцесс||||||", "ORVANTA2: 1|a2|1|dce||Деталь|||0",
          "ORVANTA2: 2|a2|1|rab_cen||Рабочий центр|Состав||0",
          "ORVANTA2: 3|a2|1|per|Класс|Переход|KEY|DEF|-1", "ORVANTA2: 4|a2|1|op||Операция|K|D|2",
          "ORVANTA2: 5|a2|1|el_mar||Элемент|Состав|Маршрут ДСЕ|0",
          "ORVANTA2: 6|a2|1|mar||Маршрут|||0"},
         {"ORVANTA1: 1|Техпроцесс||||||", "ORVANTA2: 1|a2|1|mar||Маршрут|||0",
          "ORVANTA2: 2|a2|1|el_mar||Элемент|Состав|Маршрут ДСЕ|0",
          "ORVANTA2: 3|a2|1|op||Операция|K|D|2", "ORVANTA2: 4|a2|1|per|Класс|Переход|KEY|DEF|-1",
          "ORVANTA2: 5|a2|1|rab_cen||Рабочий центр|Состав||0", "ORVANTA2: 6|a2|1|dce||Деталь|||0",
          "ORVANTA6: 1|||||||"},
         {}},
        {"attribute_lines_blank_names_and_repeats",
         {"ORVANTA1: 1|Техпроцесс||||||", "ORVANTA3: 1|1|Первый|A", "ORVANTA3: 2|1|   |B",
          "ORVANTA3: 3|1|Первый|C", "ORVANTA3: 4|1|Формула|x=y=z", "ORVANTA3: 5|2pack|Чужой|P",
          "ORVANTA3: 6|1chg|Изменение|Q"},
         {"ORVANTA1: 1|Техпроцесс||||||", "ORVANTA3: 1|1|Первый|A", "ORVANTA3: 2|1|Первый|A",
          "ORVANTA3: 3|1|Формула|x=y=z", "ORVANTA3: 5|2pack|Чужой|P",
          "ORVANTA3: 6|1chg|Изменение|Q", "ORVANTA6: 1|||||||"},
         {}},
        // A process whose ID is NULL owns the objects and the archive row of FID 0, as a lookup
        // by its ID as an integer finds them; a row whose FID is NULL has no owner and is gone,
        // a material too when the DSE's text key (ID and ID_1, both NULL) is empty.
        {"null_process_id_owns_fid_0_null_fid_owned_by_none",
         {"ORVANTA1: NULL|Техпроцесс||||||", "ORVANTA2: 1|a2|0|mar||Маршрут|||0",
          "ORVANTA2: 2|a2|NULL|op||Операция|||0", "ORVANTA2: NULL|NULL|0|dce||Деталь|||0",
          "ORVANTA4: 1|a4|NULL|Материал||0||", "ORVANTA6: 0|шаблон.dot||||||",
          "ORVANTA6: NULL|чужой.dot||||||"},
         {"ORVANTA1: 1|Техпроцесс||||||", "ORVANTA2: 1|a2|1|mar||Маршрут|||0",
          "ORVANTA2: 2|a2|1|dce||Деталь|||0", "ORVANTA6: 1|шаблон.dot||||||"},
         {}},
        {"hostile_texts_stored_as_typed",
         {"ORVANTA1: 1|O'Neil; \"x\" %2| ' ;|=|%1\\|||",
          "ORVANTA3: 1|1|Имя 'в' \"кавычках\"|; drop table ORVANTA1; --"},
         {"ORVANTA1: 1|O'Neil; \"x\" %2| ' ;|=|%1\\|||",
          "ORVANTA3: 1|1|Имя 'в' \"кавычках\"|; drop table ORVANTA1; --", "ORVANTA6: 1|||||||"},
         {"Настройка интеграции (Техпроцессы):  Тип \"%1\\\" не найден в базе данных \"ТЕСТ\"",
          "Настройка интеграции (Техпроцессы):  Связь \"=\" не найдена в базе данных \"ТЕСТ\""}},
    };
    // Every case runs once per engine, with row names of the form case@engine.
    for (const Case &c : cases) {
        for (const char *engine : {TestDatabase::kSqlite, TestDatabase::kPostgres}) {
            QTest::addRow("%s@%s", c.name, engine)
                << QString::fromLatin1(engine) << c.in << c.out << c.report;
        }
    }
}

void TestConfigTables::roundTrip() {
    QFETCH(QString, engine);
    QFETCH(QStringList, rowsIn);
    QFETCH(QStringList, rowsOut);
    QFETCH(QStringList, report);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    insertRows(database.db(), rowsIn);
    Fixture fixture(database.db());
    ConfigTree tree;
    // A bad row does not fail the load; it is dropped and listed in ValidationErrors.
    QVERIFY(LoadAndBuildConfigTree(fixture.proc, tree));
    QCOMPARE(fixture.proc.ValidationErrors, report);
    QVERIFY(saveTree(fixture.proc, tree));
    // Both sides are sorted, so the order of the dump is not compared.
    rowsOut.sort();
    QStringList actual = dumpAll(database);
    actual.sort();
    QCOMPARE(actual, rowsOut);
    // The message service recorded nothing during the load and the save.
    QVERIFY(m_script->service.records().isEmpty());

    // What was written loads and saves again into the same rows.
    ConfigTree again;
    QVERIFY(LoadAndBuildConfigTree(fixture.proc, again));
    QVERIFY(saveTree(fixture.proc, again));
    QStringList second = dumpAll(database);
    second.sort();
    QCOMPARE(second, actual);
}

void TestConfigTables::captionOrder_data() {
    QTest::addColumn<QStringList>("captions");  // in the expected order
    QTest::newRow("groups") << QStringList{"ДСЕ",
                                           "Заготовки",
                                           "Маршруты",
                                           "Операции",
                                           "Переходы/оснастка",
                                           "Рабочие центры",
                                           "Элементы маршрута"};
    // Ё sorts as Е, and letter case only breaks ties: "елка" comes before "Ёлка", and "ёлочка"
    // comes before "Ель" because о precedes ь.
    QTest::newRow("yo_with_ye_case_second")
        << QStringList{"ежик", "елка", "Ёлка", "ёлочка", "Ель", "Жук"};
    // The empty caption sorts first, then digits, then Cyrillic, then Latin.
    QTest::newRow("cyrillic_before_latin") << QStringList{"", "12", "Яблоко", "Apple", "zed"};
}

void TestConfigTables::captionOrder() {
    QFETCH(QStringList, captions);
    ConfigTree tree;
    // Inserting in reverse order means the expected order can only come from addSorted, not from
    // insertion order.
    for (auto it = captions.rbegin(); it != captions.rend(); ++it) {
        tree.root().addSorted(std::make_unique<ConfigNode>(*it));
    }
    QStringList order;
    for (const auto &node : tree.root().children()) {
        order.append(node->caption());
    }
    QCOMPARE(order, captions);
}

void TestConfigTables::emptyTreeIsNotSaved() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    insertRows(database.db(), {"ORVANTA1: 1|Неизвестный ТП||||||", "ORVANTA3: 1|1|A|B"});
    Fixture fixture(database.db());
    ConfigTree tree;
    QVERIFY(LoadAndBuildConfigTree(fixture.proc, tree));
    // The only process has an unknown type and is dropped, so nothing is left in the tree.
    QVERIFY(tree.isEmpty());
    SaveRun run;
    // A nonzero start value shows that the refused save leaves the counter untouched.
    run.NextA3Id = 40;
    // Queues the Ok answer for the information box that the save shows.
    m_script->service.answer(MessageButton::Ok);
    QVERIFY(!presented(SaveConfigTree(fixture.proc, tree, run)));
    const MessageRequest box = m_script->service.messages().value(0);
    QCOMPARE(box.icon, MessageIcon::Information);
    QCOMPARE(box.caption, QStringLiteral("Проверка"));
    QCOMPARE(box.text, QStringLiteral("Внимание! Не указаны данные на вкладке \"Настройки "
                                      "интеграции\"\r\nСохранение отсутствующих данных "
                                      "невозможно."));
    QCOMPARE(run.NextA3Id, 40);
    QCOMPARE(database.dump(QStringLiteral("ORVANTA1")).size(), 1);
}

void TestConfigTables::failedInsertLeavesTheTablesAsTheyWere() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    insertRows(database.db(), {"ORVANTA1: 1|Техпроцесс||||||", "ORVANTA2: 1|a2|1|op||Операция|||0",
                               "ORVANTA3: 1|1a2|A|B", "ORVANTA3: 2|1pack|C|D"});
    Fixture fixture(database.db());
    ConfigTree tree;
    QVERIFY(LoadAndBuildConfigTree(fixture.proc, tree));
    // ORVANTA6 can be emptied but takes no archive row.
    ORVANT_EXEC(database.db(), QStringLiteral("drop table ORVANTA6"));
    ORVANT_EXEC(database.db(), QStringLiteral("create table ORVANTA6 (FID integer)"));
    // Taken after the reshape, so equality afterward means that whatever the save removed or wrote
    // before its failing insert was undone.
    const QStringList before = dumpAll(database);
    m_script->service.answer(MessageButton::Ok);
    QVERIFY(!saveTree(fixture.proc, tree));
    const MessageRequest box = m_script->service.messages().value(0);
    QCOMPARE(box.icon, MessageIcon::Warning);
    QCOMPARE(box.caption, QStringLiteral("Ошибка"));
    QVERIFY(!box.text.isEmpty());
    QCOMPARE(dumpAll(database), before);
    // After the failure the connection must not still be inside a transaction.
    QVERIFY(!fixture.proc.DBConnection->inTransaction());
    QCOMPARE(tree.root().childCount(), 1);  // the tree still holds what was to be saved
}

void TestConfigTables::tableThatCannotBeEmptiedStopsTheSave() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    insertRows(database.db(), {"ORVANTA1: 1|Техпроцесс||||||", "ORVANTA3: 1|1|A|B"});
    Fixture fixture(database.db());
    ConfigTree tree;
    QVERIFY(LoadAndBuildConfigTree(fixture.proc, tree));
    // With ORVANTA5 gone, emptying it fails; a single message names the table with the #CLR
    // marker, and no table changes.
    ORVANT_EXEC(database.db(), QStringLiteral("drop table ORVANTA5"));
    const QStringList before = dumpAll(database);
    m_script->service.answer(MessageButton::Ok);
    QVERIFY(!saveTree(fixture.proc, tree));
    QCOMPARE(m_script->service.messages().size(), 1);
    QVERIFY(m_script->service.messages().first().text.startsWith(
        QStringLiteral("Не могу записать данные в таблицу \"ORVANTA5\" (#CLR)")));
    QCOMPARE(dumpAll(database), before);
}

void TestConfigTables::unreadableTablesOfTheLoad() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    insertRows(database.db(), {"ORVANTA1: 1|Техпроцесс||||||", "ORVANTA1: 2|Техпроцесс Б||||||",
                               "ORVANTA3: 1|1|A|B"});
    Fixture fixture(database.db());
    // Attribute rows that cannot be read leave the lists empty; the load goes on.
    ORVANT_EXEC(database.db(), QStringLiteral("drop table ORVANTA3"));
    ORVANT_EXEC(database.db(), QStringLiteral("drop table ORVANTA6"));
    ConfigTree tree;
    QVERIFY(LoadAndBuildConfigTree(fixture.proc, tree));
    QCOMPARE(tree.root().childCount(), 2);
    QCOMPARE(tree.root().child(0)->data()->ObjectAttributes, QStringList());
    // Objects that cannot be read stop the load at the first process, its groups made.
    ORVANT_EXEC(database.db(), QStringLiteral("drop table ORVANTA2"));
    // The same tree is reused. It held two processes and now holds one with its seven groups, so a
    // load starts from an empty tree and stops after making the first process's groups.
    QVERIFY(!LoadAndBuildConfigTree(fixture.proc, tree));
    QCOMPARE(tree.root().childCount(), 1);
    QCOMPARE(tree.root().child(0)->childCount(), 7);
    // Without ORVANTA1 the tree is empty, and that is a complete load.
    ORVANT_EXEC(database.db(), QStringLiteral("drop table ORVANTA1"));
    // With no process table the load succeeds and yields an empty tree.
    QVERIFY(LoadAndBuildConfigTree(fixture.proc, tree));
    QVERIFY(tree.isEmpty());
}

QTEST_GUILESS_MAIN(TestConfigTables)
#include "tst_configtables.moc"
