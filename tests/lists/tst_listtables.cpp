#include "control/connect/commonproc.h"
#include "control/frame/attributestore.h"
#include "control/frame/pagesettings.h"
#include "control/lists/changelist.h"
#include "control/lists/kitlist.h"
#include "control/lists/listsettings.h"
#include "reliability/configsession.h"
#include "schema/attributeowners.h"
#include "support/outcomes.h"
#include "support/scriptedscope.h"
#include "support/testdatabase.h"

#include <QTest>

// The kit and change lists read from and written to their tables on both engines, and the
// three writers of ORVANTA3 side by side.
class TestListTables : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void ownersSplitTheSharedTable_data() { TestDatabase::addEngineColumn(); }
    void ownersSplitTheSharedTable();
    void loadSortsAndSaveRenumbers_data() { TestDatabase::addEngineColumn(); }
    void loadSortsAndSaveRenumbers();
    void unknownNamesAreLeftOut_data() { TestDatabase::addEngineColumn(); }
    void unknownNamesAreLeftOut();
    void unreadableTables_data();
    void unreadableTables();
    void failedInsertIsReported_data() { TestDatabase::addEngineColumn(); }
    void failedInsertIsReported();
    void saveAllOutcomes_data();
    void saveAllOutcomes();

private:
    std::unique_ptr<ScriptedScope> m_script;
};

namespace {

struct Fixture {
    explicit Fixture(const QSqlDatabase &db) {
        proc.DBConnection = std::make_unique<TADOExistConnection>(db);
        proc.CurrentDB = QStringLiteral("ТЕСТ");
        for (const char *name : {"Деталь", "Сборка", "Изменение", "Извещение"}) {
            TOrvantElementType type;
            type.TypeName = QString::fromUtf8(name);
            proc.OrvantTypes.append(type);
        }
        TOrvantLinkType link;
        link.Name = QStringLiteral("Изменение - ТП");
        proc.OrvantLinks.append(link);
    }
    TCommonProc proc;
};

// ORVANTA3 as "ID|FID|ATTR_NAME|ATTR_FIELD", sorted by ID.
QStringList a3Rows(const TestDatabase &database) {
    QStringList rows;
    auto query = SqlDatabase::select(
        database.db(), QStringLiteral("select ID, FID, ATTR_NAME, ATTR_FIELD from ORVANTA3 "
                                      "order by ID"));
    while (query && query->next()) {
        QStringList cells;
        for (int c = 0; c < 4; ++c) {
            cells.append(query->isNull(c) ? QStringLiteral("NULL") : query->value(c).toString());
        }
        rows.append(cells.join(u'|'));
    }
    return rows;
}

}  // namespace

void TestListTables::init() {
    m_script = std::make_unique<ScriptedScope>();
}

void TestListTables::cleanup() {
    finishScript(m_script);
}

// Each writer deletes exactly the rows its own owner keys name, letter case counting, the same
// on both engines; every other row stays, number and all.
void TestListTables::ownersSplitTheSharedTable() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    const QVariantList owners = {QVariant(),
                                 QStringLiteral(""),
                                 QStringLiteral("1"),
                                 QStringLiteral("1a2"),
                                 QStringLiteral("1a4"),
                                 QStringLiteral("1pack"),
                                 QStringLiteral("1PACK"),
                                 QStringLiteral("pack"),
                                 QStringLiteral("1chg"),
                                 QStringLiteral("1packchg")};
    const auto owned = [&](const QString &condition) {
        QStringList keys;
        auto rows =
            SqlDatabase::select(database.db(), QStringLiteral("select FID from ORVANTA3 where ") +
                                                   condition + QStringLiteral(" order by ID"));
        while (rows && rows->next()) {
            keys.append(rows->isNull(0) ? QStringLiteral("NULL") : rows->value(0).toString());
        }
        return keys;
    };
    for (qsizetype i = 0; i < owners.size(); ++i) {
        ORVANT_EXEC(database.db(), QStringLiteral("insert into ORVANTA3 values (?, ?, ?, ?)"),
                    qint32(i + 1), owners[i], QStringLiteral("Атрибут"), QStringLiteral("ПОЛЕ"));
    }
    QCOMPARE(owned(AttributeOwners::integrationRows()),
             (QStringList{"NULL", "", "1", "1a2", "1a4", "1PACK"}));
    QCOMPARE(owned(AttributeOwners::kitRows()), (QStringList{"1pack", "pack"}));
    QCOMPARE(owned(AttributeOwners::changeListRows()), (QStringList{"1chg", "1packchg"}));
    // A kit save takes its own rows away and writes its entry's after the integration tree's
    // rows; the change list's rows, whose numbers it did not need, keep theirs.
    Fixture fixture(database.db());
    KitList list;
    addTypeEntries(list, {QStringLiteral("Деталь")}, [](const QString &) {
        return TComplectNodeData{QStringLiteral("Комплект"), {QStringLiteral("%TYPE%=Тип")}};
    });
    SaveRun run;
    QVERIFY(presented(SaveComplectObjectsList(fixture.proc, list, run)));
    QCOMPARE(
        a3Rows(database),
        (QStringList{"1|NULL|Атрибут|ПОЛЕ", "2||Атрибут|ПОЛЕ", "3|1|Атрибут|ПОЛЕ",
                     "4|1a2|Атрибут|ПОЛЕ", "5|1a4|Атрибут|ПОЛЕ", "7|1PACK|Атрибут|ПОЛЕ",
                     "8|1pack|%TYPE%|Тип", "9|1chg|Атрибут|ПОЛЕ", "10|1packchg|Атрибут|ПОЛЕ"}));
    QCOMPARE(run.NextA3Id, 9);
}

// Entries come sorted by type whatever the stored order; a save numbers them 1..N in that
// order, their mappings under the new numbers, numbered on after the integration tree's rows.
void TestListTables::loadSortsAndSaveRenumbers() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    const QStringList statements = {
        "insert into ORVANTA3 values (1, '1', 'Масса', 'MASSA')",
        "insert into ORVANTA3 values (2, '1a2', 'Код', 'KOD')",
        "insert into ORVANT_PACK values (7, 'Сборка', 'Комплект')",
        "insert into ORVANT_PACK values (3, 'Деталь', '')",
        "insert into ORVANTA3 values (40, '7pack', '%PRODUCT%', 'Обозначение')",
        "insert into ORVANTA3 values (41, '7pack', 'Масса', '')",
        "insert into ORVANTA3 values (42, '3pack', '%TYPE%', 'Тип')",
        "insert into ORVANT_CHANGINGS (ID, CHANGING_TYPENAME, CHANGING2TP_LINKNAME) values "
        "(5, 'Извещение', 'Изменение - ТП')",
        "insert into ORVANT_CHANGINGS values (2, 'Изменение', 'Извещение', 'Класс', "
        "'Изменение - ТП', 'Связь', 'Место', 'Файл')",
        "insert into ORVANTA3 values (50, '2chg', '%PRODUCT%', 'Номер')",
    };
    for (const QString &statement : statements) {
        ORVANT_EXEC(database.db(), statement);
    }
    Fixture fixture(database.db());
    KitListSettings kits;
    ChangeListSettings changes;
    kits.load(fixture.proc);
    changes.load(fixture.proc);
    QCOMPARE(fixture.proc.LoadFailures, QStringList());
    QCOMPARE(fixture.proc.ValidationErrors, QStringList());
    QCOMPARE(QJsonDocument(kits.toJson().toArray()).toJson(QJsonDocument::Compact),
             QByteArray(R"([{"attributes":["%TYPE%=Тип"],"packageClass":"","type":"Деталь"},)"
                        R"({"attributes":["%PRODUCT%=Обозначение","Масса="],)"
                        R"("packageClass":"Комплект","type":"Сборка"}])"));
    QCOMPARE(changes.list().root().child(0)->caption(), QStringLiteral("Извещение"));
    QCOMPARE(changes.list().root().child(1)->data()->FileStorageAttrName, QStringLiteral("Файл"));

    SaveRun run;
    run.NextA3Id = 3;  // as the integration save leaves it
    QVERIFY(kits.save(fixture.proc, run));
    QVERIFY(changes.save(fixture.proc, run));
    QCOMPARE(a3Rows(database), (QStringList{"1|1|Масса|MASSA", "2|1a2|Код|KOD",
                                            "3|1pack|%TYPE%|Тип", "4|2pack|%PRODUCT%|Обозначение",
                                            "5|2pack|Масса|", "6|2chg|%PRODUCT%|Номер"}));
    QCOMPARE(database.dump(QStringLiteral("ORVANT_PACK")),
             (QStringList{"1|Деталь|", "2|Сборка|Комплект"}));
    QCOMPARE(database.dump(QStringLiteral("ORVANT_CHANGINGS")),
             (QStringList{"1|Извещение|||Изменение - ТП|||",
                          "2|Изменение|Извещение|Класс|Изменение - ТП|Связь|Место|Файл"}));
}

// A type (or, in the change list, a link to the process plan) the PDM database does not know
// leaves its entry out with a report line; an empty type passes.
void TestListTables::unknownNamesAreLeftOut() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    for (const char *statement :
         {"insert into ORVANT_PACK values (1, 'Нет такого', '')",
          "insert into ORVANT_PACK values (2, '', '')",
          "insert into ORVANT_CHANGINGS (ID, CHANGING_TYPENAME, CHANGING2TP_LINKNAME) values "
          "(1, 'Изменение', 'Нет связи')",
          "insert into ORVANT_CHANGINGS (ID, CHANGING_TYPENAME, CHANGING2TP_LINKNAME) values "
          "(2, 'Изменение', 'Изменение - ТП')"}) {
        ORVANT_EXEC(database.db(), QString::fromUtf8(statement));
    }
    Fixture fixture(database.db());
    KitList kits;
    ChangeList changes;
    QVERIFY(presented(LoadAndBuildComplectObjectsList(fixture.proc, kits)));
    QVERIFY(presented(LoadAndBuildChangingsList(fixture.proc, changes)));
    QCOMPARE(kits.root().childCount(), 1);
    QCOMPARE(kits.root().child(0)->caption(), QString());
    QCOMPARE(changes.root().childCount(), 1);
    QCOMPARE(fixture.proc.ValidationErrors.size(), 2);
    QVERIFY(fixture.proc.ValidationErrors[0].startsWith(QStringLiteral("Список комплектования")));
    QVERIFY(fixture.proc.ValidationErrors[0].contains(QStringLiteral("Нет такого")));
    QVERIFY(fixture.proc.ValidationErrors[1].startsWith(QStringLiteral("Список изменений")));
    QVERIFY(fixture.proc.ValidationErrors[1].contains(QStringLiteral("Нет связи")));
}

void TestListTables::unreadableTables_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("message");  // the box; none when only the mappings are lost
    for (const char *engine : {TestDatabase::kSqlite, TestDatabase::kPostgres}) {
        QTest::addRow("kits@%s", engine) << QString::fromLatin1(engine) << "ORVANT_PACK"
                                         << "Ошибка получения настроек по работе с "
                                            "комплектованием (#LABCOL).";
        QTest::addRow("changes@%s", engine)
            << QString::fromLatin1(engine) << "ORVANT_CHANGINGS"
            << "Ошибка получения настроек по работе с изменениями (#LABCL).";
        QTest::addRow("mappings@%s", engine) << QString::fromLatin1(engine) << "ORVANTA3"
                                             << "";
    }
}

// A table that cannot be read is told and recorded, so that the control stays read-only rather
// than saving away what it did not read.
void TestListTables::unreadableTables() {
    QFETCH(QString, engine);
    QFETCH(QString, table);
    QFETCH(QString, message);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    ORVANT_EXEC(database.db(), QStringLiteral("drop table ") + table);
    Fixture fixture(database.db());
    KitList kits;
    ChangeList changes;
    if (!message.isEmpty()) {
        m_script->service.answer(MessageButton::Ok);
    }
    const bool kitsRead = presented(LoadAndBuildComplectObjectsList(fixture.proc, kits));
    const bool changesRead = presented(LoadAndBuildChangingsList(fixture.proc, changes));
    // Lost mappings are recorded as a failure below, with nothing to tell at once.
    QCOMPARE(kitsRead, table != u"ORVANT_PACK");
    QCOMPARE(changesRead, table != u"ORVANT_CHANGINGS");
    QCOMPARE(m_script->service.messages().value(0).text, message);
    QVERIFY(!fixture.proc.LoadFailures.isEmpty());
    for (const QString &failure : std::as_const(fixture.proc.LoadFailures)) {
        QVERIFY2(failure.startsWith(table + QStringLiteral(": ")), qPrintable(failure));
    }
}

// An insert the database refuses rolls the list's save back with the database's text in a box;
// the table and the mappings keep what they held.
void TestListTables::failedInsertIsReported() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    ORVANT_EXEC(database.db(), QStringLiteral("insert into ORVANT_PACK values (1, 'Деталь', '')"));
    ORVANT_EXEC(database.db(),
                QStringLiteral("insert into ORVANTA3 values (1, '1pack', 'Масса', 'M')"));
    const QStringList before = a3Rows(database);
    Fixture fixture(database.db());
    KitList list;
    QVERIFY(presented(LoadAndBuildComplectObjectsList(fixture.proc, list)));
    list.root().child(0)->data()->Attributes.append(QStringLiteral("Код=KOD"));
    TADOExistConnection::setStatementHook([](int, const QString &sql) -> std::optional<QString> {
        if (sql.startsWith(QStringLiteral("insert into ORVANTA3"))) {
            return QStringLiteral("отказ базы данных");
        }
        return std::nullopt;
    });
    m_script->service.answer(MessageButton::Ok);
    SaveRun run;
    const bool saved = presented(SaveComplectObjectsList(fixture.proc, list, run));
    TADOExistConnection::setStatementHook({});
    QVERIFY(!saved);
    QVERIFY(
        m_script->service.messages().value(0).text.contains(QStringLiteral("отказ базы данных")));
    QCOMPARE(run.NextA3Id, 1);
    QCOMPARE(a3Rows(database), before);
    QCOMPARE(database.dump(QStringLiteral("ORVANT_PACK")), QStringList{"1|Деталь|"});
}

namespace {

// How one of the three writers of ORVANTA3 ends in a Save-all.
enum class WriterOutcome { Saved, Empty, Failing };

const char *outcomeName(WriterOutcome outcome) {
    return outcome == WriterOutcome::Saved   ? "saved"
           : outcome == WriterOutcome::Empty ? "empty"
                                             : "failing";
}

// The page of each writer, its first insert (failing there fails the page) and its way to be
// emptied.
struct WriterPage {
    SettingsPages::Slot slot;
    const char *insert;
};
constexpr WriterPage kWriters[] = {
    {PageSlots::Integration, "insert into ORVANTA1 "},
    {PageSlots::Kit, "insert into ORVANT_PACK"},
    {PageSlots::Changes, "insert into ORVANT_CHANGINGS"},
};

const ConfigShape kShape{2, 1, 2, 0, 1, 1, 1, 1, 1, 1, 3, 3, 2};

}  // namespace

void TestListTables::saveAllOutcomes_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QList<int>>("outcomes");  // of the integration tree, kit and change lists
    const WriterOutcome all[] = {WriterOutcome::Saved, WriterOutcome::Empty,
                                 WriterOutcome::Failing};
    for (const char *engine : {TestDatabase::kSqlite, TestDatabase::kPostgres}) {
        for (const WriterOutcome integration : all) {
            for (const WriterOutcome kit : all) {
                for (const WriterOutcome change : all) {
                    QTest::addRow("%s_%s_%s@%s", outcomeName(integration), outcomeName(kit),
                                  outcomeName(change), engine)
                        << QString::fromLatin1(engine)
                        << QList<int>{int(integration), int(kit), int(change)};
                }
            }
        }
    }
}

// After a first Save-all, the settings change so that every writer needs other numbers (the
// integration tree has more mappings, so its rows take the old numbers of the lists'), then a
// Save-all runs in which each writer saves, has nothing to save or fails. Whatever the outcome:
// no number is used twice, no owner has a name twice, every page holds either what it held or
// what it saved, with its mappings under its entries' new numbers. When all three save, the
// numbers run 1..N over the integration tree's rows, then the kit list's, then the change
// list's.
void TestListTables::saveAllOutcomes() {
    QFETCH(QString, engine);
    QFETCH(QList<int>, outcomes);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    QString error;
    QVERIFY2(generateConfig(database.db(), kShape, &error), qPrintable(error));
    {
        GeneratedSession first(database.db(), kShape);
        first.load();
        QVERIFY(first.save([] {}));
    }
    GeneratedSession session(database.db(), kShape);
    session.load();
    QList<QJsonValue> before;
    for (const WriterPage &writer : kWriters) {
        before.append(session.pageSet.settings(writer.slot)->toJson());
    }
    for (ConfigNode *process : session.page.tree().root().children()) {
        for (int i = 0; i < 4; ++i) {
            process->data()->ObjectAttributes.append(QStringLiteral("Новый %1=ПОЛЕ").arg(i));
        }
    }
    session.kitList.list().root().child(0)->data()->Attributes.append(QStringLiteral("%TYPE%=Тип"));
    session.changeList.list().root().child(2)->data()->Attributes.append(QStringLiteral("Номер=N"));

    QStringList failing;
    int boxes = 0;
    for (int w = 0; w < 3; ++w) {
        const WriterOutcome outcome = WriterOutcome(outcomes[w]);
        PageSettings *settings = session.pageSet.settings(kWriters[w].slot);
        if (outcome == WriterOutcome::Empty) {
            settings->release();
        } else if (outcome == WriterOutcome::Failing) {
            failing.append(QLatin1String(kWriters[w].insert));
        }
        boxes += outcome == WriterOutcome::Saved ? 0 : 1;
    }
    QList<QJsonValue> edited;
    for (const WriterPage &writer : kWriters) {
        edited.append(session.pageSet.settings(writer.slot)->toJson());
    }
    for (int i = 0; i < boxes; ++i) {
        m_script->service.answer(MessageButton::Ok);
    }
    TADOExistConnection::setStatementHook([&](int, const QString &sql) -> std::optional<QString> {
        for (const QString &insert : std::as_const(failing)) {
            if (sql.startsWith(insert)) {
                return QStringLiteral("отказ базы данных");
            }
        }
        return std::nullopt;
    });
    const bool saved = bool(session.save([] {}));
    TADOExistConnection::setStatementHook({});
    QCOMPARE(saved, boxes == 0);

    auto repeated = SqlDatabase::select(
        database.db(), QStringLiteral("select ID from ORVANTA3 group by ID having count(*) > 1"));
    QVERIFY(repeated && !repeated->next());
    auto twice = SqlDatabase::select(database.db(),
                                     QStringLiteral("select FID, ATTR_NAME from ORVANTA3 group "
                                                    "by FID, ATTR_NAME having count(*) > 1"));
    QVERIFY(twice && !twice->next());
    GeneratedSession reloaded(database.db(), kShape);
    reloaded.load();
    for (int w = 0; w < 3; ++w) {
        const QJsonValue expected =
            WriterOutcome(outcomes[w]) == WriterOutcome::Saved ? edited[w] : before[w];
        QVERIFY2(reloaded.pageSet.settings(kWriters[w].slot)->toJson() == expected,
                 kWriters[w].insert);
    }
    if (boxes == 0) {
        // The numbers in writer order, without gaps.
        QStringList owners;
        const QStringList rows = a3Rows(database);
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].section(u'|', 0, 0), QString::number(i + 1));
            const QString key = rows[i].section(u'|', 1, 1);
            owners.append(key.endsWith(QLatin1String("pack"))  ? QStringLiteral("kit")
                          : key.endsWith(QLatin1String("chg")) ? QStringLiteral("change")
                                                               : QStringLiteral("integration"));
        }
        owners.removeDuplicates();
        QCOMPARE(owners, (QStringList{"integration", "kit", "change"}));
    }
}

QTEST_GUILESS_MAIN(TestListTables)
#include "tst_listtables.moc"
