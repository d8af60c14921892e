#include "control/connect/remoteconnection.h"
#include "platform/registrystore.h"
#include "support/appserverprocess.h"

#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

// The two kinds of connection string reaching the real server, and the strings that do not.
class TestRemoteConnection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void connectionKinds_data();
    void connectionKinds();
    void nonNumericPortRaises();
    void refusedConnectionIsReportedWithoutWaitingLong();
    void batchLeavesRoomForTheCallersWork();

private:
    // Lives for the whole test case; its path is the registry directory for every test.
    QTemporaryDir m_registry;
    AppServerProcess m_server;
};

namespace {
// Class IDs that each connection is given before connecting.
const QString kMain = QStringLiteral("{392BA982-A82F-44AB-BA8A-69BE25199F73}");
const QString kSecond = QStringLiteral("{3D7F4F8F-F8A2-4AC5-B9E7-48CBC7CD2749}");
}  // namespace

// The registry variable is set before the store is read, and the port is written after start, once
// the port is known.
void TestRemoteConnection::initTestCase() {
    qputenv("ORVANT_REGISTRY_DIR", m_registry.path().toUtf8());
    QCOMPARE(m_server.import(testPdmDescription()), QString());
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    // The DCOM-kind name "127.0.0.1" finds the server's port in the registry store.
    QVERIFY(RegistryStore::fromEnvironment().setValue(
        RegistryRoot::CurrentUser, QStringLiteral("Software\\Delvarn\\Orvant\\DcomPorts"),
        QStringLiteral("127.0.0.1"), {REG_SZ, QByteArray::number(m_server.port()) + '\0'}));
}

void TestRemoteConnection::connectionKinds_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("connects");
    QTest::newRow("socket") << m_server.connectionString() << 1 << true;
    QTest::newRow("dcom_name_with_registered_port") << "127.0.0.1" << 0 << true;
    // A web string has no Port, so it is taken whole as a computer name, which fails.
    QTest::newRow("web_string_as_computer_name")
        << "DisplayName=http://h|ConnectionType=2|Host=http://h|User=|Password=" << 0 << false;
}

void TestRemoteConnection::connectionKinds() {
    QFETCH(QString, text);
    QFETCH(int, type);
    QFETCH(bool, connects);
    TRemoteConnection remote;
    // A connection that has not been given a string reports type 0.
    QCOMPARE(remote.ConnectionType(), 0);
    remote.setTimeouts(2000, 5000);
    remote.SetConnectionParams(text);
    remote.setServerGUID(kMain);
    remote.setWFServerGUID(kSecond);
    QCOMPARE(remote.ConnectionType(), type);
    // The string is kept as given, even when it is read as a computer name.
    QCOMPARE(remote.ConnectionString(), text);
    if (!connects) {
        // A failed connect throws, leaves Connected false, and AppServer() then throws too rather
        // than handing out a server.
        QVERIFY_THROWS_EXCEPTION(ComError, remote.setConnected(true));
        QVERIFY(!remote.Connected());
        QVERIFY_THROWS_EXCEPTION(ComError, remote.AppServer());
        return;
    }
    remote.setConnected(true);
    QVERIFY(remote.Connected());
    QCborArray none;
    // The call takes an empty argument array; the server answers with a fixed version text.
    QCOMPARE(remote.AppServer().call(QStringLiteral("ApplicationVersion"), none).toString(),
             QStringLiteral("20240115"));
    remote.setConnected(false);
    QVERIFY(!remote.Connected());
}

// Port x is not a number and 70000 is above 65535, so both strings throw when they are set, before
// any connection is tried.
void TestRemoteConnection::nonNumericPortRaises() {
    TRemoteConnection remote;
    QVERIFY_THROWS_EXCEPTION(ComError, remote.SetConnectionParams(QStringLiteral(
                                           "DisplayName=h:x|ConnectionType=1|Host=h|Port=x")));
    QVERIFY_THROWS_EXCEPTION(ComError, remote.SetConnectionParams(QStringLiteral(
                                           "DisplayName=h:1|ConnectionType=1|Host=h|Port=70000")));
}

void TestRemoteConnection::refusedConnectionIsReportedWithoutWaitingLong() {
    AppServerProcess stopped;
    QVERIFY2(stopped.start(), qPrintable(stopped.error()));
    const QString text = stopped.connectionString();
    stopped.process().kill();
    QVERIFY(stopped.process().waitForFinished(5000));
    TRemoteConnection remote;
    remote.SetConnectionParams(text);
    remote.setServerGUID(kMain);
    remote.setWFServerGUID(kSecond);
    try {
        remote.setConnected(true);
        QFAIL("connected to a stopped server");
    } catch (const ComError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("127.0.0.1:%1").arg(stopped.port())),
                 qPrintable(e.message()));
    }
}

// Uses the socket directly, without a TRemoteConnection. The work is called once while neither
// call has a packet, then both replies are read: 5 types, and Масса in row 1 of the Деталь
// details.
void TestRemoteConnection::batchLeavesRoomForTheCallersWork() {
    AppServerSocket socket;
    socket.setHost(QStringLiteral("127.0.0.1"));
    socket.setPort(m_server.port());
    socket.setClassId(kMain);
    // Reused after the socket is closed, since every new connection has to log on again.
    auto logon = [&] {
        socket.open();
        ServerCall call =
            serverCall(QStringLiteral("ConnectToDBEx"),
                       {QStringLiteral("ТЕСТ"), QStringLiteral("tech"), QStringLiteral("secret")});
        socket.call(call);
        QCOMPARE(call.errCode(), 0);
    };
    logon();
    QList<ServerCall> calls{
        serverCall(QStringLiteral("GetTypeList")),
        serverCall(QStringLiteral("GetInfoAboutType"), {QStringLiteral("Деталь"), 1})};
    int runs = 0;
    bool repliesUnread = false;
    socket.callAll(calls, [&] {
        ++runs;
        repliesUnread = !calls[0].hasPacket && !calls[1].hasPacket;
    });
    QCOMPARE(runs, 1);
    QVERIFY(repliesUnread);
    QCOMPARE(calls[0].packet.rowCount(), 5);
    QCOMPARE(calls[1].packet.text(1, QStringLiteral("_NAME")), QStringLiteral("Масса"));

    // Work that fails leaves the replies unread: the connection is closed rather than left
    // out of step, and a new one answers as before.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             socket.callAll(calls, [] { throw std::runtime_error("failed"); }));
    // Work that throws makes callAll rethrow the exception and close the socket.
    QVERIFY(!socket.isOpen());
    logon();
    // Without work, callAll simply sends and reads on the new connection.
    socket.callAll(calls);
    QCOMPARE(calls[0].packet.rowCount(), 5);
}

QTEST_GUILESS_MAIN(TestRemoteConnection)
#include "tst_remoteconnection.moc"
