/*
 * Tests the control's host context against the host's own reference system and CAPP model
 * component, each installed per test. ReferenceScope serves reference data from baseData or a test
 * row, optionally with a database connection, and ModelScope registers a model component that
 * reads a file in a temporary directory. The tests cover logon data with stored SQL credentials,
 * CodeToString's three-digit decoding, group lists, and borrowing the server connection. They also
 * check that LoadGelvorClassesAndFilters fills proc's classes, filters and attribute names, and
 * that on failure it empties them and reports one diagnostic.
 */
#include "control/connect/cappmodel.h"
#include "control/connect/classmodel.h"
#include "control/connect/commonproc.h"
#include "control/connect/hostcontext.h"
#include "control/connect/referencesystem.h"
#include "host/cappmodelfile.h"
#include "host/hostreferencesystem.h"
#include "host/sqlcredentialcode.h"
#include "platform/comclassregistry.h"
#include "support/fakehostapplication.h"
#include "support/referencescope.h"
#include "support/testdatabase.h"

#include <QTemporaryDir>
#include <QTest>

// The control's view of its host: logon data, groups and the borrowed connection from the
// host's reference system, and the CAPP class model from the host's model component. The
// host's own objects answer, over reference data and model files written by each test.
class TestHostContext : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void logonData_data();
    void logonData();
    void logonDataWithoutReferenceSystem();
    void codeToString_data();
    void codeToString();
    void groupLists_data();
    void groupLists();
    void serverConnection_data() { TestDatabase::addEngineColumn(); }
    void serverConnection();
    void serverConnectionAbsent();
    void modelLoads();
    void classAttributesByExactName_data();
    void classAttributesByExactName();
    void modelFailureGivesOneDiagnostic_data();
    void modelFailureGivesOneDiagnostic();
    void modelWithoutFilterVector();
};

namespace {

const QString kAdmin = QStringLiteral("Администратор");

// Group 9 is a service group (third field true). User 10 is the administrator in group 1; user 20
// belongs to service group 9 and has no user info. The USER.LIST catalogue holds the SQL login and
// password for each user key.
ReferenceData baseData() {
    ReferenceData data;
    data.groups = {{QStringLiteral("1"), QStringLiteral("Администраторы"), false},
                   {QStringLiteral("2"), QStringLiteral("Технологи"), false},
                   {QStringLiteral("9"), QStringLiteral("Служебная"), true}};
    data.users = {{QStringLiteral("10"),
                   kAdmin,
                   QStringLiteral("САПР ТП"),
                   QStringLiteral("1"),
                   QStringLiteral("S-1-22-1-1000"),
                   {},
                   true},
                  {QStringLiteral("20"),
                   QStringLiteral("Робот"),
                   QString(),
                   QStringLiteral("9"),
                   QStringLiteral("S-1-22-1-1001"),
                   {},
                   false}};
    // Builds a catalogue record keyed by user key, with the LOGINSQL and PASSWORDSQL fields.
    const auto record = [](const char *key, const QString &login, const QString &password) {
        return CatalogueRecord{
            QLatin1String(key),
            {{QStringLiteral("LOGINSQL"), login}, {QStringLiteral("PASSWORDSQL"), password}}};
    };
    data.catalogues.insert(QStringLiteral("USER.LIST"),
                           {record("10", SqlCredentialCode::storedText(QStringLiteral("admin")),
                                   SqlCredentialCode::storedText(QStringLiteral("пароль 1"))),
                            record("20", SqlCredentialCode::toDigitCode(QStringLiteral("zz")),
                                   SqlCredentialCode::storedText(QStringLiteral("r")))});
    // User 10 is logged on by default; logonData overrides this per row.
    data.loggedOnUser = QStringLiteral("10");
    return data;
}

// "Операция" appears twice, the second time with an attribute whose second text is empty, and
// "номер" differs from "Номер" only in case. Both cases exercise the distinct attribute names. The
// filter "Пустой" has no items.
CappModelFile sampleModel() {
    CappModelFile model;
    model.classes = {
        {QStringLiteral("Операция"),
         {{QStringLiteral("Номер"), QStringLiteral("NOP")},
          {QStringLiteral("Наименование"), QStringLiteral("NAIM")}}},
        {QStringLiteral("Переход"),
         {{QStringLiteral("номер"), QStringLiteral("NPER")},
          {QStringLiteral("Инструмент"), QStringLiteral("INSTR")}}},
        {QStringLiteral("Операция"), {{QStringLiteral("Другой"), QString()}}},
    };
    model.filters = {
        {QStringLiteral("Технология"), {QStringLiteral("Операция"), QStringLiteral("Переход")}},
        {QStringLiteral("Пустой"), {}}};
    return model;
}

// The host's model component reading model files of a temporary data directory.
struct ModelScope {
    ModelScope()
        : registration(CappModelIds::classId(),
                       [path = dir.path()] { return createCappModel(path); }) {}
    QString file() const { return dir.filePath(QLatin1String(CappModelFile::kFileName)); }
    QTemporaryDir dir;
    ClassRegistration registration;
};

}  // namespace

void TestHostContext::logonData_data() {
    QTest::addColumn<QString>("loggedOn");
    QTest::addColumn<bool>("dropCatalogue");
    // Order: GroupFlag, UserKey, UserName, GroupKey, GroupName, SqlLogin, SqlPassword, UserInfo,
    // WindowsUserSid.
    QTest::addColumn<QStringList>("expected");  // fields in TLogonData order, flag as 0/1
    const QString sid = QStringLiteral("S-1-22-1-1000");
    // GroupFlag is 0 because group 1 is not a service group.
    QTest::newRow("administrator")
        << QStringLiteral("10") << false
        << QStringList{"0",     "10",       kAdmin,    "1", "Администраторы",
                       "admin", "пароль 1", "САПР ТП", sid};
    // With nobody logged on, every field is empty, including the stale UserName set by the test.
    QTest::newRow("nobody_logged_on")
        << QString() << false << QStringList{"0", "", "", "", "", "", "", "", ""};
    // The stored login is the digit code of no coded text: reading stops there, silently.
    QTest::newRow("service_group_undecodable_login")
        << QStringLiteral("20") << false
        << QStringList{"1", "20", "Робот", "9", "Служебная", "", "", "", "S-1-22-1-1001"};
    // Without a catalogue the SQL login and password are empty, while user and group fields still
    // fill.
    QTest::newRow("no_catalogue_record")
        << QStringLiteral("10") << true
        << QStringList{"0", "10", kAdmin, "1", "Администраторы", "", "", "САПР ТП", sid};
}

void TestHostContext::logonData() {
    QFETCH(QString, loggedOn);
    QFETCH(bool, dropCatalogue);
    QFETCH(QStringList, expected);
    ReferenceData data = baseData();
    data.loggedOnUser = loggedOn;
    if (dropCatalogue) {
        data.catalogues.clear();
    }
    const ReferenceScope scope(data);
    TLogonData logon;
    // A stale value shows that GetLogonData overwrites the field rather than keeping it.
    logon.UserName = QStringLiteral("stale");
    GetLogonData(logon);
    const QStringList actual{logon.GroupFlag ? "1" : "0",
                             logon.UserKey,
                             logon.UserName,
                             logon.GroupKey,
                             logon.GroupName,
                             logon.SqlLogin,
                             logon.SqlPassword,
                             logon.UserInfo,
                             logon.WindowsUserSid};
    QCOMPARE(actual, expected);
}

// With no ReferenceScope there is no reference system, and both calls clear their output.
void TestHostContext::logonDataWithoutReferenceSystem() {
    TLogonData logon;
    logon.UserName = QStringLiteral("stale");
    GetLogonData(logon);
    QVERIFY(logon.UserName.isEmpty());
    QVERIFY(!logon.GroupFlag);
    QString groups = QStringLiteral("stale");
    GetUserGroupList(groups);
    QVERIFY(groups.isEmpty());
}

// The text is read in groups of three digits, each a character code: "065066" gives "065" and
// "066", that is "AB". A short last group is read too ("06565" gives "065", "65"). A group with a
// non-digit, such as "x66", "+65" or "-66", is skipped, and so are codes with no character, 999
// and 000. The letters come from the code page.
void TestHostContext::codeToString_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two_codes") << QStringLiteral("065066") << QStringLiteral("AB");
    QTest::newRow("group_not_a_number_skipped") << QStringLiteral("065x66") << QStringLiteral("A");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("short_last_group_read_too") << QStringLiteral("06565") << QStringLiteral("AA");
    QTest::newRow("code_page_letters") << QStringLiteral("192193") << QStringLiteral("АБ");
    QTest::newRow("no_character_code_skipped")
        << QStringLiteral("999000066") << QStringLiteral("B");
    QTest::newRow("signs_are_no_digits") << QStringLiteral("+65-66066") << QStringLiteral("B");
}

void TestHostContext::codeToString() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(CodeToString(text), expected);
}

// LoadGroups appends "key=name" lines; GetUserGroupList replaces its argument with the names,
// quoted and joined by ';'. Service groups are left out of both. A repeated key repeats the first
// name in the list, and a quote inside a name is doubled.
void TestHostContext::groupLists_data() {
    QTest::addColumn<QList<ReferenceGroup>>("groups");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("list");
    const auto g = [](const char *key, const char *name, bool service = false) {
        return ReferenceGroup{QString::fromUtf8(key), QString::fromUtf8(name), service};
    };
    QTest::newRow("two_groups") << QList<ReferenceGroup>{g("1", "Администраторы"),
                                                         g("2", "Технологи")}
                                << QStringList{"1=Администраторы", "2=Технологи"}
                                << QStringLiteral("\"Администраторы\";\"Технологи\"");
    QTest::newRow("service_group_left_out")
        << QList<ReferenceGroup>{g("1", "Администраторы"), g("9", "Служебная", true)}
        << QStringList{"1=Администраторы"} << QStringLiteral("\"Администраторы\"");
    QTest::newRow("same_key_repeats_first_name")
        << QList<ReferenceGroup>{g("1", "Администраторы"), g("1", "Технологи")}
        << QStringList{"1=Администраторы", "1=Технологи"}
        << QStringLiteral("\"Администраторы\";\"Администраторы\"");
    QTest::newRow("quote_in_name_doubled")
        << QList<ReferenceGroup>{g("1", "Цех \"12\"")} << QStringList{"1=Цех \"12\""}
        << QStringLiteral("\"Цех \"\"12\"\"\"");
    QTest::newRow("no_groups") << QList<ReferenceGroup>{} << QStringList{} << QString();
}

void TestHostContext::groupLists() {
    QFETCH(QList<ReferenceGroup>, groups);
    QFETCH(QStringList, lines);
    QFETCH(QString, list);
    ReferenceData data;
    data.groups = groups;
    const ReferenceScope scope(data);
    // "kept" shows that LoadGroups appends to the list instead of replacing it.
    QStringList loaded{QStringLiteral("kept")};
    LoadGroups(loaded);
    QCOMPARE(loaded, QStringList{QStringLiteral("kept")} + lines);
    QString userGroups = QStringLiteral("stale");
    GetUserGroupList(userGroups);
    QCOMPARE(userGroups, list);
}

void TestHostContext::serverConnection() {
    QFETCH(QString, engine);
    TestDatabase database(engine);
    ORVANT_REQUIRE_DB(database);
    // The reference scope is given the test database, which the host then lends out.
    const ReferenceScope scope(baseData(), database.db());
    const QSqlDatabase borrowed = GetServerConnection();
    // The connection lent out is the test's own, matched by connection name.
    QCOMPARE(borrowed.connectionName(), database.db().connectionName());
    QVERIFY(borrowed.isOpen());
}

// An invalid connection comes back both without a reference system and with one that has no
// database.
void TestHostContext::serverConnectionAbsent() {
    QVERIFY(!GetServerConnection().isValid());  // no reference system at all
    const ReferenceScope scope(baseData());     // a host without a database
    QVERIFY(!GetServerConnection().isValid());
}

void TestHostContext::modelLoads() {
    ModelScope scope;
    // The file is written before loading, because the model component reads it on demand.
    QVERIFY(sampleModel().save(scope.file()));
    FakeHostApplication host;
    TCommonProc proc;
    proc.HostApp = ComPtr<IApplication_>(&host);
    // The stale name "old" must be replaced, not kept.
    proc.GelvorAttributeNames = QStringList{QStringLiteral("old")};
    LoadGelvorClassesAndFilters(proc);
    QVERIFY2(host.diagnostics.isEmpty(), qPrintable(host.diagnostics.join(u'\n')));
    // Three classes: the duplicate "Операция" is kept as its own entry.
    QCOMPARE(proc.GelvorClasses.size(), 3);
    QCOMPARE(proc.GelvorClasses.at(1).ClassName, QStringLiteral("Переход"));
    QCOMPARE(proc.GelvorClasses.at(1).Attributes.at(1).SecondText, QStringLiteral("INSTR"));
    // Distinct without regard to case, first spelling kept.
    QCOMPARE(proc.GelvorAttributeNames,
             (QStringList{"Номер", "Наименование", "Инструмент", "Другой"}));
    QCOMPARE(proc.GelvorFilters.size(), 2);
    QCOMPARE(proc.GelvorFilters.at(0).FilterName, QStringLiteral("Технология"));
    QCOMPARE(proc.GelvorFilters.at(0).Items, (QStringList{"Операция", "Переход"}));
    QVERIFY(proc.GelvorFilters.at(1).Items.isEmpty());
}

void TestHostContext::classAttributesByExactName_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QStringList>("expected");
    // The lookup compares names exactly; the first "Операция" answers, and the second class of
    // that name is not merged in.
    QTest::newRow("exact_name_first_class_wins")
        << QStringLiteral("Операция") << QStringList{"Номер", "Наименование"};
    QTest::newRow("other_case_finds_nothing") << QStringLiteral("операция") << QStringList{};
    QTest::newRow("unknown_class") << QStringLiteral("Деталь") << QStringList{};
    QTest::newRow("trailing_blank_finds_nothing") << QStringLiteral("Переход ") << QStringList{};
}

void TestHostContext::classAttributesByExactName() {
    QFETCH(QString, className);
    QFETCH(QStringList, expected);
    TCommonProc proc;
    // proc is filled directly from the sample model, without a model component.
    for (const CappModelFile::Class &modelClass : sampleModel().classes) {
        TGelvorClassElement element{modelClass.name, {}};
        for (const CappModelFile::Attribute &attribute : modelClass.attributes) {
            element.Attributes.append({attribute.name, attribute.secondText});
        }
        proc.GelvorClasses.append(element);
    }
    // The list is replaced, and left empty when no class matches.
    QStringList list{QStringLiteral("stale")};
    GetClassAttributesForClass(proc, className, list);
    QCOMPARE(list, expected);
}

void TestHostContext::modelFailureGivesOneDiagnostic_data() {
    // An empty content means no file is written at all.
    QTest::addColumn<QByteArray>("content");  // empty: no file
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing_file") << QByteArray() << QStringLiteral("cannot read");
    QTest::newRow("not_json") << QByteArray("classes: none") << QStringLiteral("not a JSON");
    QTest::newRow("class_without_name")
        << QByteArray(R"({"format":"orvant-capp-model","version":1,"classes":[{"attributes":[]}]})")
        << QStringLiteral("classes[0].name");
}

void TestHostContext::modelFailureGivesOneDiagnostic() {
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    ModelScope scope;
    if (!content.isEmpty()) {
        QFile file(scope.file());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    FakeHostApplication host;
    TCommonProc proc;
    proc.HostApp = ComPtr<IApplication_>(&host);
    // Earlier classes, filters and names must all be cleared by a failed load.
    proc.GelvorClasses.append({QStringLiteral("Прежний"), {}});
    proc.GelvorFilters.append({QStringLiteral("Прежний"), {}});
    proc.GelvorAttributeNames = QStringList{QStringLiteral("Прежний")};
    LoadGelvorClassesAndFilters(proc);
    // Each failure gives exactly one diagnostic, prefixed and naming its reason.
    QCOMPARE(host.diagnostics.size(), 1);
    QVERIFY2(host.diagnostics.first().startsWith(QStringLiteral("OrvantXConfig: ")),
             qPrintable(host.diagnostics.first()));
    QVERIFY2(host.diagnostics.first().contains(reason), qPrintable(host.diagnostics.first()));
    QVERIFY(proc.GelvorClasses.isEmpty());
    QVERIFY(proc.GelvorFilters.isEmpty());
    QVERIFY(proc.GelvorAttributeNames.isEmpty());
}

namespace {

// A model component whose class vector has no filters.
class ClassOnlyVector final : public ComObject<ICappClassVector> {
public:
    ComPtr<ICappClass> item(qint32) override { return {}; }
    qint32 count() override { return 0; }
};

// Provides classes and no-op open and build. The test expects a diagnostic naming the null filter
// vector.
class ModelWithoutFilters final : public ComObject<ICappModel> {
public:
    ComPtr<ICappClassVector> classes() override {
        return makeComObject<ClassOnlyVector>().as<ICappClassVector>();
    }
    void open(const QString &, qint32, qint32) override {}
    void build() override {}
};

}  // namespace

void TestHostContext::modelWithoutFilterVector() {
    // Registers this component for the model's class id for the rest of the test.
    const ClassRegistration registration(CappModelIds::classId(), [] {
        return makeComObject<ModelWithoutFilters>().as<IUnknown>();
    });
    FakeHostApplication host;
    TCommonProc proc;
    proc.HostApp = ComPtr<IApplication_>(&host);
    LoadGelvorClassesAndFilters(proc);
    // The empty class vector adds no diagnostic; only the null filter vector is reported.
    QCOMPARE(host.diagnostics,
             QStringList{QStringLiteral("OrvantXConfig: IVFilterVector is null.")});
}

QTEST_GUILESS_MAIN(TestHostContext)
#include "tst_hostcontext.moc"
