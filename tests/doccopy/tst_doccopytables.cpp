/*
 * Checks how document-copy rules are stored. Rows of ORVANTA10 (object types) and ORVANTA11
 * (documents, tied to an object type by FID) are loaded into a DocCopyTree, saved back by
 * SaveDocCopyTree and compared as dumped rows, on both SQLite and PostgreSQL. A Fixture gives each
 * test a TCommonProc over the test database that knows four element types and one link. insertRows
 * seeds rows written in a compact "A10:"/"A11:" text form, and dumpAll reads both tables back with
 * the same prefixes. Load and save failures are checked through the messages recorded by the
 * ScriptedScope made in init, with answers queued before the call. The tree commands (paste, the
 * copy, paste and add permissions, adding and deleting) are tested on trees built in memory,
 * without a database.
 */
#include "control/connect/commonproc.h"
#include "control/doccopy/doccopyedit.h"
#include "control/doccopy/doccopyload.h"
#include "control/doccopy/doccopysave.h"
#include "control/doccopy/doccopysettings.h"
#include "control/frame/pagesettings.h"
#include "support/outcomes.h"
#include "support/scriptedscope.h"
#include "support/testdatabase.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

// The document copy tables read into the tree and written back, on both engines; and the
// commands on the tree.
class TestDocCopyTables : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each test gets its own ScriptedScope, so queued answers and recorded messages do not leak
    // into the next test.
    void init();
    void cleanup();
    void roundTrip_data();
    void roundTrip();
    // Only the engine varies between rows of this test.
    void emptyTreeIsNotSaved_data() { TestDatabase::addEngineColumn(); }
    void emptyTreeIsNotSaved();
    void failedInsertIsReported_data() { TestDatabase::addEngineColumn(); }
    void failedInsertIsReported();
    void unreadableTables_data();
    void unreadableTables();
    void paste_data();
    void paste();
    void commandsAllowed_data();
    void commandsAllowed();
    void addAndDelete();

private:
    std::unique_ptr<ScriptedScope> m_script;
};

namespace {

// Knows only Деталь, Сборка, Чертёж, Паспорт and the link "Документ ДСЕ"; at load, rows naming
// anything else are reported and dropped.
struct Fixture {
    explicit Fixture(const QSqlDatabase &db) {
        proc.DBConnection = std::make_unique<TADOExistConnection>(db);
        proc.CurrentDB = QStringLiteral("ТЕСТ");
        for (const auto &[name, document] :
             {std::pair{"Деталь", false}, std::pair{"Сборка", false}, std::pair{"Чертёж", true},
              std::pair{"Паспорт", true}}) {
            TOrvantElementType type;
            type.TypeName = QString::fromUtf8(name);
            type.IsDocument = document;
            proc.OrvantTypes.append(type);
        }
        TOrvantLinkType link;
        link.Name = QStringLiteral("Документ ДСЕ");
        proc.OrvantLinks.append(link);
    }
    TCommonProc proc;
};

// Column order of the cells in an "A10:" row; rows have five cells.
const char *const kObjectColumns = "ID, OBJTYPE, PARENTOBJ, OBJPRODUCTID, DSELINKNAME";
// Column order of the cells in an "A11:" row; rows have seventeen cells.
const char *const kDocumentColumns =
    "ID, FID, OBJNAME, EXTENSION, VFILTER_NAME, VCLASS, VATTRIBUTE_FILE, VATTRIBUTE_FILENAME, "
    "VATTRIBUTE_DATE, VATTRIBUTE_CAPTION, VATTRIBUTE_LOCATION, VACTION_CREATE, VACTION_EDIT, "
    "VACTION_ALLFILES, LINKEDOBJECTS, LINKEDDOCUMENTS, PDMSTORAGE";

// Rows as "A10: v|v|..." (object types) or "A11: v|v|..." (documents), in the column order
// above; "NULL" is a null.
void insertRows(const QSqlDatabase &db, const QStringList &rows) {
    // A row not starting with "A10: " goes to ORVANTA11; both prefixes are five characters long,
    // which mid(5) cuts off.
    for (const QString &row : rows) {
        const bool object = row.startsWith(u"A10: ");
        QVariantList values;
        // Cells are split on '|', so no cell can hold a '|'; the literal NULL becomes a null
        // QVariant and every other cell is bound as text.
        for (const QString &cell : row.mid(5).split(u'|')) {
            values.append(cell == u"NULL" ? QVariant() : QVariant(cell));
        }
        QString error;
        // One '?' placeholder per cell binds every value as a parameter, so quotes and percent
        // signs in the texts reach the table unchanged.
        QVERIFY2(
            SqlDatabase::exec(db,
                              QStringLiteral("insert into %1 (%2) values (%3)")
                                  .arg(QLatin1String(object ? "ORVANTA10" : "ORVANTA11"),
                                       QLatin1String(object ? kObjectColumns : kDocumentColumns),
                                       QStringList(values.size(), "?").join(u',')),
                              values, &error),
            qPrintable(row + QStringLiteral(": ") + error));
    }
}

// Dumps ORVANTA10 and then ORVANTA11, with each row prefixed as insertRows expects, so expected
// rows and dumped rows share one form.
QStringList dumpAll(const TestDatabase &database) {
    QStringList rows;
    for (const char *table : {"ORVANTA10", "ORVANTA11"}) {
        for (const QString &row : database.dump(QLatin1String(table))) {
            // Compares table names by content; the two string literals may not share an address.
            rows.append(QLatin1String(table == QByteArray("ORVANTA10") ? "A10: " : "A11: ") + row);
        }
    }
    return rows;
}

// Saves with a fresh SaveRun; true only when presented accepts the save's outcome.
bool saveTree(TCommonProc &proc, const DocCopyTree &tree) {
    SaveRun run;
    return presented(SaveDocCopyTree(proc, tree, run));
}

// The nine text cells from OBJNAME to VATTRIBUTE_LOCATION of a dwg drawing, shared by many rows.
const QString kDrawing = QStringLiteral("Чертёж|dwg|Ф|К|Файл|Имя|Дата|Название|Место");

}  // namespace

void TestDocCopyTables::init() {
    m_script = std::make_unique<ScriptedScope>();
}

void TestDocCopyTables::cleanup() {
    finishScript(m_script);
}

void TestDocCopyTables::roundTrip_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("rowsIn");
    QTest::addColumn<QStringList>("rowsOut");  // both tables after load and save, sorted
    QTest::addColumn<QStringList>("report");

    // report defaults to empty, meaning a case expects no validation errors.
    struct Case {
        const char *name;
        QStringList in;
        QStringList out;
        QStringList report = {};
    };
    // Worked example for the first case. Деталь (ID 3) sorts before Сборка (ID 7), so the save
    // numbers them 1 and 2. Деталь's documents follow in caption order, Паспорт as 1 and Чертёж as
    // 2, and Сборка's Чертёж becomes 3, with each FID following its object's new ID. The object
    // type with ID 9 has no document and is not written.
    const Case cases[] = {
        // Numbered in caption order over both tables; an object without documents is skipped.
        {"numbering_sorting_and_objects_without_documents",
         {"A10: 7|Сборка|Класс С|Документ ДСЕ|", "A10: 3|Деталь|Класс Д|Документ ДСЕ|Состав",
          "A10: 9|Деталь|Без документов||", "A11: 1|7|" + kDrawing + "|1|2|1|||0",
          "A11: 2|3|Паспорт|||||||||0|0|0|||1", "A11: 3|3|" + kDrawing + "|0|0|0|||0"},
         {"A10: 1|Деталь|Класс Д|Документ ДСЕ|Состав", "A10: 2|Сборка|Класс С|Документ ДСЕ|",
          "A11: 1|1|Паспорт|||||||||0|0|0|||1", "A11: 2|1|" + kDrawing + "|0|0|0|||0",
          "A11: 3|2|" + kDrawing + "|1|2|1|||0"}},
        // Codes outside the lists and none (-1) are written back as they were; the codes are
        // integers, and NULL is the code 0.
        {"codes_outside_the_lists_kept_null_read_as_0",
         {"A10: 1|Деталь|||", "A11: 1|1|" + kDrawing + "|-1|3|NULL|||NULL",
          "A11: 2|1|Паспорт|||||||||NULL|NULL|NULL|||NULL"},
         {"A10: 1|Деталь|||", "A11: 1|1|Паспорт|||||||||0|0|0|||0",
          "A11: 2|1|" + kDrawing + "|-1|3|0|||0"}},
        // An object type whose ID is NULL owns the documents of FID 0, as a lookup by its ID as
        // an integer finds them; a document whose FID is NULL has no object type and is gone.
        {"null_object_id_owns_fid_0_null_fid_owned_by_none",
         {"A10: NULL|Деталь|||", "A10: 5|Сборка|||", "A11: 1|0|Паспорт|||||||||0|0|0|||0",
          "A11: 2|NULL|" + kDrawing + "|1|1|1|||1", "A11: 3|5|" + kDrawing + "|0|0|0|||0"},
         {"A10: 1|Деталь|||", "A10: 2|Сборка|||", "A11: 1|1|Паспорт|||||||||0|0|0|||0",
          "A11: 2|2|" + kDrawing + "|0|0|0|||0"}},
        // Linked types kept as the text stored: spaces, quotes, ";" and an empty item.
        {"linked_type_lists_kept_as_stored",
         {"A10: 1|Деталь|||",
          "A11: 1|1|" + kDrawing + "|0|0|0|Деталь;\"Сборка \"\"узла\"\"\";\"a;b\"|\"\";Паспорт|0"},
         {"A10: 1|Деталь|||",
          "A11: 1|1|" + kDrawing + "|0|0|0|Деталь;\"Сборка \"\"узла\"\"\";\"a;b\"|\"\";Паспорт|0"}},
        {"unknown_names_dropped_and_reported",
         {"A10: 1|Станок|||", "A11: 1|1|" + kDrawing + "|0|0|0|||0", "A10: 2|Деталь||Нет такой|",
          "A10: 3|Деталь|||", "A11: 2|3|Справка|||||||||0|0|0|||0",
          "A11: 3|3|" + kDrawing + "|0|0|0|||0"},
         {"A10: 1|Деталь|||", "A11: 1|1|" + kDrawing + "|0|0|0|||0"},
         {"Копирование документов (Объекты):  Тип \"Станок\" не найден в базе данных \"ТЕСТ\"",
          "Копирование документов (Объекты):  Связь \"Нет такой\" не найдена в базе данных "
          "\"ТЕСТ\"",
          "Копирование документов (Документы):  Тип \"Справка\" не найден в базе данных "
          "\"ТЕСТ\""}},
        {"hostile_texts_stored_as_typed",
         {"A10: 1|Деталь|O'Neil; \"x\" %2 \\\\||", "A11: 1|1|Чертёж|\\t'||||||||0|0|0|||0"},
         {"A10: 1|Деталь|O'Neil; \"x\" %2 \\\\||", "A11: 1|1|Чертёж|\\t'||||||||0|0|0|||0"}},
    };
    // Each case runs once per engine, named "case@engine".
    for (const Case &c : cases) {
        for (const char *engine : {TestDatabase::kSqlite, TestDatabase::kPostgres}) {
            QTest::addRow("%s@%s", c.name, engine)
                << QString::fromLatin1(engine) << c.in << c.out << c.report;
        }
    }
}

void TestDocCopyTables::roundTrip() {
    QFETCH(QString, engine);
    QFETCH(QStringList, rowsIn);
    QFETCH(QStringList, rowsOut);
    QFETCH(QStringList, report);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    insertRows(database.db(), rowsIn);
    Fixture fixture(database.db());
    DocCopySettings page;
    // Loads through the page settings, the same path the page uses, so the text form below can be
    // checked.
    page.load(fixture.proc);
    QVERIFY(page.loadedCompletely());
    // Validation errors are collected in proc, one line per dropped name, in the order the rows
    // are read.
    QCOMPARE(fixture.proc.ValidationErrors, report);
    // The text form shows every code of a document read from the tables as a number (a NULL
    // cell as 0, which the save writes).
    for (const QJsonValue object : page.toJson().toArray()) {
        for (const QJsonValue document : object[u"children"].toArray()) {
            for (const char *code :
                 {"VACTION_CREATE", "VACTION_EDIT", "VACTION_ALLFILES", "PDMSTORAGE"}) {
                QVERIFY2(document[QLatin1String(code)].isDouble(), code);
            }
        }
    }
    // Saves the loaded tree over the tables, replacing the seeded rows.
    QVERIFY(saveTree(fixture.proc, page.tree()));
    rowsOut.sort();
    const QStringList saved = dumpAll(database);
    QCOMPARE(saved, rowsOut);
    // Loading the saved rows and saving them again must give the same rows, so a second pass
    // changes nothing.
    DocCopyTree again;
    QVERIFY(presented(LoadAndBuildDocCopyTree(fixture.proc, again)));
    QVERIFY(saveTree(fixture.proc, again));
    QCOMPARE(dumpAll(database), saved);
}

void TestDocCopyTables::emptyTreeIsNotSaved() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    // The only object type, Станок, is unknown, so the load drops it with its document and the
    // tree is empty.
    insertRows(database.db(), {"A10: 1|Станок|||", "A11: 1|1|" + kDrawing + "|0|0|0|||0"});
    Fixture fixture(database.db());
    DocCopyTree tree;
    QVERIFY(presented(LoadAndBuildDocCopyTree(fixture.proc, tree)));
    QVERIFY(tree.isEmpty());
    m_script->service.answer(MessageButton::Ok);
    // The save is refused with a warning and the two seeded rows stay in the tables.
    QVERIFY(!saveTree(fixture.proc, tree));
    const MessageRequest box = m_script->service.messages().value(0);
    QCOMPARE(box.caption, QStringLiteral("Проверка"));
    QCOMPARE(box.text, QStringLiteral("Внимание! Не указаны данные на вкладке \"Копирование "
                                      "документов\"\r\nСохранение отсутствующих данных "
                                      "невозможно."));
    QCOMPARE(dumpAll(database).size(), 2);
}

void TestDocCopyTables::failedInsertIsReported() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    insertRows(database.db(), {"A10: 1|Деталь|||", "A11: 1|1|" + kDrawing + "|0|0|0|||0"});
    Fixture fixture(database.db());
    DocCopyTree tree;
    QVERIFY(presented(LoadAndBuildDocCopyTree(fixture.proc, tree)));
    // A linked-types list longer than the column takes on PostgreSQL; on SQLite a table that
    // takes no documents any more.
    if (database.isPostgres()) {
        tree.root().child(0)->child(0)->data()->LINKEDOBJECTS = QString(5000, u'Ж');
    } else {
        ORVANT_EXEC(database.db(), QStringLiteral("drop table ORVANTA11"));
        ORVANT_EXEC(database.db(), QStringLiteral("create table ORVANTA11 (ID integer)"));
    }
    // Snapshot taken after the database was changed for the failure, so the comparison below
    // checks only what the save did.
    const QStringList before = dumpAll(database);
    m_script->service.answer(MessageButton::Ok);
    QVERIFY(!saveTree(fixture.proc, tree));
    const MessageRequest box = m_script->service.messages().value(0);
    QCOMPARE(box.icon, MessageIcon::Warning);
    QCOMPARE(box.caption, QStringLiteral("Ошибка"));
    QVERIFY(!box.text.trimmed().isEmpty());
    // The failed save leaves the rows as they were and no transaction open.
    QCOMPARE(dumpAll(database), before);
    QVERIFY(!fixture.proc.DBConnection->inTransaction());
}

void TestDocCopyTables::unreadableTables_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("message");
    // Each table is dropped once per engine; the message says which table could not be read.
    for (const char *engine : {TestDatabase::kSqlite, TestDatabase::kPostgres}) {
        QTest::addRow("objects@%s", engine) << QString::fromLatin1(engine) << "ORVANTA10"
                                            << "Ошибка получения настроек по работе с файлами.";
        QTest::addRow("documents@%s", engine)
            << QString::fromLatin1(engine) << "ORVANTA11"
            << "Ошибка получения настроек по работе с файлами (#LABDCT).";
    }
}

// A table that cannot be read is told, and the load counts as incomplete, so that the control
// stays read-only rather than saving rules it did not read away.
void TestDocCopyTables::unreadableTables() {
    QFETCH(QString, engine);
    QFETCH(QString, table);
    QFETCH(QString, message);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    insertRows(database.db(), {"A10: 1|Деталь|||", "A11: 1|1|" + kDrawing + "|0|0|0|||0"});
    // Dropping one table makes its read fail while the other table still reads.
    ORVANT_EXEC(database.db(), QStringLiteral("drop table ") + table);
    Fixture fixture(database.db());
    DocCopyTree tree;
    m_script->service.answer(MessageButton::Ok);
    QVERIFY(!presented(LoadAndBuildDocCopyTree(fixture.proc, tree)));
    QCOMPARE(m_script->service.messages().value(0).text, message);
    // One failure is recorded, prefixed with the dropped table's name and ": ".
    QCOMPARE(fixture.proc.LoadFailures.size(), 1);
    QVERIFY(fixture.proc.LoadFailures.first().startsWith(table + QStringLiteral(": ")));
}

namespace {

// A tree of two object types, Деталь with Паспорт and Чертёж, Сборка with Чертёж.
void twoObjects(DocCopyTree &tree) {
    addDocumentTypes(*addObjectType(tree, QStringLiteral("Деталь")), {"Чертёж", "Паспорт"});
    addDocumentTypes(*addObjectType(tree, QStringLiteral("Сборка")), {"Чертёж"});
}

// Writes the tree as "Object(doc,doc.ext) Object(...)" in tree order, adding ".ext" only when a
// document has an extension, e.g. "Деталь(Паспорт,Чертёж.pdf) Сборка(Чертёж)". twoObjects adds
// Чертёж before Паспорт, yet Паспорт shows first.
QString shape(const DocCopyTree &tree) {
    QStringList objects;
    for (const DocCopyNode *object : tree.root().children()) {
        QStringList documents;
        for (const DocCopyNode *document : object->children()) {
            documents.append(document->caption() + (document->data()->EXTENSION.isEmpty()
                                                        ? QString()
                                                        : u'.' + document->data()->EXTENSION));
        }
        objects.append(object->caption() + u'(' + documents.join(u',') + u')');
    }
    return objects.join(u' ');
}

}  // namespace

void TestDocCopyTables::paste_data() {
    QTest::addColumn<QString>("copied");  // object/document as "Object" or "Object/Document"
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("tree");
    // In these rows only the Деталь drawing has the extension pdf, so ".pdf" shows where a pasted
    // copy of it lands.
    QTest::newRow("object_becomes_a_new_object_at_the_end")
        << "Деталь"
        << "Сборка"
        << "Деталь(Паспорт,Чертёж.pdf) Сборка(Чертёж) Деталь(Паспорт,Чертёж.pdf)";
    QTest::newRow("document_onto_its_own_object_is_a_second_document")
        << "Деталь/Чертёж"
        << "Деталь"
        << "Деталь(Паспорт,Чертёж.pdf,Чертёж.pdf) Сборка(Чертёж)";
    QTest::newRow("document_onto_another_object_replaces_its_namesake")
        << "Деталь/Чертёж"
        << "Сборка"
        << "Деталь(Паспорт,Чертёж.pdf) Сборка(Чертёж.pdf)";
    QTest::newRow("document_onto_a_document_goes_to_its_object")
        << "Деталь/Паспорт"
        << "Сборка/Чертёж"
        << "Деталь(Паспорт,Чертёж.pdf) Сборка(Чертёж,Паспорт)";
}

void TestDocCopyTables::paste() {
    QFETCH(QString, copied);
    QFETCH(QString, selected);
    QFETCH(QString, tree);
    DocCopyTree rules;
    twoObjects(rules);
    // Gives the Деталь drawing an extension, so its copies can be told apart from Сборка's drawing
    // in shape.
    rules.root().child(0)->ChildNodeExists(QStringLiteral("Чертёж"))->data()->EXTENSION =
        QStringLiteral("pdf");
    // Resolves an "Object" or "Object/Document" path; the rows here always name nodes that exist.
    const auto find = [&](const QString &path) {
        DocCopyNode *node = rules.root().ChildNodeExists(path.section(u'/', 0, 0));
        return path.contains(u'/') ? node->ChildNodeExists(path.section(u'/', 1)) : node;
    };
    QVERIFY(::pasteAllowed(find(copied), find(selected)));
    DocCopyNode *copy = pasteDocCopyNode(rules, *find(copied), *find(selected));
    QVERIFY(copy);
    QCOMPARE(shape(rules), tree);
    QVERIFY(copy->data() != find(copied)->data());  // a copy, not the same record
}

void TestDocCopyTables::commandsAllowed_data() {
    QTest::addColumn<QString>("copied");  // "Object" or "Object/Document"; empty: nothing is
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("object_onto_an_object") << "Деталь" << "Сборка" << true;
    QTest::newRow("document_onto_a_document") << "Деталь/Паспорт" << "Сборка/Чертёж" << true;
    QTest::newRow("no_object_onto_a_document") << "Деталь" << "Сборка/Чертёж" << false;
    QTest::newRow("nothing_copied") << "" << "Сборка" << false;
}

void TestDocCopyTables::commandsAllowed() {
    QFETCH(QString, copied);
    QFETCH(QString, selected);
    QFETCH(bool, allowed);
    DocCopyTree tree;
    twoObjects(tree);
    // Unlike the lookup in paste, checks the object before looking up the document.
    const auto find = [&](const QString &path) -> const DocCopyNode * {
        const DocCopyNode *node = tree.root().ChildNodeExists(path.section(u'/', 0, 0));
        return node && path.contains(u'/') ? node->ChildNodeExists(path.section(u'/', 1)) : node;
    };
    // Copying is allowed for each node selected in these rows, whether object or document.
    QVERIFY(::copyAllowed(find(selected)));
    QCOMPARE(::pasteAllowed(find(copied), find(selected)), allowed);
    // Object types are added with one selected, documents to it alone.
    const bool object = !selected.contains(u'/');
    QCOMPARE(addObjectTypeAllowed(find(selected)), object);
    QCOMPARE(addDocumentTypesAllowed(find(selected)), object);
}

void TestDocCopyTables::addAndDelete() {
    DocCopyTree tree;
    twoObjects(tree);
    QVERIFY(!addObjectType(tree, QStringLiteral("Деталь")));  // exactly the same: refused
    QVERIFY(addObjectType(tree, QStringLiteral("деталь")));   // another letter case
    // The new lower-case object has no documents and is listed before Деталь.
    QCOMPARE(shape(tree), QStringLiteral("деталь() Деталь(Паспорт,Чертёж) Сборка(Чертёж)"));
    DocCopyNode *part = tree.root().child(1);
    addDocumentTypes(*part, {"чертёж", "Новый"});  // present ones (letter case aside) skipped
    // Паспорт, Чертёж and Новый; "чертёж" matched the existing Чертёж and was not added.
    QCOMPARE(part->childCount(), 3);
    const TDocCopyNodeData &added = *part->ChildNodeExists(QStringLiteral("Новый"))->data();
    // A newly added document starts with the code 0 for creation and for storage.
    QCOMPARE(added.VACTION_CREATE, std::optional<qint32>(0));
    QCOMPARE(added.PDMSTORAGE, std::optional<qint32>(0));
    // The only document of an object: the first object of the tree is selected then.
    DocCopyNode *assembly = tree.root().child(2);
    QCOMPARE(deleteDocCopyNode(tree, *assembly->child(0)), tree.root().child(0));
    // Деталь sits at row 1, between деталь and Сборка, so deleting it returns Сборка.
    DocCopyNode *next = deleteDocCopyNode(tree, *part);
    QCOMPARE(next, tree.root().ChildNodeExists(QStringLiteral("Сборка")));  // the next sibling
}

QTEST_GUILESS_MAIN(TestDocCopyTables)
#include "tst_doccopytables.moc"
