/*
 * Runs the application server as a separate process on a loopback port. Before each test function,
 * init imports two test descriptions and starts a fresh server, and client() lazily opens one
 * shared AppServerSocket for that test's calls. Tests drive the server through ServerCall batches,
 * raw QTcpSocket writes and POSIX signals, then check reply packets, error codes, refusal texts
 * and the server's log. The outcome helper folds a call's fate into one integer, so data tables
 * can name an answer, a failure reply or an ErrCode alike. Some tests restart or replace the
 * server with options such as a reply limit or an idle timeout.
 */
#include "control/connect/remoteconnection.h"
#include "platform/datapacket.h"
#include "platform/rpcframing.h"
#include "support/appserverprocess.h"

#include "appserver/pdmstore.h"

#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// The application server program on a loopback port, through the control's own client and
// through raw sockets that misbehave.
class TestAppServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void methods_data();
    void methods();
    void logon_data();
    void logon();
    void callsBeforeChoosingADatabaseAreRefused();
    void onlyTheLogonIsAnsweredBeforeIt_data();
    void onlyTheLogonIsAnsweredBeforeIt();
    void repliesPastTheLimitAreRefused_data();
    void repliesPastTheLimitAreRefused();
    void importReadsIconsOnlyInTheDescriptionsDirectory_data();
    void importReadsIconsOnlyInTheDescriptionsDirectory();
    void databaseImportedAgainIsAnsweredAfresh();
    void secondServerClassAnswersToo();
    void unknownClassIsRefusedAtConnect();
    void refusedCallsKeepTheConnection_data();
    void refusedCallsKeepTheConnection();
    void malformedStreamsEndOnlyTheirConnection_data();
    void malformedStreamsEndOnlyTheirConnection();
    void hundredClientsAtOnce();
    void silentClientIsDropped();
    void stoppedServerTimesOutAndKilledServerIsReported();

private:
    // Creates the socket on first use with the current server's port and the main class id, so
    // each test function starts with no client until it asks for one.
    AppServerSocket &client();
    // Replaced in init before every test function; silentClientIsDropped replaces it again with a
    // server that has imported nothing.
    std::unique_ptr<AppServerProcess> m_server;
    // Reset first in init, so no connection from the previous test carries over to the new server.
    std::unique_ptr<AppServerSocket> m_client;
};

namespace {

// The two class ids the server answers to; any other id is refused at open, as
// unknownClassIsRefusedAtConnect shows.
const QString kMain = QStringLiteral("{392BA982-A82F-44AB-BA8A-69BE25199F73}");
const QString kSecond = QStringLiteral("{3D7F4F8F-F8A2-4AC5-B9E7-48CBC7CD2749}");

// Returns a marker entry instead of an empty list when the reply carried no packet, so a QCOMPARE
// against the expected names shows that case distinctly.
QStringList columnsOf(const ServerCall &call) {
    if (!call.hasPacket) {
        return {QStringLiteral("<not a packet>")};
    }
    QStringList names;
    for (const auto &column : call.packet.columns()) {
        names.append(column.name);
    }
    return names;
}

// Logs on as tech/secret, which the test description admits. QCOMPARE inside a void helper returns
// only from the helper, so a failed logon does not stop the caller at once.
void connectToTest(AppServerSocket &socket, const QString &database = QStringLiteral("ТЕСТ")) {
    ServerCall call = serverCall(QStringLiteral("ConnectToDBEx"),
                                 {database, QStringLiteral("tech"), QStringLiteral("secret")});
    socket.call(call);
    QCOMPARE(call.errCode(), 0);
}

// How the server met a call: answered, refused as a call (a failure reply), or the ErrCode of
// its refusal.
constexpr int kAnswered = 0;
// Negative, so it stays apart from the ErrCode values the tests use (0, 1, 2, 10, 20, 21, 30).
constexpr int kFailureReply = -1;

// Sends the call through tryAll on a one-element list and copies the result back. A non-empty
// refusal gives kFailureReply whatever the ErrCode is; otherwise the ErrCode is returned, with 0
// meaning answered.
int outcome(AppServerSocket &socket, ServerCall &call) {
    QList<ServerCall> one{call};
    socket.tryAll(one);
    call = one.first();
    return !call.refusal.isEmpty() ? kFailureReply : int(call.errCode());
}

// A description whose one type has an icon of `iconBytes` bytes, the access of ТЕСТ.
QByteArray largeIconDescription(const QString &name, qsizetype iconBytes) {
    // The icon is iconBytes copies of 'i', base64-encoded behind a "base64:" prefix; the test
    // passes 3 << 19 bytes (1.5 MiB), so any reply carrying the icon exceeds a 1 MiB limit.
    return QJsonDocument(
               QJsonObject{
                   {QStringLiteral("name"), name},
                   {QStringLiteral("access"),
                    QJsonArray{
                        QJsonObject{{QStringLiteral("login"), QStringLiteral("tech")},
                                    {QStringLiteral("password"), QStringLiteral("secret")}}}},
                   {QStringLiteral("types"),
                    QJsonArray{QJsonObject{
                        {QStringLiteral("name"), QStringLiteral("Деталь")},
                        {QStringLiteral("icon"),
                         QStringLiteral("base64:") +
                             QString::fromLatin1(QByteArray(iconBytes, 'i').toBase64())}}}},
               })
        .toJson();
}

}  // namespace

void TestAppServer::initTestCase() {
    // Set once for the whole run, before any server starts, to a directory that does not exist, so
    // lookups under that variable find nothing.
    qputenv("ORVANT_REGISTRY_DIR", QByteArray("/nonexistent-registry"));
}

void TestAppServer::init() {
    m_client.reset();
    m_server = std::make_unique<AppServerProcess>();
    // Both descriptions are imported before the start; GetDBList is expected to list them as
    // ЗАКРЫТАЯ,ТЕСТ.
    QCOMPARE(m_server->import(testPdmDescription()), QString());
    QCOMPARE(m_server->import(closedPdmDescription()), QString());
    QVERIFY2(m_server->start(), qPrintable(m_server->error()));
}

AppServerSocket &TestAppServer::client() {
    if (!m_client) {
        m_client = std::make_unique<AppServerSocket>();
        m_client->setHost(QStringLiteral("127.0.0.1"));
        m_client->setPort(m_server->port());
        m_client->setClassId(kMain);
        // Generous 5 s and 10 s timeouts; stoppedServerTimesOutAndKilledServerIsReported lowers
        // them so its call fails quickly.
        m_client->setTimeouts(5000, 10000);
        m_client->open();
    }
    return *m_client;
}

void TestAppServer::methods_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QCborArray>("args");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<int>("rows");
    QTest::newRow("types") << "GetTypeList" << QCborArray{}
                           << QStringList{"_ID", "_TYPENAME", "_DOCUMENT", "_DEFAULTSTATE", "_ICON"}
                           << 5;
    QTest::newRow("type_attributes")
        << "GetInfoAboutType" << QCborArray{QStringLiteral("Деталь"), 1} << QStringList{"_NAME"}
        << 2;
    QTest::newRow("type_links") << "GetInfoAboutType" << QCborArray{QStringLiteral("Деталь"), 4}
                                << QStringList{"_NAME", "_LINKTYPE", "_INVERSENAME"} << 3;
    // Every listed type's rows, found by name as above: the second "Деталь" repeats the first.
    QTest::newRow("all_type_attributes")
        << "GetInfoAboutAllTypes" << QCborArray{1} << QStringList{"_ID", "_NAME"} << 2 + 1 + 2;
    // Links add up the same way, 3 + 1 + 1 + 3 = 8 rows, with the three links of Деталь counted
    // once for each listing.
    QTest::newRow("all_type_links")
        << "GetInfoAboutAllTypes" << QCborArray{4}
        << QStringList{"_ID", "_NAME", "_LINKTYPE", "_INVERSENAME"} << 3 + 1 + 1 + 3;
    QTest::newRow("links") << "GetLinkList" << QCborArray{}
                           << QStringList{"_ID", "_TYPE", "_NAME", "_INVERSENAME", "_ICON"} << 3;
    QTest::newRow("attributes") << "GetAttributeList" << QCborArray{}
                                << QStringList{"_ID", "_ATTRTYPE", "_NAME"} << 3;
    // The argument 61 yields the hierarchy packet; 60 is refused with ErrCode 21 in
    // callsBeforeChoosingADatabaseAreRefused.
    QTest::newRow("hierarchy") << "GetInfoAboutCurrentBase" << QCborArray{61}
                               << QStringList{"_ID_TYPE",     "_ID_PARENT_TYPE", "_TYPENAME",
                                              "_IS_ABSTRACT", "_DOCUMENT",       "_ICON"}
                               << 6;
}

void TestAppServer::methods() {
    QFETCH(QString, method);
    QFETCH(QCborArray, args);
    QFETCH(QStringList, columns);
    QFETCH(int, rows);
    // Each data row logs on first, because calls other than those of a logon are refused with
    // ErrCode 10 until then.
    connectToTest(client());
    ServerCall call = serverCall(method, args);
    client().call(call);
    QCOMPARE(call.errCode(), 0);
    QCOMPARE(columnsOf(call), columns);
    QCOMPARE(call.packet.rowCount(), rows);
}

void TestAppServer::logon_data() {
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("errCode");
    QTest::newRow("sql_login") << "ТЕСТ"
                               << "tech"
                               << "secret" << 0;
    QTest::newRow("wrong_password") << "ТЕСТ"
                                    << "tech"
                                    << "wrong" << 2;
    // An empty login and password take the Windows-account path: admitted on ТЕСТ, refused with 2
    // on ЗАКРЫТАЯ.
    QTest::newRow("windows_account_admitted") << "ТЕСТ"
                                              << ""
                                              << "" << 0;
    QTest::newRow("windows_account_not_admitted") << "ЗАКРЫТАЯ"
                                                  << ""
                                                  << "" << 2;
    // An unknown database gives 1, which differs from the 2 given for a refused login.
    QTest::newRow("unknown_database") << "НЕТ ТАКОЙ"
                                      << "tech"
                                      << "secret" << 1;
}

void TestAppServer::logon() {
    QFETCH(QString, database);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(int, errCode);
    QCborArray none;
    // The version and the database list are asked before any logon, so they are shown to be
    // answered without one.
    QCOMPARE(client().call(QStringLiteral("ApplicationVersion"), none).toString(),
             QStringLiteral("20240115"));
    ServerCall list = serverCall(QStringLiteral("GetDBList"));
    client().call(list);
    QCOMPARE(list.result.toString(), QStringLiteral("ЗАКРЫТАЯ,ТЕСТ"));

    ServerCall call = serverCall(QStringLiteral("ConnectToDBEx"), {database, login, password});
    client().call(call);
    QCOMPARE(call.errCode(), errCode);
    // An error text is present exactly when the ErrCode is non-zero.
    QCOMPARE(call.errText().isEmpty(), errCode == 0);
}

void TestAppServer::callsBeforeChoosingADatabaseAreRefused() {
    ServerCall call = serverCall(QStringLiteral("GetTypeList"));
    client().call(call);
    // The codes tested: 10 before a database is chosen, 20 for an unknown type, 21 for a mode
    // number the method refuses.
    QCOMPARE(call.errCode(), 10);
    QVERIFY(!call.errText().isEmpty());
    connectToTest(client());
    ServerCall unknownType =
        serverCall(QStringLiteral("GetInfoAboutType"), {QStringLiteral("Нет такого"), 1});
    client().call(unknownType);
    QCOMPARE(unknownType.errCode(), 20);
    ServerCall badMode =
        serverCall(QStringLiteral("GetInfoAboutType"), {QStringLiteral("Деталь"), 2});
    client().call(badMode);
    QCOMPARE(badMode.errCode(), 21);
    ServerCall badBase = serverCall(QStringLiteral("GetInfoAboutCurrentBase"), {60});
    client().call(badBase);
    QCOMPARE(badBase.errCode(), 21);
}

void TestAppServer::onlyTheLogonIsAnsweredBeforeIt_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QCborArray>("args");  // ErrCode and ErrText included where sent
    QTest::addColumn<int>("beforeLogon");  // kAnswered, kFailureReply or ErrCode
    QTest::newRow("version") << "ApplicationVersion" << QCborArray{} << kAnswered;
    QTest::newRow("file_exchange")
        << "WorkWithFileFromClient" << QCborArray{true, 0, QString()} << kAnswered;
    QTest::newRow("database_list") << "GetDBList" << QCborArray{0, QString()} << kAnswered;
    // The same _Blob call becomes a failure reply when sent without the ErrCode and ErrText
    // arguments.
    QTest::newRow("blob") << "_Blob" << QCborArray{16} << kFailureReply;
    // When those arguments are present, it gets ErrCode 10 in them instead.
    QTest::newRow("blob_with_errcode") << "_Blob" << QCborArray{16, 0, QString()} << 10;
    QTest::newRow("type_details") << "GetInfoAboutType"
                                  << QCborArray{QStringLiteral("Деталь"), 1, 0, QString()} << 10;
    QTest::newRow("all_type_details")
        << "GetInfoAboutAllTypes" << QCborArray{4, 0, QString()} << 10;
    QTest::newRow("hierarchy") << "GetInfoAboutCurrentBase" << QCborArray{61, 0, QString()} << 10;
}

// Before a ConnectToDBEx is accepted, a connection gets answers only to the calls of a logon;
// after it, to the others as well. A refused ConnectToDBEx is no logon.
void TestAppServer::onlyTheLogonIsAnsweredBeforeIt() {
    QFETCH(QString, method);
    QFETCH(QCborArray, args);
    QFETCH(int, beforeLogon);
    ServerCall call{method, args, {}, {}, false, {}};
    QCOMPARE(outcome(client(), call), beforeLogon);
    ServerCall refused =
        serverCall(QStringLiteral("ConnectToDBEx"),
                   {QStringLiteral("ТЕСТ"), QStringLiteral("tech"), QStringLiteral("wrong")});
    client().call(refused);
    // A wrong password gives 2, and the next check shows the connection is still not logged on.
    QCOMPARE(refused.errCode(), 2);
    // Rebuilt before each attempt so the result, packet and refusal of the previous attempt do not
    // carry over.
    call = ServerCall{method, args, {}, {}, false, {}};
    QCOMPARE(outcome(client(), call), beforeLogon);

    connectToTest(client());
    call = ServerCall{method, args, {}, {}, false, {}};
    QCOMPARE(outcome(client(), call), kAnswered);
    // An answered call must carry a result or a packet; the file exchange call is not held to
    // this.
    QVERIFY(!call.result.isNull() || call.hasPacket || method == u"WorkWithFileFromClient");
}

void TestAppServer::repliesPastTheLimitAreRefused_data() {
    // 1 MiB; the blob rows sit 4096 bytes under this size and one byte over it.
    constexpr qint64 kMiB = 1 << 20;
    const QString icons = QStringLiteral("ЗНАЧКИ");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QCborArray>("args");
    QTest::addColumn<int>("expected");  // kAnswered, kFailureReply or ErrCode
    QTest::newRow("blob_within") << "ТЕСТ"
                                 << "_Blob" << QCborArray{kMiB - 4096} << kAnswered;
    QTest::newRow("blob_past") << "ТЕСТ"
                               << "_Blob" << QCborArray{kMiB + 1} << kFailureReply;
    QTest::newRow("blob_past_with_errcode") << "ТЕСТ"
                                            << "_Blob" << QCborArray{kMiB + 1, 0, QString()} << 30;
    // Far past the limit, at 256 MiB, the same ErrCode 30 is given.
    QTest::newRow("blob_of_the_old_limit") << "ТЕСТ"
                                           << "_Blob" << QCborArray{256 * kMiB, 0, QString()} << 30;
    // The ЗНАЧКИ type list and hierarchy carry the 1.5 MiB icon and exceed the limit. Its type
    // details have no icon column and stay within it.
    QTest::newRow("type_list_past") << icons << "GetTypeList" << QCborArray{0, QString()} << 30;
    QTest::newRow("hierarchy_past")
        << icons << "GetInfoAboutCurrentBase" << QCborArray{61, 0, QString()} << 30;
    QTest::newRow("type_details_within")
        << icons << "GetInfoAboutType" << QCborArray{QStringLiteral("Деталь"), 1, 0, QString()}
        << kAnswered;
}

// A server limited to replies of 1 MiB refuses larger ones, blobs and metadata alike, with the
// reason; asked again (the metadata answer from its cache) it says the same, and the
// connection goes on.
void TestAppServer::repliesPastTheLimitAreRefused() {
    QFETCH(QString, database);
    QFETCH(QString, method);
    QFETCH(QCborArray, args);
    QFETCH(int, expected);
    // The large-icon database is imported first; the server then restarts with --max-reply-mib 1
    // so the limit applies to it.
    QCOMPARE(m_server->import(largeIconDescription(QStringLiteral("ЗНАЧКИ"), 3 << 19)), QString());
    QVERIFY(m_server->stop());
    QVERIFY2(m_server->start({QStringLiteral("--max-reply-mib"), QStringLiteral("1")}),
             qPrintable(m_server->error()));
    connectToTest(client(), database);
    for (int time = 0; time < 2; ++time) {
        ServerCall call{method, args, {}, {}, false, {}};
        QCOMPARE(outcome(client(), call), expected);
        if (expected == kAnswered && method == u"_Blob") {
            // An answered blob must hold exactly the requested number of bytes.
            QCOMPARE(call.result.toByteArray().size(), args.at(0).toInteger());
        } else if (expected == kFailureReply) {
            QVERIFY2(call.refusal.contains(QStringLiteral("limit")), qPrintable(call.refusal));
        } else if (expected != kAnswered) {
            QVERIFY2(call.errText().contains(QStringLiteral("больше предела")),
                     qPrintable(call.errText()));
            // A refusal by ErrCode returns neither a packet nor a result value.
            QVERIFY(!call.hasPacket && call.result.isUndefined());
        }
    }
    QVERIFY(client().isOpen());
}

void TestAppServer::importReadsIconsOnlyInTheDescriptionsDirectory_data() {
    QTest::addColumn<QString>("icon");  // as the description names it; OUTSIDE: the file outside
    QTest::addColumn<bool>("accepted");
    QTest::newRow("below") << "icons/inside.png" << true;
    // A symbolic link is judged by its target, so one that resolves inside the directory is
    // allowed.
    QTest::newRow("link_staying_inside") << "link-inside.png" << true;
    QTest::newRow("parent") << "../outside.png" << false;
    QTest::newRow("down_and_up_past_it") << "icons/../../outside.png" << false;
    QTest::newRow("absolute") << "OUTSIDE" << false;
    // Enough ".." steps to reach the filesystem root from any temporary directory.
    QTest::newRow("system_file") << "../../../../../../../../etc/passwd" << false;
    QTest::newRow("link_to_a_file_outside") << "link-outside.png" << false;
    QTest::newRow("through_a_linked_directory") << "linked-dir/outside.png" << false;
    // The path leads out to a file that does not exist, so the rejection does not depend on the
    // file being there.
    QTest::newRow("missing_outside") << "../../no-such-icon.png" << false;
}

// `orvant-appserver import` reads an icon only below the description's own directory: a path
// that leads out, by "..", absolutely or through a symbolic link, fails the import with the
// path, and no database is made.
void TestAppServer::importReadsIconsOnlyInTheDescriptionsDirectory() {
    QFETCH(QString, icon);
    QFETCH(bool, accepted);
    QTemporaryDir root;
    const QDir top(root.path());
    QVERIFY(top.mkpath(QStringLiteral("description/icons")));
    // Different colours for the inside and outside icons let the accepted case prove which file
    // was read.
    const QByteArray inside = testIconPng(Qt::green);
    const QByteArray outside = testIconPng(Qt::red);
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(top.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    QVERIFY(write(QStringLiteral("outside.png"), outside));
    QVERIFY(write(QStringLiteral("description/icons/inside.png"), inside));
    // A relative link target, resolved from the description directory to icons/inside.png.
    QVERIFY(QFile::link(QStringLiteral("icons/inside.png"),
                        top.filePath(QStringLiteral("description/link-inside.png"))));
    QVERIFY(QFile::link(top.filePath(QStringLiteral("outside.png")),
                        top.filePath(QStringLiteral("description/link-outside.png"))));
    // linked-dir points at the temporary root, so linked-dir/outside.png reaches the outside file
    // through a directory link.
    QVERIFY(QFile::link(top.path(), top.filePath(QStringLiteral("description/linked-dir"))));
    // OUTSIDE is replaced by an absolute path, which is known only once the temporary directory
    // exists.
    if (icon == u"OUTSIDE") {
        icon = top.filePath(QStringLiteral("outside.png"));
    }
    const QString description = top.filePath(QStringLiteral("description/pdm.json"));
    QVERIFY(write(QStringLiteral("description/pdm.json"),
                  QJsonDocument(QJsonObject{{QStringLiteral("name"), QStringLiteral("ЗНАЧКИ")},
                                            {QStringLiteral("types"),
                                             QJsonArray{QJsonObject{
                                                 {QStringLiteral("name"), QStringLiteral("Деталь")},
                                                 {QStringLiteral("icon"), icon}}}}})
                      .toJson()));

    // A data directory of its own, apart from the running server's; ORVANT_APPSERVER is a string
    // macro naming the server program, run here with the import command.
    const QString data = top.filePath(QStringLiteral("data"));
    QProcess import;
    import.start(QStringLiteral(ORVANT_APPSERVER),
                 {QStringLiteral("import"), QStringLiteral("--data"), data, description});
    QVERIFY(import.waitForFinished(30000));
    const QString errors = QString::fromUtf8(import.readAllStandardError());
    QCOMPARE(import.exitCode() == 0, accepted);
    if (!accepted) {
        // The rejected path must appear in quotes on standard error, exactly as the description
        // gave it.
        QVERIFY2(errors.contains(u'"' + icon + u'"'), qPrintable(errors));
        // No database file may be left behind for ЗНАЧКИ.
        QVERIFY(!QFile::exists(PdmStore::fileName(data, QStringLiteral("ЗНАЧКИ"))));
        return;
    }
    // The store is opened directly, not through the server, under its own connection name.
    PdmStore::Database database(PdmStore::fileName(data, QStringLiteral("ЗНАЧКИ")),
                                QStringLiteral("icons-check"));
    QVERIFY(database.isOpen());
    const DataPacket types = database.typeList();
    QCOMPARE(types.rowCount(), 1);
    // The stored icon bytes equal the green PNG, so the file inside the directory is the one that
    // was read.
    QCOMPARE(types.bytes(0, QStringLiteral("_ICON")), inside);
}

void TestAppServer::databaseImportedAgainIsAnsweredAfresh() {
    connectToTest(client());
    // Asked twice in one batch: the second answer comes from the server's cache.
    QList<ServerCall> twice{serverCall(QStringLiteral("GetTypeList")),
                            serverCall(QStringLiteral("GetTypeList"))};
    client().callAll(twice);
    QCOMPARE(twice[0].packet.rowCount(), 5);
    // The packets compare equal, so the cached answer matches the first one.
    QCOMPARE(twice[1].packet, twice[0].packet);

    QJsonObject description = QJsonDocument::fromJson(testPdmDescription()).object();
    QJsonArray types = description.value(u"types").toArray();
    types.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("Заготовка")}});
    description.insert(QStringLiteral("types"), types);
    // ТЕСТ is imported again with a sixth type while the server runs; a cached list from before
    // the import would fail the checks below.
    QCOMPARE(m_server->import(QJsonDocument(description).toJson()), QString());

    ServerCall again = serverCall(QStringLiteral("GetTypeList"));
    client().call(again);
    QCOMPARE(again.packet.rowCount(), 6);
    // The new type comes last, at row 5.
    QCOMPARE(again.packet.text(5, QStringLiteral("_TYPENAME")), QStringLiteral("Заготовка"));
}

void TestAppServer::secondServerClassAnswersToo() {
    AppServerSocket second;
    second.setHost(QStringLiteral("127.0.0.1"));
    second.setPort(m_server->port());
    // The class id is sent in lower case, so the server must match ids regardless of letter case.
    second.setClassId(kSecond.toLower());
    second.open();
    connectToTest(second);
}

void TestAppServer::unknownClassIsRefusedAtConnect() {
    AppServerSocket other;
    other.setHost(QStringLiteral("127.0.0.1"));
    other.setPort(m_server->port());
    other.setClassId(QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
    // open throws ComError for a class the server does not know and leaves the socket closed.
    QVERIFY_THROWS_EXCEPTION(ComError, other.open());
    QVERIFY(!other.isOpen());
}

void TestAppServer::refusedCallsKeepTheConnection_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QCborArray>("args");
    // Each row must be refused with a ComError naming the method: an unknown method, a missing
    // argument, a number where a type name belongs, and text where the mode number belongs.
    QTest::newRow("unknown_method") << "DropAllTables" << QCborArray{};
    QTest::newRow("too_few_arguments")
        << "GetInfoAboutType" << QCborArray{QStringLiteral("Деталь")};
    QTest::newRow("wrong_argument_type") << "GetInfoAboutType" << QCborArray{1, 1, 0, QString()};
    QTest::newRow("text_for_mode")
        << "GetInfoAboutType"
        << QCborArray{QStringLiteral("Деталь"), QStringLiteral("1"), 0, QString()};
}

void TestAppServer::refusedCallsKeepTheConnection() {
    QFETCH(QString, method);
    QFETCH(QCborArray, args);
    try {
        client().call(method, args);
        QFAIL("the call was not refused");
    } catch (const ComError &e) {
        QVERIFY2(e.message().contains(method), qPrintable(e.message()));
    }
    QVERIFY(client().isOpen());
    connectToTest(client());  // the same connection goes on
}

void TestAppServer::malformedStreamsEndOnlyTheirConnection_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("closesConnection");
    // A 4-byte big-endian length prefix of 0x7F000000 bytes, which the server refuses outright by
    // closing this connection.
    QByteArray oversized(4, '\0');
    oversized[0] = char(0x7F);
    QTest::newRow("oversized_length") << oversized << true;
    // Length 4 followed by four bytes: correctly framed, but the body is not CBOR, so the
    // connection is closed too.
    QTest::newRow("not_cbor") << (QByteArray("\0\0\0\x04", 4) + QByteArray("\xff\xff\xff\xff"))
                              << true;
    // The prefix claims 0x40 (64) bytes but only 7 follow, so the server keeps waiting for the
    // rest.
    QTest::newRow("truncated_frame") << QByteArray("\0\0\0\x40partial", 11) << false;
    // A valid frame around the integer 42: it is CBOR but not a request, so it gets a failure
    // reply.
    QTest::newRow("cbor_but_not_a_request") << Rpc::encodeFrame(QCborValue(42)) << false;
}

void TestAppServer::malformedStreamsEndOnlyTheirConnection() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closesConnection);
    // The regular client logs on first, so it can be checked after the raw connection misbehaves.
    connectToTest(client());
    QTcpSocket raw;
    raw.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server->port()));
    QVERIFY(raw.waitForConnected(5000));
    raw.write(bytes);
    QVERIFY(raw.waitForBytesWritten(5000));
    if (closesConnection) {
        QTRY_COMPARE_WITH_TIMEOUT(raw.state(), QAbstractSocket::UnconnectedState, 5000);
    } else {
        // A truncated frame keeps waiting; a well-framed bad request gets a failure reply.
        raw.waitForReadyRead(1000);
        QCOMPARE(raw.state(), QAbstractSocket::ConnectedState);
    }
    // The other client is served as before.
    ServerCall types = serverCall(QStringLiteral("GetTypeList"));
    client().call(types);
    QCOMPARE(types.errCode(), 0);
    // Aborting the raw socket must show up as a closed connection in the server's log.
    raw.abort();
    QTRY_VERIFY_WITH_TIMEOUT(m_server->log().contains(QStringLiteral("closed")), 5000);
}

void TestAppServer::hundredClientsAtOnce() {
    std::vector<std::unique_ptr<AppServerSocket>> clients;
    for (int i = 0; i < 100; ++i) {
        auto c = std::make_unique<AppServerSocket>();
        c->setHost(QStringLiteral("127.0.0.1"));
        c->setPort(m_server->port());
        // The two class ids alternate: odd indices use the main id, even indices the second.
        c->setClassId(i % 2 ? kMain : kSecond);
        c->open();
        clients.push_back(std::move(c));
    }
    // Every client sends before any reads, so all hundred requests are in flight together.
    for (auto &c : clients) {
        connectToTest(*c);
    }
    // Each client gets its own copy of the batch, so the replies to one client do not fill in
    // another's calls.
    QList<ServerCall> batch{serverCall(QStringLiteral("GetTypeList")),
                            serverCall(QStringLiteral("GetLinkList"))};
    for (auto &c : clients) {
        QList<ServerCall> calls = batch;
        // Both calls go out in one callAll; the link list must come back with its five columns.
        c->callAll(calls);
        QCOMPARE(calls[0].errCode(), 0);
        QCOMPARE(columnsOf(calls[1]).size(), 5);
    }
}

void TestAppServer::silentClientIsDropped() {
    // A new server with nothing imported, started with a 1 s idle timeout.
    m_server = std::make_unique<AppServerProcess>();
    QVERIFY2(m_server->start({QStringLiteral("--idle-timeout"), QStringLiteral("1")}),
             qPrintable(m_server->error()));
    QTcpSocket raw;
    raw.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server->port()));
    QVERIFY(raw.waitForConnected(5000));
    // The raw socket sends nothing, so the server must drop it within 10 s and log the word
    // "silent".
    QTRY_COMPARE_WITH_TIMEOUT(raw.state(), QAbstractSocket::UnconnectedState, 10000);
    QVERIFY(m_server->log().contains(QStringLiteral("silent")));
}

void TestAppServer::stoppedServerTimesOutAndKilledServerIsReported() {
    connectToTest(client());
    // The timeouts are lowered to 2 s and 1 s so the frozen server fails the call quickly.
    client().setTimeouts(2000, 1000);
    ::kill(pid_t(m_server->pid()), SIGSTOP);
    // SIGSTOP has frozen the server, so this call must time out with a "не ответил" message and
    // close the client.
    ServerCall call = serverCall(QStringLiteral("GetTypeList"));
    try {
        client().call(call);
        QFAIL("a stopped server answered");
    } catch (const ComError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("не ответил")), qPrintable(e.message()));
    }
    // A timeout closes the client socket; SIGCONT then resumes the server for the second part.
    QVERIFY(!client().isOpen());
    ::kill(pid_t(m_server->pid()), SIGCONT);

    // Reopening works against the resumed server; SIGKILL then ends the process, and the next call
    // must report the broken connection.
    client().open();
    ::kill(pid_t(m_server->pid()), SIGKILL);
    QVERIFY(m_server->process().waitForFinished(5000));
    try {
        client().call(call);
        QFAIL("a killed server answered");
    } catch (const ComError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("разорвано")), qPrintable(e.message()));
    }
    // With the process gone, opening the socket again throws.
    QVERIFY_THROWS_EXCEPTION(ComError, client().open());
}

// QTEST_GUILESS_MAIN runs the tests without a GUI application, which these socket and process
// tests do not need.
QTEST_GUILESS_MAIN(TestAppServer)
#include "tst_appserver.moc"
