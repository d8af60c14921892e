#include "control/connect/commonproc.h"
#include "control/connect/configlock.h"
#include "control/frame/settingspages.h"
#include "control/namemap/namemap.h"
#include "control/pages/pagelist.h"
#include "control/textform/namemapfile.h"
#include "control/textform/pendingchanges.h"
#include "control/textform/settingstext.h"
#include "platform/semicolonlist.h"
#include "schema/cappschema.h"
#include "support/appserverprocess.h"
#include "support/configgenerator.h"
#include "support/serversession.h"
#include "support/testdatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// The administrator's map of missing PDM names: suggestions, map files, and loads with a map
// against the real application server serving a PDM database before and after an upgrade that
// renamed every type and link.
class TestNameMap : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void suggestions_data();
    void suggestions();
    void readsMapFiles_data();
    void readsMapFiles();
    void mapBringsEveryRowBackAsIfWrittenWithTheNewNames_data();
    void mapBringsEveryRowBackAsIfWrittenWithTheNewNames();
    void replacementOnThePageAlreadyKeepsOneNode_data();
    void replacementOnThePageAlreadyKeepsOneNode();
    void droppedNamesGoOnlyAtSaveAll_data();
    void droppedNamesGoOnlyAtSaveAll();

private:
    AppServerProcess m_server;
};

namespace {

const ConfigShape kShape = [] {
    ConfigShape shape;
    shape.processes = 2;
    shape.mappings = 2;
    shape.linkMappings = 1;
    shape.filters = 2;
    shape.filterTypes = 2;
    shape.filterChildren = 2;
    shape.docObjects = 2;
    shape.docsPerObject = 2;
    shape.kitEntries = 2;
    shape.changeEntries = 2;
    return shape;
}();

const QString kBefore = QStringLiteral("ДО ОБНОВЛЕНИЯ");
const QString kAfter = QStringLiteral("ПОСЛЕ ОБНОВЛЕНИЯ");

// How the upgrade renamed every type and link.
QString renamed(const QString &name) {
    return name + QStringLiteral(" (нов.)");
}

// The generated PDM database with every type and link renamed.
QJsonObject upgradedDescription() {
    QJsonObject description = generatedPdmDescription(kShape, kAfter);
    for (const char *list : {"types", "links"}) {
        QJsonArray items = description.value(QLatin1String(list)).toArray();
        for (QJsonValueRef item : items) {
            QJsonObject object = item.toObject();
            for (const char *key : {"name", "inverse"}) {
                if (object.contains(QLatin1String(key))) {
                    object.insert(QLatin1String(key),
                                  renamed(object.value(QLatin1String(key)).toString()));
                }
            }
            item = object;
        }
        description.insert(QLatin1String(list), items);
    }
    return description;
}

QStringList namesOf(const QJsonObject &description, const char *list) {
    QStringList names;
    for (const QJsonValue &item : description.value(QLatin1String(list)).toArray()) {
        names.append(item.toObject().value(QStringLiteral("name")).toString());
        if (const QString inverse = item.toObject().value(QStringLiteral("inverse")).toString();
            !inverse.isEmpty()) {
            names.append(inverse);
        }
    }
    return names;
}

// Fields of the integration tree that hold no PDM type or link (key attributes, attribute
// lists, templates, CAPP classes), although the generated settings put link names in some.
bool holdsNoPdmName(const QString &key) {
    for (const char *part : {"KeyAttribute", "DefFields", "Template", "GelvorClass"}) {
        if (key.contains(QLatin1String(part))) {
            return true;
        }
    }
    return false;
}

// The settings of the text form with every PDM name of the first database written as the
// upgrade renamed it: what an administrator would have written from the start. Names stand
// alone in their fields, or as items of the semicolon lists of linked types.
QJsonValue withNewNames(const QJsonValue &value, const QSet<QString> &oldNames, bool list = false) {
    if (value.isString() && list) {
        QStringList items = SemicolonList::read(value.toString());
        bool changed = false;
        for (QString &item : items) {
            if (oldNames.contains(item)) {
                item = renamed(item);
                changed = true;
            }
        }
        return changed ? QJsonValue(SemicolonList::write(items)) : value;
    }
    if (value.isString()) {
        return oldNames.contains(value.toString()) ? QJsonValue(renamed(value.toString())) : value;
    }
    if (value.isArray()) {
        QJsonArray items;
        for (const QJsonValue &item : value.toArray()) {
            items.append(withNewNames(item, oldNames));
        }
        return items;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!holdsNoPdmName(it.key())) {
                it.value() = withNewNames(it.value(), oldNames, it.key().startsWith(u"LINKED"));
            }
        }
        return object;
    }
    return value;
}

// A session of the tests: loads must read every table, and saves take the lock first.
struct Session : ServerSession {
    using ServerSession::ServerSession;
    void load() {
        ServerSession::load();
        QVERIFY2(proc.LoadFailures.isEmpty(), qPrintable(proc.LoadFailures.join(u'\n')));
    }
    // Every missing name replaced as the upgrade renamed it.
    NameMap upgradeMap() const {
        NameMap map;
        for (const MissingName &missing : proc.MissingNames) {
            map.replacements.insert({missing.kind, missing.name}, renamed(missing.name));
        }
        return map;
    }
    // A Save-all of every page under the lock, as the window saves; a refusal is told.
    bool saveAll() {
        if (!proc.TablesLocked) {
            if (const LockDecision lock = lockDecision(proc); !lock.editable) {
                qWarning("%s", qPrintable(lock.warning));
                return false;
            }
        }
        const SettingsPages::SaveOutcome outcome = session.save();
        if (outcome.refusal) {
            qWarning("%s", qPrintable(outcome.refusal->text()));
        }
        return bool(outcome);
    }
    // What the review shows: the pending changes against the tables, renames as renames.
    QList<SettingsChange> review() {
        return pendingChanges(pageSet.loadedJson(proc, pages), pageSet.toJson(),
                              pages.forecast(proc), proc.NameReplacements.renames());
    }
    qint64 rowsLeftOut() const {
        qint64 rows = 0;
        for (const SettingsPages::PageForecast &page : pages.leftOutAtLoad()) {
            for (const SettingsPages::TableRowsDeleted &table : page.deleted) {
                rows += table.rows;
            }
        }
        return rows;
    }
};

QStringList tables(const TestDatabase &database) {
    QStringList rows;
    for (const QString &table : CappSchema::tableNames()) {
        for (const QString &row : database.dump(table)) {
            rows.append(table + u':' + row);
        }
    }
    return rows;
}

}  // namespace

void TestNameMap::initTestCase() {
    QCOMPARE(m_server.import(QJsonDocument(generatedPdmDescription(kShape, kBefore)).toJson()),
             QString());
    QCOMPARE(m_server.import(QJsonDocument(upgradedDescription()).toJson()), QString());
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

const QStringList kKnownTypes{"Деталь",
                              "Детали",
                              "Сборочная Единица",
                              "Сборочный чертёж",
                              "Техпроцесс-ДСЕ",
                              "Технологическая операция",
                              "Извещение об изменениях"};

void TestNameMap::suggestions_data() {
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("letter case") << "Сборочная единица" << QStringList{"Сборочная Единица"};
    QTest::newRow("spacing") << "Техпроцесс - ДСЕ" << QStringList{"Техпроцесс-ДСЕ"};
    QTest::newRow("ё as е") << "Сборочный чертеж" << QStringList{"Сборочный чертёж"};
    QTest::newRow("edit distance")
        << "Извещение об изменении" << QStringList{"Извещение об изменениях"};
    QTest::newRow("equal but for case before close") << "ДЕТАЛЬ" << QStringList{"Деталь", "Детали"};
    QTest::newRow("nothing close") << "Техоперация" << QStringList{};
}

void TestNameMap::suggestions() {
    QFETCH(QString, missing);
    QFETCH(QStringList, expected);
    QCOMPARE(suggestedReplacements(missing, kKnownTypes), expected);
}

void TestNameMap::readsMapFiles_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("entries");  // "kind:name=replacement", "-" for a drop
    QTest::addColumn<int>("notes");
    QTest::addColumn<int>("problems");
    QTest::newRow("text") << QByteArray("# upgrade\n\nСтарый\tНовый\r\nУшедший\tудалить\n")
                          << QStringList{"type:Старый=Новый", "type:Ушедший=-", "link:Ушедший=-"}
                          << 0 << 0;
    QTest::newRow("text names a known name")
        << QByteArray("Новый\tСтарый\n") << QStringList{} << 1 << 0;
    QTest::newRow("text line without a tab")
        << QByteArray("Старый Новый\n") << QStringList{} << 0 << 1;
    QTest::newRow("json as missing-names prints it, filled in")
        << QByteArray(R"([{"kind":"type","name":"Старый","required":true,"uses":[],
                          "replacement":"Новый"},
                         {"kind":"link","name":"Ушедший","replacement":null},
                         {"kind":"type","name":"Ушедший"}])")
        << QStringList{"type:Старый=Новый", "link:Ушедший=-"} << 0 << 0;
    QTest::newRow("json replacement the database lacks")
        << QByteArray(R"([{"kind":"type","name":"Старый","replacement":"Нет такого"}])")
        << QStringList{} << 0 << 1;
    QTest::newRow("json of another shape")
        << QByteArray(R"({"Старый":"Новый"})") << QStringList{} << 0 << 1;
    QTest::newRow("json entry of another shape")
        << QByteArray(R"([{"kind":"attribute","name":"Старый","replacement":"Новый"}])")
        << QStringList{} << 0 << 1;
}

void TestNameMap::readsMapFiles() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, entries);
    QFETCH(int, notes);
    QFETCH(int, problems);
    TCommonProc proc;
    proc.CurrentDB = kAfter;
    TOrvantElementType type;
    type.TypeName = QStringLiteral("Новый");
    proc.OrvantTypes.append(type);
    TOrvantLinkType link;
    link.Name = QStringLiteral("Новая связь");
    proc.OrvantLinks.append(link);
    for (const auto &[kind, name] :
         {std::pair{MissingName::Kind::Type, QStringLiteral("Старый")},
          std::pair{MissingName::Kind::Type, QStringLiteral("Ушедший")},
          std::pair{MissingName::Kind::Link, QStringLiteral("Ушедший")}}) {
        proc.MissingNames[{kind, name}] = MissingName{kind, name, true, {}};
    }
    const NameMapReading reading = readNameMap(file, proc);
    QStringList read;
    for (auto entry = reading.map.replacements.cbegin(); entry != reading.map.replacements.cend();
         ++entry) {
        read.append(QStringLiteral("%1:%2=%3")
                        .arg(entry.key().first == MissingName::Kind::Link ? "link" : "type",
                             entry.key().second, entry.value().value_or(QStringLiteral("-"))));
    }
    entries.sort();
    read.sort();
    QCOMPARE(read, entries);
    QCOMPARE(reading.notes.size(), notes);
    QCOMPARE(reading.problems.size(), problems);
}

// The settings written against the first database, loaded against the upgraded one: rows are
// left out; a map of every missing name brings each back, nothing is written before Save-all,
// the review tells renamed nodes as renamed, and Save-all writes every table exactly as the same
// settings written with the new names from the start.
void TestNameMap::mapBringsEveryRowBackAsIfWrittenWithTheNewNames_data() {
    TestDatabase::addEngineColumn();
}

void TestNameMap::mapBringsEveryRowBackAsIfWrittenWithTheNewNames() {
    QFETCH(QString, engine);
    TestDatabase mapped(engine);
    ORVANT_REQUIRE_DB(mapped);
    QVERIFY(generateConfig(mapped.db(), kShape));
    const QStringList storedTables = tables(mapped);

    Session upgraded(mapped.db(), m_server, kAfter);
    upgraded.load();
    QVERIFY(!upgraded.proc.MissingNames.isEmpty());
    QVERIFY(upgraded.rowsLeftOut() > 0);
    const QStringList oldTypes = namesOf(generatedPdmDescription(kShape, kBefore), "types");
    const QStringList oldLinks = namesOf(generatedPdmDescription(kShape, kBefore), "links");
    for (const MissingName &missing : std::as_const(upgraded.proc.MissingNames)) {
        QVERIFY2(
            (missing.kind == MissingName::Kind::Link ? oldLinks : oldTypes).contains(missing.name),
            qPrintable(missing.name));
    }

    upgraded.proc.NameReplacements = upgraded.upgradeMap();
    upgraded.load();
    QVERIFY2(upgraded.proc.MissingNames.isEmpty(),
             qPrintable(upgraded.proc.ValidationErrors.join(u'\n')));
    QCOMPARE(upgraded.rowsLeftOut(), 0);
    QCOMPARE(tables(mapped), storedTables);  // nothing written yet
    const QList<SettingsChange> review = upgraded.review();
    QVERIFY(!review.isEmpty());
    for (const SettingsChange &change : review) {  // renamed, never removed and added again
        QVERIFY2(change.kind == SettingsChange::Kind::FieldChanged,
                 qPrintable(changeLines({change}).join(u'\n')));
        QCOMPARE(change.after,
                 u'"' + renamed(change.before.mid(1, change.before.size() - 2)) + u'"');
    }
    QVERIFY(upgraded.saveAll());

    // The same settings with the new names from the start, written by a Save-all.
    TestDatabase fresh(engine);
    ORVANT_REQUIRE_DB(fresh);
    QVERIFY(generateConfig(fresh.db(), kShape));
    Session original(fresh.db(), m_server, kBefore);
    original.load();
    QVERIFY(original.proc.MissingNames.isEmpty());
    QSet<QString> oldNames(oldTypes.begin(), oldTypes.end());
    oldNames.unite(QSet<QString>(oldLinks.begin(), oldLinks.end()));
    const QJsonObject document =
        withNewNames(SettingsText::document(original.pageSet, kAfter), oldNames).toObject();
    QStringList problems;
    QVERIFY2(SettingsText::read(document, original.pageSet, problems),
             qPrintable(problems.join(u'\n')));
    QVERIFY(original.saveAll());

    QCOMPARE(tables(mapped), tables(fresh));
}

// A replacement whose node the page holds already, on the pages that keep one node a name: the
// replaced node goes into it, the report and the review say so, and Save-all writes one.
void TestNameMap::replacementOnThePageAlreadyKeepsOneNode_data() {
    TestDatabase::addEngineColumn();
}

void TestNameMap::replacementOnThePageAlreadyKeepsOneNode() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    QVERIFY(generateConfig(database.db(), kShape));
    Session upgraded(database.db(), m_server, kAfter);
    upgraded.load();
    NameMap map = upgraded.upgradeMap();
    // Both kit entries, both filter parent types and both documents of a rule become one.
    for (const char *pairs : {"Комплектуемый 0002|Комплектуемый 0001",
                              "Тип фильтра 2|Тип фильтра 1", "Документ 2|Документ 1"}) {
        const QStringList pair = QString::fromUtf8(pairs).split(u'|');
        map.replacements.insert({MissingName::Kind::Type, pair[0]}, renamed(pair[1]));
    }
    upgraded.proc.NameReplacements = map;
    upgraded.load();
    const QJsonObject settings = upgraded.pageSet.toJson();
    QCOMPARE(settings.value(QStringLiteral("kitList")).toArray().size(), 1);
    for (const QJsonValue &filter : settings.value(QStringLiteral("filters")).toArray()) {
        QCOMPARE(filter.toObject().value(QStringLiteral("children")).toArray().size(), 1);
    }
    for (const QJsonValue &object : settings.value(QStringLiteral("docCopy")).toArray()) {
        QCOMPARE(object.toObject().value(QStringLiteral("children")).toArray().size(), 1);
    }
    const QString merged = upgraded.proc.ValidationErrors.join(u'\n');
    QVERIFY2(merged.contains(QStringLiteral("\"Комплектуемый 0002\" сопоставлен типу")),
             qPrintable(merged));
    QVERIFY2(merged.contains(QStringLiteral("\"Тип фильтра 2\" сопоставлен типу")),
             qPrintable(merged));
    QVERIFY2(merged.contains(QStringLiteral("\"Документ 2\" сопоставлен типу")),
             qPrintable(merged));
    const QStringList review = readableChangeLines(upgraded.review());
    QVERIFY2(review.join(u'\n').contains(QStringLiteral("строки объединены")),
             qPrintable(review.join(u'\n')));

    QVERIFY(upgraded.saveAll());
    QCOMPARE(database.dump(QStringLiteral("ORVANT_PACK")).size(), 1);
    Session reloaded(database.db(), m_server, kAfter);
    reloaded.load();
    QVERIFY(reloaded.proc.MissingNames.isEmpty());
    QCOMPARE(reloaded.pageSet.toJson(), settings);
}

// A name the map drops takes the rows that need it off the pages, but out of the tables only at
// Save-all; the review names them.
void TestNameMap::droppedNamesGoOnlyAtSaveAll_data() {
    TestDatabase::addEngineColumn();
}

void TestNameMap::droppedNamesGoOnlyAtSaveAll() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    QVERIFY(generateConfig(database.db(), kShape));
    Session upgraded(database.db(), m_server, kAfter);
    upgraded.load();
    NameMap map = upgraded.upgradeMap();
    map.replacements.insert({MissingName::Kind::Type, QStringLiteral("Комплектуемый 0001")},
                            std::nullopt);
    upgraded.proc.NameReplacements = map;
    upgraded.load();
    QCOMPARE(upgraded.pageSet.toJson().value(QStringLiteral("kitList")).toArray().size(), 1);
    QCOMPARE(database.dump(QStringLiteral("ORVANT_PACK")).size(), 2);
    const QStringList review = readableChangeLines(upgraded.review());
    const QString text = review.join(u'\n');
    QVERIFY2(text.contains(QStringLiteral("Комплектуемый 0001")) &&
                 text.contains(QStringLiteral("удалён по сопоставлению имён")),
             qPrintable(text));

    QVERIFY(upgraded.saveAll());
    QCOMPARE(database.dump(QStringLiteral("ORVANT_PACK")).size(), 1);
    QVERIFY(!database.dump(QStringLiteral("ORVANT_PACK"))
                 .join(u'\n')
                 .contains(QStringLiteral("Комплектуемый 0001")));
}

QTEST_GUILESS_MAIN(TestNameMap)
#include "tst_namemap.moc"
