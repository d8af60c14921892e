/*
 * Tests the text form of the settings on both engines: export of the loaded pages as indented
 * JSON, strict parsing and reading back into a page set, the trial and the real write of an
 * import, and the diff between two documents. Most cases generate a configuration of shape kShape
 * into a TestDatabase, load it through Loaded, change either the pages or the JSON document, and
 * compare the exports or dumps of the settings tables taken before and after. A fresh
 * ScriptedScope is made before each case and handed to finishScript after it. Bad input is checked
 * for its first problem line, its place in the text, and pages left empty.
 */
#include "control/textform/settingsdiff.h"
#include "control/textform/settingsimport.h"
#include "control/textform/settingstext.h"
#include "reliability/configsession.h"
#include "support/scriptedscope.h"
#include "support/testdatabase.h"
#include "support/textimport.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// The settings as text: export, strict reading, the trial of an import and the diff, on both
// engines.
class TestSettingsText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void roundTripThroughAnEmptyDatabase_data() { TestDatabase::addEngineColumn(); }
    void roundTripThroughAnEmptyDatabase();
    void oneFieldChangesItsRowsOnly_data() { TestDatabase::addEngineColumn(); }
    void oneFieldChangesItsRowsOnly();
    void textIsQtsIndentedJson();
    void diffListsThePlantedDifferences();
    void badFiles_data();
    void badFiles();
    void nearMissesAreRead_data();
    void nearMissesAreRead();
    void problemLinesAreFewAndShort_data();
    void problemLinesAreFewAndShort();
    void diffNamesADeepNodeShortly();
    void trialFindsWhatTheTablesCannotHold_data();
    void trialFindsWhatTheTablesCannotHold();

private:
    // Replaced before each case and handed over after it, so no case sees another's scope.
    std::unique_ptr<ScriptedScope> m_script;
};

namespace {

// One shape for every generated database here, so the source and target of a round trip and each
// reload agree on the metadata.
const ConfigShape kShape{3, 2, 2, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3};

// A configurator's data module on `db` with the generated configuration's metadata, the pages
// loaded from the tables.
struct Loaded {
    // The pages are loaded in the constructor, so they reflect the tables as they are at that
    // moment; later table changes need a new Loaded.
    Loaded(const QSqlDatabase &db, const ConfigShape &shape) : session(db, shape) {
        session.load();
    }
    // Built anew on each call from the session's current pages, so edits made through the session
    // show up in it.
    QJsonObject document() { return SettingsText::document(session.pageSet, QStringLiteral("X")); }
    GeneratedSession session;
};

// The text as the export writes it into a file.
QByteArray written(const QJsonObject &document) {
    // Goes through a QIODevice to test the file path of the writer; a failed write returns a
    // marker that can never equal JSON text, so the comparison fails visibly.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    return SettingsText::write(document, buffer) ? buffer.data() : QByteArray("write failed");
}

}  // namespace

void TestSettingsText::init() {
    // Every case gets a new scope.
    m_script = std::make_unique<ScriptedScope>();
}

void TestSettingsText::cleanup() {
    finishScript(m_script);
}

// Export, import into an empty CAPP database, export again: the same text, and the tables equal
// those a Save-all of the original writes.
void TestSettingsText::roundTripThroughAnEmptyDatabase() {
    QFETCH(QString, engine);
    TestDatabase original(engine);
    ORVANT_REQUIRE_DB(original);
    QString error;
    QVERIFY2(generateConfig(original.db(), kShape, &error), qPrintable(error));
    Loaded source(original.db(), kShape);
    QVERIFY(source.session.proc.LoadFailures.isEmpty());
    source.session.edit();
    const QByteArray exported = SettingsText::text(source.document());
    // Saved after exporting, so the original's tables hold what a Save-all writes, which is the
    // reference for the final table comparison.
    QVERIFY(source.session.save());
    // Byte-identical exports of the same settings.
    QCOMPARE(SettingsText::text(source.document()), exported);

    // A second database on the same engine with the tables made but no configuration generated.
    TestDatabase empty(engine);
    ORVANT_REQUIRE_DB(empty);
    // The target's pages are loaded from the empty tables before the import writes into them.
    GeneratedSession target(empty.db(), kShape);
    target.load();
    QVERIFY2(importSettingsText(target.proc, exported, error), qPrintable(error));
    // A new Loaded reads what the import committed, not the pages held in memory.
    Loaded reloaded(empty.db(), kShape);
    QCOMPARE(SettingsText::text(reloaded.document()), exported);
    QCOMPARE(dumpSettingsTables(empty), dumpSettingsTables(original));
}

// The text is written item by item, as a text and into a file; its bytes are those of Qt's
// indented JSON of the document, whatever the values hold.
void TestSettingsText::textIsQtsIndentedJson() {
    // Holds quotes, backslash, slash, every short escape, the control characters 0x01 and 0x1f, a
    // letter outside ASCII, a character outside the BMP and, appended by arg, an unpaired high
    // surrogate.
    const QString awkward = QStringLiteral("\"кавычки\" \\ / \n\r\t\b\f \x01 \x1f ё 😀 %1")
                                .arg(QChar(0xD800));  // and a lone surrogate
    // Every JSON value kind, including a negative number near the 32-bit limit, a double with no
    // exact binary form, and an empty array and object.
    const QJsonObject record{{QStringLiteral("caption"), awkward},
                             {QStringLiteral("kind"), 3},
                             {QStringLiteral("Flag"), -2147483647},
                             {QStringLiteral("ratio"), 0.1},
                             {QStringLiteral("on"), true},
                             {QStringLiteral("none"), QJsonValue::Null},
                             {QStringLiteral("empty"), QJsonArray()},
                             {QStringLiteral("nothing"), QJsonObject()},
                             {QStringLiteral("lines"), QJsonArray{QStringLiteral("a=b"), awkward}}};
    // An empty document and one with arrays inside arrays, items that are not objects and a key
    // that is itself the awkward text, so the writer is checked on shapes an export would not
    // produce.
    const QJsonObject documents[] = {
        {},
        {{QStringLiteral("format"), QLatin1String(SettingsText::kFormat)},
         {QStringLiteral("version"), SettingsText::kVersion},
         {QStringLiteral("integration"), QJsonArray()},
         {QStringLiteral("filters"),
          QJsonArray{record, QJsonObject{{QStringLiteral("children"), QJsonArray{record, record}}},
                     QJsonArray{1, QJsonArray(), QJsonObject()}, awkward, 7}},
         {awkward, QJsonObject{{QStringLiteral("inner"), record}}},
         {QStringLiteral("kitList"), QJsonArray{QJsonObject()}}},
    };
    // Both the text and the file form must match Qt's indented output byte for byte.
    for (const QJsonObject &document : documents) {
        QCOMPARE(SettingsText::text(document), QJsonDocument(document).toJson());
        QCOMPARE(written(document), QJsonDocument(document).toJson());
    }
    // And on a whole generated configuration.
    TestDatabase database(QString::fromLatin1(TestDatabase::kSqlite));
    // SQLite only; this part checks the writer on a real generated document.
    ORVANT_REQUIRE_DB(database);
    QString error;
    QVERIFY2(generateConfig(database.db(), kShape, &error), qPrintable(error));
    Loaded loaded(database.db(), kShape);
    const QJsonObject document = loaded.document();
    QCOMPARE(SettingsText::text(document), QJsonDocument(document).toJson());
    QCOMPARE(written(document), QJsonDocument(document).toJson());
}

// A file that differs from the stored settings in one field changes exactly the row that field
// is stored in.
void TestSettingsText::oneFieldChangesItsRowsOnly() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    QString error;
    QVERIFY2(generateConfig(database.db(), kShape, &error), qPrintable(error));
    {
        // A first Save-all in its own scope, so the baseline holds rows in the form a save writes
        // them and the later comparison counts only what the changed field causes.
        Loaded first(database.db(), kShape);
        QVERIFY(first.session.save());
    }
    const QStringList before = dumpSettingsTables(database);
    Loaded loaded(database.db(), kShape);
    QJsonObject document = loaded.document();
    // The JSON values are copies, so the path documentCopy[1].children[0] is changed at its
    // deepest level and each level is put back outward, ending with the page in the document.
    QJsonArray rules = document.value(QStringLiteral("documentCopy")).toArray();
    QJsonObject object = rules[1].toObject();
    QJsonArray documents = object.value(QStringLiteral("children")).toArray();
    QJsonObject rule = documents[0].toObject();
    rule.insert(QStringLiteral("EXTENSION"), QStringLiteral("dwg"));
    documents[0] = rule;
    object.insert(QStringLiteral("children"), documents);
    rules[1] = object;
    document.insert(QStringLiteral("documentCopy"), rules);

    // Imported through the same session the document was taken from.
    QVERIFY2(importSettingsText(loaded.session.proc, SettingsText::text(document), error),
             qPrintable(error));
    const QStringList after = dumpSettingsTables(database);
    QStringList gone;
    QStringList come;
    // Differences in both directions of the two sorted dumps, compared line by line.
    for (const QString &row : before) {
        if (!after.contains(row)) {
            gone.append(row);
        }
    }
    for (const QString &row : after) {
        if (!before.contains(row)) {
            come.append(row);
        }
    }
    // Exactly one row removed and one added: the row that stores the changed field.
    QCOMPARE(gone.size(), 1);
    QCOMPARE(come.size(), 1);
    // The removed row belongs to the table whose dump lines begin with this prefix.
    QVERIFY(gone.first().startsWith(QStringLiteral("ORVANTA11: ")));
    // Putting "pdf" back in place of "dwg" turns the new row into the old one, so that cell was
    // the only change and it held pdf before.
    QCOMPARE(QString(come.first()).replace(QStringLiteral("|dwg|"), QStringLiteral("|pdf|")),
             gone.first());
}

// Changes planted into an export are what the diff of the two exports lists, and nothing else.
void TestSettingsText::diffListsThePlantedDifferences() {
    TestDatabase database(QString::fromLatin1(TestDatabase::kSqlite));
    ORVANT_REQUIRE_DB(database);
    QString error;
    QVERIFY2(generateConfig(database.db(), kShape, &error), qPrintable(error));
    Loaded loaded(database.db(), kShape);
    const QJsonObject from = loaded.document();
    // A document compared with itself has no differences.
    QCOMPARE(diffSettings(from, from), QStringList());

    // The changes are made on the session's pages: a class on kit 0, an appended attribute on kit
    // 1, kit 2 deleted, and filter 0 limited to one group.
    KitList &kits = loaded.session.kitList.list();
    kits.root().child(0)->data()->PackageClass = QStringLiteral("Другой");
    kits.root().child(1)->data()->Attributes.append(QStringLiteral("%TYPE%=Тип"));
    // Kits 0 and 1 are unaffected by the deletion, so their captions can be read afterwards; the
    // deleted kit's caption is written out as the generator names it.
    deleteTypeEntries(kits, {kits.root().child(2)});
    FilterNode *filter = loaded.session.filters.tree().root().child(0);
    // With all groups turned off and one group named, the diff shows the earlier value as "*" and
    // the new one as a list.
    filter->data()->AllGroups = false;
    filter->data()->Groups = {QStringLiteral("Технологи")};
    const QString kit0 = kits.root().child(0)->caption();
    const QString kit1 = kits.root().child(1)->caption();
    const QString kit2 = QStringLiteral("Комплектуемый 0003");
    const QString filterName = filter->caption();
    // The expected lines come page by page, filters before kit list, and by node within a page; a
    // deleted node takes one line.
    QCOMPARE(
        diffSettings(from, loaded.document()),
        (QStringList{
            QStringLiteral("Фильтры ОРВАНТ-Технолог / %1: groups: было \"*\", стало "
                           "[\"Технологи\"]")
                .arg(filterName),
            QStringLiteral("Комплектование / %1: packageClass: было \"Комплект\", стало "
                           "\"Другой\"")
                .arg(kit0),
            QStringLiteral("Комплектование / %1: attributes: добавлено \"%TYPE%=Тип\"").arg(kit1),
            QStringLiteral("Комплектование / %1: удалено").arg(kit2),
        }));
    // The same changes as the review shows them: by page and node, fields by their captions.
    QCOMPARE(readableChangeLines(settingsChanges(from, loaded.document())),
             (QStringList{
                 QStringLiteral("Фильтры ОРВАНТ-Технолог"),
                 QStringLiteral("    ") + filterName,
                 QStringLiteral("        Группы пользователей: было \"*\", стало [\"Технологи\"]"),
                 QString(),
                 QStringLiteral("Комплектование"),
                 QStringLiteral("    ") + kit0,
                 QStringLiteral("        Класс комплектования Гельвор: было \"Комплект\", стало "
                                "\"Другой\""),
                 QStringLiteral("    ") + kit1,
                 QStringLiteral("        Атрибут объекта/связи ОРВАНТ: добавлено \"%TYPE%=Тип\""),
                 QStringLiteral("    %1: удалено").arg(kit2),
             }));
}

namespace {

// A file of every page, one field a line, with `kitList` as its kit list and `version` as its
// version; the kit list is on line 7.
QByteArray settingsFile(const QByteArray &kitList, const QByteArray &version = "1") {
    return "{\n"
           "\"format\": \"orvant-settings\",\n"
           "\"version\": " +
           version +
           ",\n"
           "\"integration\": [],\n"
           "\"filters\": [],\n"
           "\"documentCopy\": [],\n"
           "\"kitList\": [" +
           kitList +
           "],\n"
           "\"changeList\": []\n"
           "}\n";
}

}  // namespace

// An empty place means parsing succeeds and the problem is found by reading the document into
// pages.
void TestSettingsText::badFiles_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("problem");  // the start of the first problem line
    QTest::addColumn<QString>("place");    // of a problem found in the text
    // All five pages, empty, written compactly.
    const QByteArray pages = R"("integration":[],"filters":[],"documentCopy":[],"kitList":[],)"
                             R"("changeList":[])";
    // The head comes before the pages and the tail after them, within one object.
    const auto file = [&](const QByteArray &head, const QByteArray &tail = {}) {
        return "{" + head + "," + pages + tail + "}";
    };
    QTest::newRow("not_json") << QByteArray("{\n  \"format\": orvant\n}") << "not JSON: "
                              << "line 2, column 13";
    QTest::newRow("another_format")
        << file(R"("format":"other","version":1)") << "another format: \"other\""
        << "";
    // Only the changeList page is absent.
    QTest::newRow("page_missing")
        << QByteArray(R"({"format":"orvant-settings","version":1,"integration":[],)"
                      R"("filters":[],"documentCopy":[],"kitList":[]})")
        << "the page \"Изменения\" (changeList) is missing"
        << "";
    QTest::newRow("unknown_field")
        << file(R"("format":"orvant-settings","version":1)", R"(,"extra":1)")
        << "unknown field \"extra\""
        << "";
    QTest::newRow("missing_field")
        << QByteArray(R"({"format":"orvant-settings","version":1,"integration":[],"filters":[],)"
                      R"("documentCopy":[],"kitList":[{"packageClass":"К"}],"changeList":[]})")
        << "kitList[0]: the field \"type\" is missing"
        << "";
    QTest::newRow("wrong_type")
        << QByteArray(R"({"format":"orvant-settings","version":1,"integration":[{"caption":"Т",)"
                      R"("kind":"10"}],"filters":[],"documentCopy":[],"kitList":[],)"
                      R"("changeList":[]})")
        << "integration[0] \"Т\" / kind: a whole number expected, found a text"
        << "";

    // What Qt's reader lets pass, refused with its place in the text.
    QTest::newRow("repeated_key") << settingsFile(R"({"type": "Деталь", "type": "Сборка"})")
                                  << "not settings: the key \"type\" appears twice in one object"
                                  << "line 7, column 32";
    // The escape is decoded before keys are compared, so this spelling still repeats "type" at the
    // same column as the plain repeat.
    QTest::newRow("repeated_key_spelt_with_an_escape")
        << settingsFile(R"({"type": "Деталь", "typ\u0065": "Сборка"})")
        << "not settings: the key \"type\" appears twice in one object"
        << "line 7, column 32";
    QTest::newRow("repeated_outer_key")
        << settingsFile("", "1,\n\"version\": 1")
        << "not settings: the key \"version\" appears twice in one object"
        << "line 4, column 1";
    // Columns count characters, not bytes: "{" is at 13, "\"type\"" takes 14 to 19, the opening
    // quote of the value is at 22, "Дет" takes 23 to 25, and the tab is at 26.
    QTest::newRow("raw_tab_in_a_text")
        << settingsFile("{\"type\": \"Дет\tаль\"}")
        << "not settings: a control character (U+0009) written as it is in a text"
        << "line 7, column 26";
    // The key's opening quote is at 14 and "ty" takes 15 and 16, so the line break is at 17.
    QTest::newRow("raw_line_break_in_a_key")
        << settingsFile("{\"ty\npe\": \"Деталь\"}")
        << "not settings: a control character (U+000A) written as it is in a text"
        << "line 7, column 17";
    // The backslash is at 26 and the form feed it precedes is at 27.
    QTest::newRow("raw_control_character_after_a_backslash")
        << settingsFile("{\"type\": \"Дет\\\x0cаль\"}")
        << "not settings: a control character (U+000C) written as it is in a text"
        << "line 7, column 27";
    // The place given is that of the backslash.
    QTest::newRow("escape_json_does_not_have")
        << settingsFile(R"({"type": "Дет\;аль"})") << "not settings: \"\\;\" is no escape of JSON"
        << "line 7, column 26";
    // Built with an explicit length so the NUL byte stays in the data instead of ending the C
    // string.
    QTest::newRow("raw_nul_in_a_text") << settingsFile(QByteArray("{\"type\": \"Дет\0аль\"}", 19))
                                       << "not settings: a NUL character"
                                       << "line 7, column 26";
    QTest::newRow("escaped_nul_in_a_text") << settingsFile(R"({"type": "Дет\u0000аль"})")
                                           << "not settings: a NUL character (\\u0000) in a text"
                                           << "line 7, column 26";
    // After "{\"type\": \"Деталь\", " the key's quote is at 32 and its backslash at 33.
    QTest::newRow("escaped_nul_in_a_key") << settingsFile(R"({"type": "Деталь", "\u0000": 1})")
                                          << "not settings: a NUL character (\\u0000) in a text"
                                          << "line 7, column 33";
    QTest::newRow("newer_version")
        << settingsFile("", "2") << "not settings: written by a newer version (2; this one reads 1)"
        << "line 3, column 12";
    // 4294967297 is 2^32 + 1, which would read as 1 if cut to 32 bits; the message shows the whole
    // number.
    QTest::newRow("version_past_32_bits")
        << settingsFile("", "4294967297")
        << "not settings: written by a newer version (4294967297; this one reads 1)"
        << "line 3, column 12";
    // An exponent, a fraction and an exponent of zero are refused even where the value equals 1,
    // and so are negative numbers and zero.
    const char *notVersions[] = {"1e300", "1.0", "1e0", "-1", "0"};
    for (const char *version : notVersions) {
        QTest::addRow("version_%s", version)
            << settingsFile("", version)
            << QStringLiteral(
                   "not settings: the field \"version\" must be a whole number from 1 "
                   "to 1, found %1")
                   .arg(QLatin1String(version))
            << "line 3, column 12";
    }
    // A version written as a quoted text is refused like the malformed numbers.
    QTest::newRow("version_as_a_text")
        << settingsFile("", "\"1\"")
        << "not settings: the field \"version\" must be a whole number from 1 to 1, found a text"
        << "line 3, column 12";
}

// Bad input is told plainly, each problem with its place, and leaves the pages empty.
void TestSettingsText::badFiles() {
    // Problems with a place are found while parsing; the others are found by reading the parsed
    // document.
    QFETCH(QByteArray, text);
    QFETCH(QString, problem);
    QFETCH(QString, place);
    QString error;
    const auto document = SettingsText::parse(text, error);
    if (!place.isEmpty()) {
        QVERIFY(!document);
        QVERIFY2(error.startsWith(problem), qPrintable(error));
        QVERIFY2(error.endsWith(QStringLiteral(" at ") + place), qPrintable(error));
        return;
    }
    QVERIFY2(document, qPrintable(error));
    PageSet pages;
    QStringList problems;
    QVERIFY(!SettingsText::read(*document, pages, problems));
    QVERIFY(!problems.isEmpty());
    QVERIFY2(problems.first().startsWith(problem), qPrintable(problems.join(u'\n')));
    // However the reading fails, every page comes back empty; the keys are in the sorted order
    // QJsonObject keeps.
    QCOMPARE(QJsonDocument(pages.toJson()).toJson(QJsonDocument::Compact),
             QByteArray(R"({"changeList":[],"documentCopy":[],"filters":[],"integration":[],)"
                        R"("kitList":[]})"));
}

void TestSettingsText::nearMissesAreRead_data() {
    QTest::addColumn<QByteArray>("kitList");
    QTest::addColumn<QString>("type");  // of the kit entry read
    // An escaped backslash followed by the letters "u0000" holds no NUL; the expected text has a
    // single backslash.
    QTest::newRow("escaped_backslash_before_u0000")
        << QByteArray(R"({"type": "Дет\\u0000аль"})") << "Дет\\u0000аль";
    // Escaped control characters are accepted. The C++ literal is split after \x1f so the hex
    // escape ends there.
    QTest::newRow("escaped_control_characters") << QByteArray(R"({"type": "Дет\t\u001fаль"})")
                                                << "Дет\t\x1f"
                                                   "аль";
    // A key may repeat in different objects; only a repeat within one object is refused.
    QTest::newRow("same_key_in_two_objects")
        << QByteArray(R"({"type": "Деталь"}, {"type": "Сборка"})") << "Деталь";
    // A value spelled with an escape that equals a key name is not a repeated key.
    QTest::newRow("keys_differing_by_an_escape_only_in_their_value")
        << QByteArray(R"({"type": "Деталь", "packageClass": "typ\u0065"})") << "Деталь";
}

// Texts that only look like what the strict reading refuses are read as they are.
void TestSettingsText::nearMissesAreRead() {
    QFETCH(QByteArray, kitList);
    QFETCH(QString, type);
    QString error;
    const auto document = SettingsText::parse(settingsFile(kitList), error);
    QVERIFY2(document, qPrintable(error));
    PageSet pages;
    QStringList problems;
    QVERIFY2(SettingsText::read(*document, pages, problems), qPrintable(problems.join(u'\n')));
    // The read entry's caption equals the type written in the file.
    QCOMPARE(pages.page<KitListSettings>(PageSlots::Kit).list().root().child(0)->caption(), type);
}

namespace {

// A chain of `depth` integration groups, each inside the one before, with captions of `length`
// characters that start with "Ж<level>-"; `extra` is added to every group, `innermost` to the
// last.
QJsonObject groupChain(int depth, int length, const QJsonObject &extra = {},
                       const QJsonObject &innermost = {}) {
    // Built from the innermost level outward: with depth 2, level 2 is made from innermost, then
    // level 1 is made from extra and holds level 2 as its only child.
    QJsonObject node;
    for (int level = depth; level >= 1; --level) {
        QJsonObject group = level == depth ? innermost : extra;
        const QString start = QStringLiteral("Ж%1-").arg(level);
        // The caption is "Ж<level>-" padded with x to exactly length characters.
        group.insert(QStringLiteral("caption"), start + QString(length - start.size(), u'x'));
        // The innermost group has no children field.
        if (!node.isEmpty()) {
            group.insert(QStringLiteral("children"), QJsonArray{node});
        }
        node = group;
    }
    return node;
}

// The integration page as given, the other four pages empty.
QJsonObject settingsDocument(const QJsonArray &integration) {
    QJsonObject document{{QStringLiteral("format"), QLatin1String(SettingsText::kFormat)},
                         {QStringLiteral("version"), SettingsText::kVersion},
                         {QStringLiteral("integration"), integration}};
    for (const char *page : {"filters", "documentCopy", "kitList", "changeList"}) {
        document.insert(QLatin1String(page), QJsonArray());
    }
    return document;
}

}  // namespace

void TestSettingsText::problemLinesAreFewAndShort_data() {
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<int>("problems");       // found in all
    QTest::addColumn<int>("longest");        // characters a line may have
    QTest::addColumn<QString>("hundredth");  // the start of the last line that is kept
    // An unknown field put into every group yields one problem per group.
    const QJsonObject bad{{QStringLiteral("Bad"), 1}};
    // 400 nested groups give 400 problems. The hundredth problem belongs to level 100, and its
    // place starts with level 1, whose caption is cut to 40 characters plus an ellipsis.
    QTest::newRow("deep_chain_of_long_captions")
        << settingsDocument({groupChain(400, 10000, bad, bad)}) << 400 << 600
        << QStringLiteral(
               "integration[0] \"Ж1-xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx…\" / "
               "children[0] \"Ж2-");
    // 400 bad children under one group whose caption is a million characters long.
    QJsonArray children;
    for (int i = 0; i < 400; ++i) {
        children.append(QJsonObject{{QStringLiteral("caption"), QString::number(i)},
                                    {QStringLiteral("Bad"), 1}});
    }
    QJsonObject wide = groupChain(1, 1000000);
    wide.insert(QStringLiteral("children"), children);
    QTest::newRow("long_caption_over_bad_children")
        << settingsDocument({wide}) << 400 << 200
        << QStringLiteral(
               "integration[0] \"Ж1-xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx…\" / "
               "children[99] \"99\": unknown field \"Bad\"");
    // 250 unknown fields with names over 100000 characters each; each line may hold at most 100
    // characters.
    QJsonObject fields = settingsDocument({});
    for (int i = 0; i < 250; ++i) {
        fields.insert(QStringLiteral("extra%1").arg(i) + QString(100000, u'y'), 1);
    }
    QTest::newRow("many_long_unknown_fields")
        << fields << 250 << 100 << QStringLiteral("unknown field \"extra");
}

// However many problems a file has and however long its captions, the reading keeps the first
// hundred lines, each of a readable length (a deep place by its outer and inner levels), and
// counts the rest in one line.
void TestSettingsText::problemLinesAreFewAndShort() {
    QFETCH(QJsonObject, document);
    QFETCH(int, problems);
    QFETCH(int, longest);
    QFETCH(QString, hundredth);
    PageSet pages;
    QStringList lines;
    QVERIFY(!SettingsText::read(document, pages, lines));
    // 100 problem lines are kept, plus one line counting the rest.
    QCOMPARE(lines.size(), 101);
    // With 400 problems the last line counts 300.
    QCOMPARE(lines.last(), QStringLiteral("… и ещё %1").arg(problems - 100));
    QVERIFY2(lines[99].startsWith(hundredth), qPrintable(lines[99]));
    for (const QString &line : std::as_const(lines)) {
        // Only the first 300 characters go into the failure message.
        QVERIFY2(line.size() <= longest, qPrintable(line.left(300)));
    }
}

// A difference deep in a tree of long captions is named by the outer and inner levels of its
// path, each caption shortened.
void TestSettingsText::diffNamesADeepNodeShortly() {
    // Thirty nested groups with 1000-character captions; the second document differs only in a
    // Code field on the innermost group.
    const QJsonObject from = settingsDocument({groupChain(30, 1000)});
    const QJsonObject to =
        settingsDocument({groupChain(30, 1000, {}, {{QStringLiteral("Code"), "k"}})});
    // Each shortened caption has 40 characters before the ellipsis: "Ж1-" takes three, leaving 37
    // x, while "Ж25-" takes four, leaving 36.
    const QString x37 = QString(37, u'x');
    const QString x36 = QString(36, u'x');
    QCOMPARE(diffSettings(from, to),
             QStringList{QStringLiteral("Настройка интеграции / Ж1-%1… / Ж2-%1… / … / Ж25-%2… / "
                                        "Ж26-%2… / Ж27-%2… / Ж28-%2… / Ж29-%2… / Ж30-%2…: Code: "
                                        "было (нет), стало \"k\"")
                             .arg(x37, x36)});
}

// The scratch trial runs on SQLite only; the write into the database itself runs on both engines.
void TestSettingsText::trialFindsWhatTheTablesCannotHold_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("write");  // into the database itself, or a scratch one
    QTest::newRow("scratch") << QString::fromLatin1(TestDatabase::kSqlite) << false;
    for (const char *engine : {TestDatabase::kSqlite, TestDatabase::kPostgres}) {
        QTest::addRow("write@%s", engine) << QString::fromLatin1(engine) << true;
    }
}

// What the file holds but the tables cannot: a name the PDM database lacks, a text longer than
// its column, a node that would not come back where it was given. Neither the trial in a
// scratch database nor the import into the database itself writes anything then, and the
// data module's own reports stay as they were.
void TestSettingsText::trialFindsWhatTheTablesCannotHold() {
    QFETCH(QString, engine);
    QFETCH(bool, write);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    QString error;
    QVERIFY2(generateConfig(database.db(), kShape, &error), qPrintable(error));
    Loaded loaded(database.db(), kShape);
    const QByteArray before = SettingsText::text(loaded.document());
    const QStringList tablesBefore = dumpSettingsTables(database);
    TCommonProc &proc = loaded.session.proc;
    // With write false the import is only tried and the database must stay untouched; with write
    // true it is written into the database itself.
    const auto trialOf = [&] {
        return write ? writeImported(proc, loaded.session.pageSet)
                     : tryImport(proc, loaded.session.pageSet);
    };

    KitList &kits = loaded.session.kitList.list();
    // A class of 300 characters, more than the column's 255.
    kits.root().child(0)->data()->PackageClass = QString(300, u'Ж');
    ConfigNode *process = loaded.session.page.tree().root().child(0);
    // Moving the first child of the first node to the end gives a node that would not come back
    // where it was given.
    process->appendChild(process->takeChild(0));  // a group out of its place
    // Neither change is a name the PDM database lacks, so there are no mismatches, only problems.
    ImportTrial trial = trialOf();
    QVERIFY(!trial.written);
    QCOMPARE(trial.mismatches, QStringList());
    const QString problems = trial.problems.join(u'\n');
    // SQLite keeps the long text and the trial finds it; PostgreSQL refuses the kit list's save.
    const QString tooLong =
        engine == QLatin1String(TestDatabase::kSqlite)
            ? QStringLiteral("ORVANT_PACK.PACKAGE_CLASS: \"ЖЖЖ")
            : QStringLiteral("the page \"Комплектование\" could not be saved: ");
    // The text must start a line of the problems, either the first line or one after a line break.
    QVERIFY2(problems.contains(u'\n' + tooLong) || problems.startsWith(tooLong),
             qPrintable(problems));
    if (engine == QLatin1String(TestDatabase::kSqlite)) {
        QVERIFY2(problems.contains(QStringLiteral("(300 characters) is longer than the column "
                                                  "allows (255)")),
                 qPrintable(problems));
    }
    QVERIFY2(problems.contains(QStringLiteral("would not come back as given: ")),
             qPrintable(problems));

    // Both earlier changes are undone so that the link name is the only fault left.
    kits.root().child(0)->data()->PackageClass.clear();
    process->insertChild(0, process->takeChild(process->childCount() - 1));
    // A link name the PDM database lacks yields one mismatch, reported for the change list page.
    loaded.session.changeList.list().root().child(0)->data()->ChangingToTpLinkName =
        QStringLiteral("Нет такой связи");
    trial = trialOf();
    QVERIFY(!trial.written);
    QCOMPARE(trial.mismatches.size(), 1);
    QVERIFY2(trial.mismatches[0].startsWith(QStringLiteral("Список изменений")),
             qPrintable(trial.mismatches[0]));
    // The data module's own validation errors stay empty during the trial.
    QCOMPARE(proc.ValidationErrors, QStringList());
    // Nothing was written: the tables equal the baseline, and a fresh load exports the same text
    // as before.
    QCOMPARE(dumpSettingsTables(database), tablesBefore);
    Loaded again(database.db(), kShape);
    QCOMPARE(SettingsText::text(again.document()), before);

    // Settings that come back as given are written, and the connection goes on as before.
    loaded.session.changeList.list().root().child(0)->data()->ChangingToTpLinkName =
        again.session.changeList.list().root().child(0)->data()->ChangingToTpLinkName;
    // A class within the column's length, with the change list's link name restored from a fresh
    // load.
    kits.root().child(0)->data()->PackageClass = QStringLiteral("Другой класс");
    trial = trialOf();
    QVERIFY2(trial.problems.isEmpty() && trial.mismatches.isEmpty(),
             qPrintable((trial.problems + trial.mismatches).join(u'\n')));
    // Only the write rows put the settings into the database; the scratch trial passes without
    // writing.
    QCOMPARE(trial.written, write);
    Loaded after(database.db(), kShape);
    QCOMPARE(SettingsText::text(after.document()),
             write ? SettingsText::text(loaded.document()) : before);
    // After the trials the same session can still save on its connection.
    QVERIFY(loaded.session.save());
}

QTEST_GUILESS_MAIN(TestSettingsText)
#include "tst_settingstext.moc"
