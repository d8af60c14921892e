/*
 * Checks the loaders that fill a TCommonProc with the server's types, links, attributes and their
 * icons, along with the name checks that build the validation report. The server process is
 * started once with the test description and is shared by all tests. Before each test, init builds
 * a fresh TCommonProc through connectedTo and logs it on, so lists, icons and reports from earlier
 * tests do not carry over. Message boxes and records go to the scripted message service, which
 * lets a test assert that loading raised nothing or count the boxes it showed.
 */
#include "control/connect/commonproc.h"
#include "control/connect/metadata.h"
#include "control/connect/remoteconnection.h"
#include "platform/messageservice.h"
#include "support/appserverprocess.h"
#include "support/fakehostapplication.h"
#include "support/outcomes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// The metadata cache loaded from the real application server.
class TestMetadata : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void typesWithIconsAttributesAndLinks();
    void serverAnsweringTypeByTypeGivesTheSameTypes();
    void laterOfTwoSameNamedTypesWinsBothLookups();
    void linksAndAttributes();
    void linkedTypes_data();
    void linkedTypes();
    void nameChecks_data();
    void nameChecks();
    void repeatedMissingNameIsReportedOnce();
    void serverErrorShowsABoxAndLeavesTheTableEmpty();
    void iconsLoseTheirBackground();
    void namesEqualButForCaseCountOnce();

private:
    std::unique_ptr<TCommonProc> connectedTo(const AppServerProcess &server);

    // Started once in initTestCase and kept running for every test; a test may import a new
    // description into it while it runs.
    AppServerProcess m_server;
    FakeHostApplication m_host;
    ScriptedMessageService m_messages;
    // Replaced in each init, so every test starts with empty lists and an empty validation report.
    std::unique_ptr<TCommonProc> m_common;
};

// Runs once before all tests; the order matters, because the message service must be installed and
// the description imported before the server starts serving it.
void TestMetadata::initTestCase() {
    // Set before any connection is made, pointing the registry directory variable at a path that
    // does not exist.
    qputenv("ORVANT_REGISTRY_DIR", QByteArray("/nonexistent-registry"));
    MessageService::install(&m_messages);
    // import returns an error text, and an empty string means the description was accepted.
    QCOMPARE(m_server.import(testPdmDescription()), QString());
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

void TestMetadata::init() {
    // Keeps each test's assertions on messages limited to what that test caused.
    m_messages.clear();
    m_common = connectedTo(m_server);
    QVERIFY2(m_common, "no logon to the test server");
}

// Takes the server as a parameter so the type-by-type test can log a second process on in the same
// way. Returns null when the connection or the logon fails, which makes init's QVERIFY2 fail
// instead of a later null dereference.
std::unique_ptr<TCommonProc> TestMetadata::connectedTo(const AppServerProcess &server) {
    auto common = std::make_unique<TCommonProc>();
    common->HostApp = ComPtr<IApplication_>(&m_host);
    common->CurrentDB = QStringLiteral("ТЕСТ");
    common->RemoteConnection = std::make_unique<TRemoteConnection>();
    common->RemoteConnection->SetConnectionParams(server.connectionString());
    common->RemoteConnection->setServerGUID(
        QStringLiteral("{392BA982-A82F-44AB-BA8A-69BE25199F73}"));
    common->RemoteConnection->setWFServerGUID(
        QStringLiteral("{3D7F4F8F-F8A2-4AC5-B9E7-48CBC7CD2749}"));
    // The class IDs must be set before this call, since connecting uses them.
    common->RemoteConnection->setConnected(true);
    if (!common->RemoteConnection->Connected()) {
        return nullptr;
    }
    // Logs on to database ТЕСТ with the credentials from the test description; a nonzero error
    // code means the logon was refused.
    ServerCall logon =
        serverCall(QStringLiteral("ConnectToDBEx"),
                   {QStringLiteral("ТЕСТ"), QStringLiteral("tech"), QStringLiteral("secret")});
    common->RemoteConnection->AppServer().call(logon);
    // common is an lvalue, so the conditional needs std::move to yield a unique_ptr; nullptr
    // converts to the same type.
    return logon.errCode() == 0 ? std::move(common) : nullptr;
}

// The image list holds the defaults at 0–2, then each type icon that loads. Деталь gets 3, Сборка
// has no icon and Чертёж a broken one (both -1), the second Деталь gets 4 and Материал gets 5.
void TestMetadata::typesWithIconsAttributesAndLinks() {
    LoadOrvantTypes(*m_common);
    const auto &types = m_common->OrvantTypes;
    QCOMPARE(types.size(), 5);  // the abstract type is no object type
    QStringList names;
    QList<int> images;
    for (const auto &type : types) {
        names.append(type.TypeName);
        images.append(type.ImageIndex);
    }
    QCOMPARE(names, (QStringList{"Деталь", "Сборка", "Чертёж", "Деталь", "Материал"}));
    // Three default icons first; a missing and a broken icon give -1 without shifting the rest.
    QCOMPARE(images, (QList<int>{3, -1, -1, 4, 5}));
    // 3 default icons plus the 3 icons that loaded gives 6 entries.
    QCOMPARE(m_common->OrvantTypesImageList.size(), 6);
    QCOMPARE(m_common->OrvantTypesImageList.mid(0, 3), m_common->DefaultOrvantTypesImageList);

    // types[0] is the first of the two types named Деталь.
    const TOrvantElementType &part = types[0];
    QCOMPARE(part.DefaultState, QStringLiteral("Разработка"));
    QVERIFY(!part.IsDocument);
    QVERIFY(types[2].IsDocument);
    QCOMPARE(part.AttributeNames, (QStringList{"Обозначение", "Масса"}));
    // Link then inverse name of each row, each once: Самосвязь is its own inverse, Состав twice.
    QCOMPARE(part.LinkNames, (QStringList{"Состав", "Входит в", "Самосвязь"}));
    // No records means the whole load, icons included, raised no message.
    QVERIFY(m_messages.records().isEmpty());
}

// The details of all types come in two replies; a server without that call is asked type by
// type, with the same outcome (same-named types get the details of the first of them).
void TestMetadata::serverAnsweringTypeByTypeGivesTheSameTypes() {
    // A second process local to this test; the flag makes it refuse the bulk details call, so the
    // loader has to fall back to asking type by type.
    AppServerProcess typeByType;
    QCOMPARE(typeByType.import(testPdmDescription()), QString());
    QVERIFY2(typeByType.start({QStringLiteral("--type-by-type")}), qPrintable(typeByType.error()));
    const auto asked = connectedTo(typeByType);
    QVERIFY(asked);
    // Probes each server with the bulk call and then loads its types, so both lists come from the
    // same description by different routes.
    for (TCommonProc *common : {m_common.get(), asked.get()}) {
        QList<ServerCall> allTypes{serverCall(QStringLiteral("GetInfoAboutAllTypes"), {1})};
        common->RemoteConnection->AppServer().tryAll(allTypes);  // a refusal raises nothing
        // Only the main server answers the bulk call; the type-by-type server refuses it with a
        // non-empty refusal.
        QCOMPARE(allTypes[0].refusal.isEmpty(), common == m_common.get());
        LoadOrvantTypes(*common);
    }

    const auto &all = m_common->OrvantTypes;
    const auto &each = asked->OrvantTypes;
    QCOMPARE(each.size(), all.size());
    // The lists are compared field by field, in order, so the fallback must keep the same ordering
    // and the same icon indexes.
    for (qsizetype i = 0; i < all.size(); ++i) {
        QCOMPARE(each[i].Id, all[i].Id);
        QCOMPARE(each[i].TypeName, all[i].TypeName);
        QCOMPARE(each[i].ImageIndex, all[i].ImageIndex);
        QCOMPARE(each[i].AttributeNames, all[i].AttributeNames);
        QCOMPARE(each[i].LinkNames, all[i].LinkNames);
    }
    QCOMPARE(all[3].AttributeNames, all[0].AttributeNames);  // the second "Деталь"
    QVERIFY(m_messages.records().isEmpty());
}

// Both lookups pick the later Деталь (index 3, icon 4). Сборка has no icon and an unknown name
// also gives -1, so -1 alone cannot tell a missing type from a missing icon.
void TestMetadata::laterOfTwoSameNamedTypesWinsBothLookups() {
    LoadOrvantTypes(*m_common);
    QCOMPARE(GetTypeIndexFromTypesList(*m_common, QStringLiteral("Деталь")), 3);
    QCOMPARE(GetTypeImageListIndexByName(*m_common, QStringLiteral("Деталь")), 4);
    QCOMPARE(GetTypeIndexFromTypesList(*m_common, QStringLiteral("деталь")),
             -1);  // exact match only
    QCOMPARE(GetTypeImageListIndexByName(*m_common, QStringLiteral("Сборка")), -1);
    QCOMPARE(GetTypeImageListIndexByName(*m_common, QStringLiteral("Нет такого")), -1);
}

// Links and attributes load independently of types; here the types are never loaded.
void TestMetadata::linksAndAttributes() {
    LoadOrvantLinks(*m_common);
    LoadOrvantAttributes(*m_common);
    const auto &links = m_common->OrvantLinks;
    QCOMPARE(links.size(), 3);
    QCOMPARE(links[0].Name, QStringLiteral("Состав"));
    QCOMPARE(links[0].InverseName, QStringLiteral("Входит в"));
    QVERIFY(links[0].TypeZero);
    QVERIFY(!links[1].TypeZero);
    QCOMPARE(links[0].ImageIndex, 0);   // link icons have no defaults in front
    QCOMPARE(links[1].ImageIndex, -1);  // no icon
    QCOMPARE(links[2].ImageIndex, -1);  // broken icon
    // Only the first link's icon loaded, so the list has one entry at index 0 and no default icons
    // in front of it.
    QCOMPARE(m_common->OrvantLinksImageList.size(), 1);
    QCOMPARE(m_common->OrvantAttributes.size(), 3);
    QCOMPARE(m_common->OrvantAttributes[2].Name, QStringLiteral("Масса"));
    // AttrType is compared as the raw code the server reports for Масса.
    QCOMPARE(m_common->OrvantAttributes[2].AttrType, 2);
}

// Both the link name and its inverse name find the same linked types. The self-link lists the type
// itself, names are matched case-sensitively, and an unknown type yields an empty list rather than
// an error.
void TestMetadata::linkedTypes_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QStringList>("linked");
    QTest::newRow("by_link_name") << "Деталь"
                                  << "Состав" << QStringList{"Сборка", "Материал"};
    QTest::newRow("by_inverse_name") << "Деталь"
                                     << "Входит в" << QStringList{"Сборка", "Материал"};
    QTest::newRow("self_link") << "Деталь"
                               << "Самосвязь" << QStringList{"Деталь"};
    QTest::newRow("other_case_is_no_match") << "Деталь"
                                            << "состав" << QStringList{};
    QTest::newRow("unknown_type") << "Нет такого"
                                  << "Состав" << QStringList{};
}

void TestMetadata::linkedTypes() {
    QFETCH(QString, type);
    QFETCH(QString, link);
    QFETCH(QStringList, linked);
    // Pre-filled so that the rows expecting an empty list prove the loader replaces the list's
    // contents instead of appending to them.
    QStringList list{QStringLiteral("stale")};
    LoadOrvantLinkedTypes(*m_common, type, link, list);
    QCOMPARE(list, linked);
    QVERIFY(m_messages.records().isEmpty());
}

void TestMetadata::nameChecks_data() {
    QTest::addColumn<bool>("isLink");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("required");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("report");
    QTest::addColumn<int>("uses");  // checks of the name, each from another node
    // The report line joins the context, the kind, the quoted name and CurrentDB, with the text
    // exactly as the loader formats it.
    const QString missingType = QStringLiteral(
        "Настройка интеграции (Техпроцессы):  Тип \"Нет\" не найден в базе данных \"ТЕСТ\"");
    const QString missingLink = QStringLiteral(
        "Настройка интеграции (Техпроцессы):  Связь \"Нет\" не найдена в базе данных \"ТЕСТ\"");
    // An empty name counts as valid and adds nothing to the report.
    QTest::newRow("empty_type") << false << "" << true << true << "" << 1;
    QTest::newRow("known_type") << false << "Материал" << true << true << "" << 1;
    QTest::newRow("missing_type_required") << false << "Нет" << true << false << missingType << 1;
    // When not required, a missing name is still reported, but the check returns true.
    QTest::newRow("missing_type_report_only")
        << false << "Нет" << false << true << missingType << 1;
    QTest::newRow("link_by_name") << true << "Состав" << true << true << "" << 1;
    QTest::newRow("link_by_inverse") << true << "Входит в" << true << true << "" << 1;
    QTest::newRow("missing_link_required") << true << "Нет" << true << false << missingLink << 1;
    QTest::newRow("missing_link_report_only") << true << "Нет" << false << true << missingLink << 1;
    // One line, one count, and no more than a few example places however often it is met.
    QTest::newRow("missing_link_met_10000_times")
        << true << "Нет" << true << false << missingLink << 10000;
}

// Calls the check uses times, each time from a different place, and each call must return the
// row's valid value. The report still gets a single line, and MissingNames gets one entry whose
// count equals uses.
void TestMetadata::nameChecks() {
    QFETCH(bool, isLink);
    QFETCH(QString, name);
    QFETCH(bool, required);
    QFETCH(bool, valid);
    QFETCH(QString, report);
    QFETCH(int, uses);
    LoadOrvantTypes(*m_common);
    LoadOrvantLinks(*m_common);
    const QString context = QStringLiteral("Настройка интеграции (Техпроцессы)");
    QStringList places;
    for (int use = 0; use < uses; ++use) {
        places.append(QStringLiteral("Техпроцесс %1").arg(use));
        const QString process = places.last();
        const bool result = isLink
                                ? IsValidOrvantLink(*m_common, context, name, required, {process})
                                : IsValidOrvantType(*m_common, context, name, required, {process});
        QCOMPARE(result, valid);
    }
    QCOMPARE(m_common->ValidationErrors, report.isEmpty() ? QStringList() : QStringList{report});

    // The name behind the line, with its page, how often it was met and the first places.
    if (report.isEmpty()) {
        QVERIFY(m_common->MissingNames.isEmpty());
        return;
    }
    QCOMPARE(m_common->MissingNames.size(), 1);
    const MissingName &missing = m_common->MissingNames.first();
    QCOMPARE(missing.kind, isLink ? MissingName::Kind::Link : MissingName::Kind::Type);
    QCOMPARE(missing.name, name);
    QCOMPARE(missing.required, required);
    QCOMPARE(missing.uses.size(), 1);
    QCOMPARE(missing.uses[0].page, context);
    QCOMPARE(missing.uses[0].count, qint64(uses));
    // The examples are the first places in call order, capped by kMaxExamples; with one use this
    // is just "Техпроцесс 0".
    QCOMPARE(missing.uses[0].examples,
             places.first(std::min<qsizetype>(uses, MissingName::kMaxExamples)));
}

// The context is part of the message, so the upper-cased context with УЗЕЛ gives the same text in
// another case and adds no line. Изменения gives a new line. The non-required call still returns
// true.
void TestMetadata::repeatedMissingNameIsReportedOnce() {
    LoadOrvantTypes(*m_common);
    const QString context = QStringLiteral("Комплектование");
    QVERIFY(!IsValidOrvantType(*m_common, context, QStringLiteral("Узел"), true));
    QVERIFY(!IsValidOrvantType(*m_common, context, QStringLiteral("Узел"), true));
    QVERIFY(IsValidOrvantType(*m_common, context.toUpper(), QStringLiteral("УЗЕЛ"), false));
    QCOMPARE(m_common->ValidationErrors.size(), 1);  // same text without regard to case
    QVERIFY(
        !IsValidOrvantType(*m_common, QStringLiteral("Изменения"), QStringLiteral("Узел"), true));
    QCOMPARE(m_common->ValidationErrors.size(), 2);
}

void TestMetadata::serverErrorShowsABoxAndLeavesTheTableEmpty() {
    // A fresh connection that has chosen no database: every list is refused with an ErrCode.
    m_common->RemoteConnection->setConnected(false);
    m_common->RemoteConnection->setConnected(true);
    QVERIFY(m_messages.messages().isEmpty());
    // Each loader's error, shown as the window shows it.
    QVERIFY(!presented(LoadOrvantTypes(*m_common)));
    QVERIFY(!presented(LoadOrvantLinks(*m_common)));
    QVERIFY(!presented(LoadOrvantAttributes(*m_common)));
    // A failed load leaves its list empty rather than partly filled.
    QVERIFY(m_common->OrvantTypes.isEmpty());
    QVERIFY(m_common->OrvantLinks.isEmpty());
    QVERIFY(m_common->OrvantAttributes.isEmpty());
    const auto boxes = m_messages.messages();
    // Each of the three loaders shows exactly one box.
    QCOMPARE(boxes.size(), 3);
    for (const MessageRequest &box : boxes) {
        QCOMPARE(box.icon, MessageIcon::Error);
        QCOMPARE(box.caption, QStringLiteral("Ошибка"));
        QCOMPARE(box.text, QStringLiteral("Не выбрана база данных ОРВАНТ"));
        QCOMPARE(box.buttons, MessageButtons(MessageButton::Ok));
    }
    // A transport failure is not a server error: it reaches the caller.
    m_common->RemoteConnection->setConnected(false);
    // With the transport closed, the loader throws ComError instead of showing a box.
    QVERIFY_THROWS_EXCEPTION(ComError, LoadOrvantTypes(*m_common));
}

// The corner pixels come back fully transparent while the centre keeps the red colour. Bytes that
// are not an image, and empty bytes, both give a null image instead of throwing.
void TestMetadata::iconsLoseTheirBackground() {
    const QImage icon = iconFromBytes(testIconPng(Qt::red));
    QCOMPARE(icon.size(), QSize(16, 16));
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(icon.pixel(15, 15)), 0);
    QCOMPARE(icon.pixel(8, 8), QColor(Qt::red).rgb());
    QVERIFY(iconFromBytes(QByteArray("not an image")).isNull());
    QVERIFY(iconFromBytes(QByteArray()).isNull());
}

// Imports a second database into the running server and logs the shared connection on to it. Three
// uses of Деталь that differ only in case collapse into one link pair and one linked type, keeping
// the first spelling. The two types with the same picture still get separate image entries, 3 and
// 4.
void TestMetadata::namesEqualButForCaseCountOnce() {
    // Names that differ in case only, and two types with the same picture.
    const QString icon =
        QStringLiteral("base64:") + QString::fromLatin1(testIconPng(Qt::red).toBase64());
    // Builds one link use of a type: the link name and the type at the other end.
    auto use = [](const char *link, const char *type) {
        return QJsonObject{{QStringLiteral("link"), QString::fromUtf8(link)},
                           {QStringLiteral("type"), QString::fromUtf8(type)}};
    };
    const QJsonObject description{
        {QStringLiteral("name"), QStringLiteral("РЕГИСТР")},
        {QStringLiteral("access"),
         QJsonArray{QJsonObject{{QStringLiteral("login"), QStringLiteral("tech")},
                                {QStringLiteral("password"), QStringLiteral("secret")}}}},
        {QStringLiteral("links"),
         QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Состав")},
                                {QStringLiteral("inverse"), QStringLiteral("Входит в")}},
                    QJsonObject{{QStringLiteral("name"), QStringLiteral("СОСТАВ")},
                                {QStringLiteral("inverse"), QStringLiteral("входит В")}}}},
        {QStringLiteral("types"),
         QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Деталь")},
                                {QStringLiteral("icon"), icon},
                                {QStringLiteral("links"),
                                 QJsonArray{use("Состав", "Сборка"), use("Состав", "СБОРКА"),
                                            use("СОСТАВ", "Сборка")}}},
                    QJsonObject{{QStringLiteral("name"), QStringLiteral("Сборка")},
                                {QStringLiteral("icon"), icon}},
                    QJsonObject{{QStringLiteral("name"), QStringLiteral("СБОРКА")}}}},
    };
    QCOMPARE(m_server.import(QJsonDocument(description).toJson()), QString());
    ServerCall logon =
        serverCall(QStringLiteral("ConnectToDBEx"),
                   {QStringLiteral("РЕГИСТР"), QStringLiteral("tech"), QStringLiteral("secret")});
    m_common->RemoteConnection->AppServer().call(logon);
    // The logon switches the existing connection to РЕГИСТР, so the loaders below read the new
    // description.
    QCOMPARE(logon.errCode(), 0);

    LoadOrvantTypes(*m_common);
    const auto &types = m_common->OrvantTypes;
    QCOMPARE(types.size(), 3);
    QCOMPARE(types[0].LinkNames, (QStringList{"Состав", "Входит в"}));
    QCOMPARE(types[0].ImageIndex, 3);
    QCOMPARE(types[1].ImageIndex, 4);
    // 3 defaults plus one entry for each of the two icons gives 5, with no sharing between equal
    // pictures.
    QCOMPARE(m_common->OrvantTypesImageList.size(), 5);
    QCOMPARE(m_common->OrvantTypesImageList[4], m_common->OrvantTypesImageList[3]);

    QStringList linked;
    LoadOrvantLinkedTypes(*m_common, QStringLiteral("Деталь"), QStringLiteral("Состав"), linked);
    QCOMPARE(linked, QStringList{QStringLiteral("Сборка")});
}

// A core application without GUI is enough, because boxes go to the scripted message service.
QTEST_GUILESS_MAIN(TestMetadata)
#include "tst_metadata.moc"
