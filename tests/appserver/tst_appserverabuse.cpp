#include "appserver/pdmstore.h"
#include "control/connect/commonproc.h"
#include "control/connect/logon.h"
#include "control/connect/remoteconnection.h"
#include "control/servers/regsplist.h"
#include "platform/accounts.h"
#include "platform/com.h"
#include "platform/messageservice.h"
#include "platform/rpcframing.h"
#include "support/appserverprocess.h"
#include "support/fakehostapplication.h"
#include "support/referencescope.h"
#include "support/reliabilitysummary.h"
#include "support/scriptedscope.h"

#include <QCborMap>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <latch>
#include <thread>

#include <sys/resource.h>

namespace {

// One metadata load reduced to a digest of every reply, so that loads can be compared, and the
// figures the reference load is checked by.
struct MetadataLoad {
    QByteArray digest;
    int types = 0;
    int detailRows = 0;  // attribute and link rows of all types together
    QString failure;     // a transport failure or a server error
};

}  // namespace

// The application server under load and abuse: the real server program on a loopback port with
// a large generated PDM database; the control's own client for the clients that behave, raw
// sockets for those that stall in the middle of a frame, send garbage, go away during a reply,
// ask for huge replies without a logon, make up names, put line breaks into names or send a
// flood of calls; and the control's logon against a server killed while a call waits for its
// answer.
class TestAppServerAbuse : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void stalledClientsAreDroppedWhileOthersAreServed_data();
    void stalledClientsAreDroppedWhileOthersAreServed();
    void clientGoneDuringALargeReplyIsLogged_data();
    void clientGoneDuringALargeReplyIsLogged();
    void hundredLoadsAmidAbuseAreIdentical();
    void floodPastTheDescriptorLimitIsSurvived_data();
    void floodPastTheDescriptorLimitIsSurvived();
    void serverKilledDuringLogonOffersRetry_data();
    void serverKilledDuringLogonOffersRetry();
    void blobFloodWithoutLogonIsRefused();
    void madeUpTypeNamesAreNotKept();
    void logLinesStayOneLineEach_data();
    void logLinesStayOneLineEach();
    void floodingConnectionGetsTurns();

private:
    bool startServer(const QStringList &arguments = {});
    quint16 goAwayDuringReply(qint64 readBeforeGoing) const;

    QTemporaryDir m_generated;  // the large database, copied into each server's directory
    std::unique_ptr<AppServerProcess> m_server;
    MetadataLoad m_reference;
    qint64 m_referenceBytes = 0;    // what the reference load received
    QByteArray m_metadataRequests;  // the requests of one load, as raw frames

    // What the tests saw happen, for the summary line.
    int m_served = 0;  // loads of well-behaved clients that came back full and identical
    int m_stalled = 0;
    int m_garbage = 0;
    int m_gone = 0;
    int m_flood = 0;
    int m_kills = 0;
    QStringList m_figures;  // of the floods, for the summary line
};

namespace {

const QString kMain = QStringLiteral("{392BA982-A82F-44AB-BA8A-69BE25199F73}");
const QString kSecond = QStringLiteral("{3D7F4F8F-F8A2-4AC5-B9E7-48CBC7CD2749}");
const QString kLarge = QStringLiteral("БОЛЬШАЯ");
const QString kLogin = QStringLiteral("bench");  // the access entry of generated databases
constexpr int kTypes = 300;
constexpr int kAttributesPerType = 20;
constexpr int kLinksPerType = 10;
constexpr int kAbstractTypes = 10;  // the generator makes the first ten types abstract
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
// A client that goes away asks for the metadata this many times over in one go, so that the
// replies exceed what the kernel buffers on both ends and the server is still writing.
constexpr int kRepeats = 8;

void absorb(QCryptographicHash &hash, const ServerCall &call) {
    hash.addData(call.method.toUtf8());
    hash.addData(QCborValue(call.args).toCbor());
    hash.addData(call.hasPacket ? call.packet.toCbor().toCbor() : call.result.toCbor());
}

QList<ServerCall> detailCalls(const QStringList &typeNames) {
    QList<ServerCall> calls;
    for (const QString &name : typeNames) {
        calls << serverCall(QStringLiteral("GetInfoAboutType"), {name, 1})
              << serverCall(QStringLiteral("GetInfoAboutType"), {name, 4});
    }
    return calls;
}

QList<ServerCall> listCalls() {
    return {serverCall(QStringLiteral("GetLinkList")),
            serverCall(QStringLiteral("GetAttributeList")),
            serverCall(QStringLiteral("GetInfoAboutCurrentBase"), {61})};
}

QStringList typeNames(const DataPacket &types) {
    QStringList names;
    for (int row = 0; row < types.rowCount(); ++row) {
        names.append(types.text(row, QStringLiteral("_TYPENAME")));
    }
    return names;
}

// The metadata as the control loads it: the type list, then the attributes and links of every
// type with the link, attribute and hierarchy lists in one batch.
MetadataLoad loadMetadata(AppServerSocket &socket) {
    MetadataLoad load;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    try {
        ServerCall types = serverCall(QStringLiteral("GetTypeList"));
        socket.call(types);
        const QStringList names = typeNames(types.packet);
        QList<ServerCall> calls = detailCalls(names) + listCalls();
        socket.callAll(calls);
        absorb(hash, types);
        load.types = int(names.size());
        for (qsizetype i = 0; i < calls.size(); ++i) {
            absorb(hash, calls[i]);
            if (calls[i].errCode() != 0 && load.failure.isEmpty()) {
                load.failure = calls[i].method + QStringLiteral(": ") + calls[i].errText();
            }
            if (i < names.size() * 2) {
                load.detailRows += calls[i].packet.rowCount();
            }
        }
    } catch (const ComError &e) {
        load.failure = e.message();
    }
    load.digest = hash.result();
    return load;
}

// A client of the control's own kind on the large database; raises ComError.
std::unique_ptr<AppServerSocket> openClient(int port, const QString &classId = kMain) {
    auto client = std::make_unique<AppServerSocket>();
    client->setHost(QStringLiteral("127.0.0.1"));
    client->setPort(port);
    client->setClassId(classId);
    client->open();
    ServerCall logon = serverCall(QStringLiteral("ConnectToDBEx"), {kLarge, kLogin, kLogin});
    client->call(logon);
    if (logon.errCode() != 0) {
        throw ComError(HR::Fail, logon.errText());
    }
    return client;
}

MetadataLoad connectAndLoad(int port, const QString &classId) {
    try {
        const auto client = openClient(port, classId);
        return loadMetadata(*client);
    } catch (const ComError &e) {
        return {{}, 0, 0, e.message()};
    }
}

QByteArray requestFrame(qint64 id, const ServerCall &call) {
    return Rpc::encodeFrame(QCborMap{{QStringLiteral("id"), id},
                                     {QStringLiteral("class"), kMain},
                                     {QStringLiteral("method"), call.method},
                                     {QStringLiteral("args"), call.args}});
}

QByteArray helloFrame() {
    return Rpc::encodeFrame(
        QCborMap{{QStringLiteral("id"), 0},
                 {QStringLiteral("class"), kMain},
                 {QStringLiteral("method"), QStringLiteral("_Hello")},
                 {QStringLiteral("account"), Accounts::currentAccount().qualified()}});
}

// The greeting and the choice of the large database, as raw frames.
QByteArray logonFrames() {
    return helloFrame() +
           requestFrame(1, serverCall(QStringLiteral("ConnectToDBEx"), {kLarge, kLogin, kLogin}));
}

std::unique_ptr<QTcpSocket> rawConnection(int port) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!socket->waitForConnected(5000)) {
        return nullptr;
    }
    return socket;
}

// A raw connection that has sent some bytes; its local port names it in the server's log
// after the socket has forgotten it.
struct RawClient {
    std::unique_ptr<QTcpSocket> socket;  // null when it could not connect or send
    quint16 localPort = 0;

    static RawClient sending(int port, const QByteArray &bytes) {
        RawClient client{rawConnection(port)};
        if (client.socket) {
            client.localPort = client.socket->localPort();
            client.socket->write(bytes);
            if (!client.socket->waitForBytesWritten(5000)) {
                client.socket.reset();
            }
        }
        return client;
    }
};

// The number the server gave the latest connection from `localPort`; 0 while not logged.
int connectionNumber(const QString &log, quint16 localPort) {
    static const QRegularExpression connected(
        QStringLiteral("#(\\d+) connected from 127\\.0\\.0\\.1:(\\d+)$"),
        QRegularExpression::MultilineOption);
    int number = 0;
    for (const auto &match : connected.globalMatch(log)) {
        if (match.captured(2).toUInt() == localPort) {
            number = match.captured(1).toInt();
        }
    }
    return number;
}

// Why the server closed the connection from `localPort`, waiting for the line at most ten
// seconds; empty when it was not closed.
QString closeReason(AppServerProcess &server, quint16 localPort) {
    const QDeadlineTimer deadline(10000);
    do {
        const QString log = server.log();
        if (const int number = connectionNumber(log, localPort); number > 0) {
            const QRegularExpression closed(QStringLiteral("#%1 closed: (.*)$").arg(number),
                                            QRegularExpression::MultilineOption);
            if (const auto match = closed.match(log); match.hasMatch()) {
                return match.captured(1);
            }
        }
        QTest::qWait(10);
    } while (!deadline.hasExpired());
    return {};
}

// Whether a connection accepted on `port` holds bytes its server has not read yet: the receive
// queue of the server's end in /proc/net/tcp. With the server stopped, that is a request
// waiting for its answer.
bool requestWaitingAt(int port) {
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // sl local_address rem_address st tx_queue:rx_queue ...
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 5 || fields[3] != "01") {  // established only
            continue;
        }
        const QByteArray &local = fields[1];
        const QByteArray &queues = fields[4];
        if (local.mid(local.indexOf(':') + 1).toInt(nullptr, 16) == port &&
            queues.mid(queues.indexOf(':') + 1).toLongLong(nullptr, 16) > 0) {
            return true;
        }
    }
    return false;
}

// Whether process `pid` uses every descriptor number below `limit`, so that its next accept
// fails.
bool descriptorsExhausted(pid_t pid, int limit) {
    const QStringList open = QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                                 .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    QSet<int> numbers;
    for (const QString &name : open) {
        numbers.insert(name.toInt());
    }
    for (int descriptor = 0; descriptor < limit; ++descriptor) {
        if (!numbers.contains(descriptor)) {
            return false;
        }
    }
    return true;
}

// A figure of /proc/<pid>/status in KiB ("VmRSS": resident now, "VmHWM": the peak); -1 when
// it cannot be read.
qint64 processKiB(qint64 pid, const QByteArray &field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

QString mib(qint64 kib) {
    return QString::number(kib / 1024.0, 'f', 1);
}

// The next `count` replies on a raw connection; fewer when it ends, breaks or stays silent for
// ten seconds.
QList<QCborMap> readReplies(QTcpSocket &socket, int count) {
    Rpc::FrameReader reader(64 << 20);
    QList<QCborMap> replies;
    while (replies.size() < count) {
        QCborValue message;
        const Rpc::FrameReader::Status status = reader.next(message);
        if (status == Rpc::FrameReader::Status::Frame) {
            replies.append(message.toMap());
            continue;
        }
        if (status == Rpc::FrameReader::Status::Error ||
            (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(10000))) {
            break;
        }
        reader.append(socket.readAll());
    }
    return replies;
}

// Milliseconds of one call of the type list; a failed call counts as -1.
double timedTypeList(AppServerSocket &socket, int expectedRows) {
    QElapsedTimer timer;
    timer.start();
    ServerCall types = serverCall(QStringLiteral("GetTypeList"));
    try {
        socket.call(types);
    } catch (const ComError &) {
        return -1;
    }
    return types.packet.rowCount() == expectedRows ? timer.nsecsElapsed() / 1e6 : -1;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

double worst(const QList<double> &values) {
    return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
}

QString ms(double value) {
    return QString::number(value, 'f', value < 10 ? 1 : 0);
}

// Threads that run to their end before they go, also when a check fails on the way.
struct Joined {
    void operator()(QThread *thread) const {
        thread->wait();
        delete thread;
    }
};

// The logged-on CAPP user, bound to the account the test runs under (Windows logon mode).
ReferenceData referenceData() {
    ReferenceData data;
    data.groups = {{QStringLiteral("1"), QStringLiteral("Технологи"), false}};
    data.users = {{QStringLiteral("7"), QStringLiteral("Иванов"), QString(), QStringLiteral("1"),
                   Accounts::currentAccountSid(), QString(), true}};
    data.loggedOnUser = QStringLiteral("7");
    return data;
}

}  // namespace

void TestAppServerAbuse::initTestCase() {
    qputenv("ORVANT_REGISTRY_DIR", QByteArray("/nonexistent-registry"));
    QString error;
    QVERIFY2(PdmStore::generate(m_generated.path(), kLarge, kTypes, kAttributesPerType,
                                kLinksPerType, &error),
             qPrintable(error));
    QVERIFY(startServer());

    // The reference load, on a server nobody else uses.
    const auto client = openClient(m_server->port());
    const qint64 before = client->bytesReceived();
    m_reference = loadMetadata(*client);
    m_referenceBytes = client->bytesReceived() - before;
    QCOMPARE(m_reference.failure, QString());
    QCOMPARE(m_reference.types, kTypes - kAbstractTypes);
    QCOMPARE(m_reference.detailRows,
             (kTypes - kAbstractTypes) * (kAttributesPerType + kLinksPerType));

    ServerCall types = serverCall(QStringLiteral("GetTypeList"));
    client->call(types);
    qint64 id = 2;
    m_metadataRequests = requestFrame(id++, types);
    for (const ServerCall &call : detailCalls(typeNames(types.packet)) + listCalls()) {
        m_metadataRequests += requestFrame(id++, call);
    }
}

void TestAppServerAbuse::cleanupTestCase() {
    m_server.reset();
    qunsetenv("ORVANT_REGISTRY_DIR");
    reportReliability(
        QStringLiteral("application server"),
        QStringLiteral("%1 metadata loads of well-behaved clients served in full and identical; "
                       "%2 abusive connections ended by the server and logged (%3 stalled in "
                       "the middle of a frame, %4 sending garbage, %5 gone during a large "
                       "reply, %6 past the descriptor limit); %7 kills of the server during a "
                       "logon call met by the retry box")
                .arg(m_served)
                .arg(m_stalled + m_garbage + m_gone + m_flood)
                .arg(m_stalled)
                .arg(m_garbage)
                .arg(m_gone)
                .arg(m_flood)
                .arg(m_kills) +
            QStringList(QStringList{QString()} + m_figures).join(QStringLiteral("; ")));
}

bool TestAppServerAbuse::startServer(const QStringList &arguments) {
    m_server = std::make_unique<AppServerProcess>();
    const QString file = PdmStore::fileName(m_server->dataDir(), kLarge);
    if (!QFile::copy(PdmStore::fileName(m_generated.path(), kLarge), file)) {
        qWarning("cannot copy the generated database to %s", qPrintable(file));
        return false;
    }
    if (!m_server->start(arguments)) {
        qWarning("%s", qPrintable(m_server->error()));
        return false;
    }
    return true;
}

// Connects, asks for the metadata kRepeats times over in one go and goes away without a word
// (a reset) once `readBeforeGoing` bytes of the replies have come. Answers the local port of
// the connection; 0 when it could not connect or the replies did not come.
quint16 TestAppServerAbuse::goAwayDuringReply(qint64 readBeforeGoing) const {
    const auto socket = rawConnection(m_server->port());
    if (!socket) {
        return 0;
    }
    socket->write(logonFrames() + m_metadataRequests.repeated(kRepeats));
    qint64 received = 0;
    while (received < readBeforeGoing) {
        if (socket->bytesAvailable() == 0 && !socket->waitForReadyRead(30000)) {
            return 0;
        }
        received += socket->read(readBeforeGoing - received).size();
    }
    const quint16 port = socket->localPort();
    socket->abort();
    return port;
}

void TestAppServerAbuse::stalledClientsAreDroppedWhileOthersAreServed_data() {
    const QByteArray logon = logonFrames();
    const QByteArray typeList = requestFrame(2, serverCall(QStringLiteral("GetTypeList")));
    QTest::addColumn<QByteArray>("bytes");  // what the client sends before it stalls
    QTest::addColumn<int>("answered");      // the replies it gets for its complete requests
    QTest::newRow("in_the_length") << QByteArray(2, '\0') << 0;
    QTest::newRow("after_the_length") << logon.left(Rpc::kLengthBytes) << 0;
    QTest::newRow("in_the_body") << logon.left(logon.size() - 5) << 1;
    QTest::newRow("after_complete_requests")
        << logon + typeList + typeList.left(typeList.size() / 2) << 3;
}

// A client that stops in the middle of a frame is dropped after the idle time, while a client
// that keeps calling meanwhile gets every answer in full and stays connected.
void TestAppServerAbuse::stalledClientsAreDroppedWhileOthersAreServed() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, answered);
    QVERIFY(startServer({QStringLiteral("--idle-timeout"), QStringLiteral("2")}));
    const auto client = openClient(m_server->port());

    constexpr int kStalled = 5;
    std::vector<RawClient> stalled;
    for (int i = 0; i < kStalled; ++i) {
        stalled.push_back(RawClient::sending(m_server->port(), bytes));
        QVERIFY(stalled.back().socket);
    }
    auto anyConnected = [&] {
        return std::any_of(stalled.begin(), stalled.end(), [](const RawClient &c) {
            return c.socket->state() == QAbstractSocket::ConnectedState;
        });
    };

    // Whole loads, one after another, until the server has dropped every stalled client.
    const QDeadlineTimer deadline(30000);
    int loads = 0;
    do {
        const MetadataLoad load = loadMetadata(*client);
        QCOMPARE(load.failure, QString());
        QCOMPARE(load.digest, m_reference.digest);
        ++loads;
        QCoreApplication::processEvents();
    } while (anyConnected() && !deadline.hasExpired());
    QVERIFY2(!anyConnected(), "a stalled client was kept past the idle time");
    QVERIFY(client->isOpen());
    m_served += loads;

    for (const RawClient &stall : stalled) {
        const QString reason = closeReason(*m_server, stall.localPort);
        QVERIFY2(reason.startsWith(QStringLiteral("silent for")), qPrintable(reason));
        Rpc::FrameReader replies(m_referenceBytes);
        replies.append(stall.socket->readAll());
        QByteArray payload;
        int frames = 0;
        while (replies.nextPayload(payload) == Rpc::FrameReader::Status::Frame) {
            ++frames;
        }
        QCOMPARE(frames, answered);
        QCOMPARE(replies.buffered(), 0);  // each of them whole
        ++m_stalled;
    }
}

void TestAppServerAbuse::clientGoneDuringALargeReplyIsLogged_data() {
    QTest::addColumn<int>("permille");  // of all replies read before going away
    QTest::newRow("after_the_first_bytes") << 0;
    QTest::newRow("halfway") << 500;
    QTest::newRow("near_the_end") << 950;
}

// A client that asks for several metadata loads at once and resets the connection while the
// replies stream: the server logs the close, lives on and serves the others, time after time.
void TestAppServerAbuse::clientGoneDuringALargeReplyIsLogged() {
    QFETCH(int, permille);
    QVERIFY(startServer());
    const auto client = openClient(m_server->port());
    const qint64 replyBytes = m_referenceBytes * kRepeats;

    constexpr int kTimes = 15;
    for (int i = 0; i < kTimes; ++i) {
        const quint16 port = goAwayDuringReply(qMax<qint64>(1, replyBytes * permille / 1000));
        QVERIFY2(port != 0, "the replies did not come");
        const QString reason = closeReason(*m_server, port);
        QVERIFY2(reason.startsWith(QStringLiteral("disconnected")), qPrintable(reason));
        QCOMPARE(m_server->process().state(), QProcess::Running);
        ++m_gone;

        ServerCall types = serverCall(QStringLiteral("GetTypeList"));
        client->call(types);
        QCOMPARE(types.packet.rowCount(), m_reference.types);
    }
    const MetadataLoad load = loadMetadata(*client);
    QCOMPARE(load.failure, QString());
    QCOMPARE(load.digest, m_reference.digest);
    ++m_served;
}

// A hundred clients, on both server classes, load the metadata at the same time, each on a
// thread of its own, while others stall in the middle of a frame, send garbage or go away
// during their replies: every well-behaved client gets the whole answer, the same for all.
void TestAppServerAbuse::hundredLoadsAmidAbuseAreIdentical() {
    QVERIFY(startServer());
    const int port = m_server->port();

    std::vector<RawClient> stalled;
    const QByteArray logon = logonFrames();
    for (const QByteArray &bytes : {QByteArray(2, '\0'), logon.left(logon.size() - 5)}) {
        for (int i = 0; i < 5; ++i) {
            stalled.push_back(RawClient::sending(port, bytes));
            QVERIFY(stalled.back().socket);
        }
    }

    constexpr int kClients = 100;
    std::vector<MetadataLoad> loads(kClients);
    std::latch start(kClients + 1);
    std::atomic<int> finished = 0;
    std::vector<std::unique_ptr<QThread, Joined>> threads;
    for (int i = 0; i < kClients; ++i) {
        threads.emplace_back(QThread::create([&, i] {
            start.arrive_and_wait();
            loads[size_t(i)] = connectAndLoad(port, i % 2 ? kMain : kSecond);
            ++finished;
        }));
        threads.back()->start();
    }
    start.arrive_and_wait();  // all of them at once

    // Garbage that ends a connection: a length past the limit, a frame that is not CBOR, a
    // frame whose CBOR breaks off.
    const QList<QByteArray> garbage{QByteArray("\x7f\xff\xff\xff", 4),
                                    QByteArray("\0\0\0\x04\xff\xff\xff\xff", 8),
                                    QByteArray("\0\0\0\x03\xa1\x61\x69", 7)};
    std::vector<RawClient> garbled;
    QList<quint16> gone;
    int roundsDuringLoads = 0;  // abuse that went on while well-behaved loads were running
    for (int round = 0; round < 3 || finished < kClients; ++round) {
        for (const QByteArray &bytes : garbage) {
            garbled.push_back(RawClient::sending(port, bytes));
            QVERIFY(garbled.back().socket);
        }
        const quint16 local = goAwayDuringReply(round % 2 ? m_referenceBytes : 1);
        QVERIFY2(local != 0, "the replies did not come");
        gone.append(local);
        roundsDuringLoads += finished < kClients ? 1 : 0;
        QCoreApplication::processEvents();
    }
    QVERIFY2(roundsDuringLoads > 0, "the abuse did not overlap the loads");
    threads.clear();

    for (const MetadataLoad &load : loads) {
        QCOMPARE(load.failure, QString());
        QCOMPARE(load.digest, m_reference.digest);
    }
    m_served += kClients;
    QCOMPARE(m_server->process().state(), QProcess::Running);

    for (const RawClient &garbler : garbled) {
        QCOMPARE(closeReason(*m_server, garbler.localPort),
                 QStringLiteral("stream cannot be trusted"));
        QTRY_COMPARE_WITH_TIMEOUT(garbler.socket->state(), QAbstractSocket::UnconnectedState,
                                  10000);
        ++m_garbage;
    }
    for (const quint16 local : std::as_const(gone)) {
        QVERIFY(closeReason(*m_server, local).startsWith(QStringLiteral("disconnected")));
        ++m_gone;
    }
    // The stalled clients were waited for all along; when they go, the server says how.
    for (const RawClient &stall : stalled) {
        QCOMPARE(stall.socket->state(), QAbstractSocket::ConnectedState);
        stall.socket->abort();
        QCOMPARE(closeReason(*m_server, stall.localPort),
                 QStringLiteral("disconnected in the middle of a frame"));
        ++m_stalled;
    }
}

void TestAppServerAbuse::floodPastTheDescriptorLimitIsSurvived_data() {
    QTest::addColumn<bool>("inOneBurst");
    // All of them queued while the server is stopped: its very first round of accepts runs out.
    QTest::newRow("in_one_burst") << true;
    // One after another: the server has accepted before, then runs out.
    QTest::newRow("one_after_another") << false;
}

// More connections than the server has file descriptors for: the rest wait in the kernel's
// queue, and once the flood is gone the server takes them in, logs each, serves a client of the
// control's own kind as before, and goes on accepting without further complaint.
void TestAppServerAbuse::floodPastTheDescriptorLimitIsSurvived() {
    if (kSanitized) {
        QSKIP("the sanitizers' own checks need the descriptors this test takes from the server");
    }
    QFETCH(bool, inOneBurst);
    QVERIFY(startServer());
    const int port = m_server->port();
    const pid_t pid = pid_t(m_server->pid());
    constexpr int kDescriptors = 32;
    rlimit limit{};
    QCOMPARE(::prlimit(pid, RLIMIT_NOFILE, nullptr, &limit), 0);
    limit.rlim_cur = kDescriptors;
    QCOMPARE(::prlimit(pid, RLIMIT_NOFILE, &limit, nullptr), 0);

    // Past the limit, yet within the listen queue (50) so that every connect completes.
    constexpr int kFlood = 45;
    if (inOneBurst) {
        ::kill(pid, SIGSTOP);
    }
    std::vector<RawClient> flood;
    for (int i = 0; i < kFlood; ++i) {
        flood.push_back(RawClient::sending(port, QByteArray(2, '\0')));
        QVERIFY(flood.back().socket);
    }
    if (inOneBurst) {
        ::kill(pid, SIGCONT);
        QTRY_VERIFY_WITH_TIMEOUT(
            m_server->log().contains(QStringLiteral("cannot accept connections")), 10000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(descriptorsExhausted(pid, kDescriptors), 10000);
    for (const RawClient &flooder : flood) {
        flooder.socket->abort();
    }

    const auto client = openClient(port);
    const MetadataLoad load = loadMetadata(*client);
    QCOMPARE(load.failure, QString());
    QCOMPARE(load.digest, m_reference.digest);
    ++m_served;
    for (const RawClient &flooder : flood) {
        const QString reason = closeReason(*m_server, flooder.localPort);
        QVERIFY2(reason.startsWith(QStringLiteral("disconnected")), qPrintable(reason));
        ++m_flood;
    }
    // Later clients come in without a word about accepting: the server's closing line of the
    // last of them comes after anything it said while taking them in.
    const QString complaint = QStringLiteral("cannot accept");
    const QString closed = QStringLiteral(" closed: ");
    const qsizetype complaints = m_server->log().count(complaint);
    const qsizetype closes = m_server->log().count(closed);
    constexpr int kLater = 3;
    for (int i = 0; i < kLater; ++i) {
        openClient(port)->close();
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_server->log().count(closed), closes + kLater, 10000);
    QCOMPARE(m_server->log().count(complaint), complaints);
}

void TestAppServerAbuse::serverKilledDuringLogonOffersRetry_data() {
    QTest::addColumn<bool>("retry");
    QTest::newRow("cancel") << false;
    QTest::newRow("retry_on_a_restarted_server") << true;
}

// The control logs on while the server is stopped; once the greeting waits at the server, the
// server is killed. The logon shows its retry box with the broken connection and returns; after
// Retry, with a server running again at the head of the list, it goes through.
void TestAppServerAbuse::serverKilledDuringLogonOffersRetry() {
    QFETCH(bool, retry);
    QTemporaryDir dir;
    qputenv("ORVANT_REGISTRY_DIR", dir.filePath(QStringLiteral("registry")).toUtf8());
    AppServerProcess doomed;
    AppServerProcess restarted;
    for (AppServerProcess *server : {&doomed, &restarted}) {
        QCOMPARE(server->import(testPdmDescription()), QString());
    }
    QVERIFY2(doomed.start(), qPrintable(doomed.error()));
    QVERIFY(RegSPList::RSetString(QStringLiteral("SP"), doomed.connectionString()));

    auto script = std::make_unique<ScriptedScope>();
    script->service.answer(retry ? MessageButton::Retry : MessageButton::Cancel);
    FakeHostApplication host;
    host.dataDirectory = dir.path();
    const ReferenceScope reference(referenceData());
    auto proc = std::make_unique<TCommonProc>();
    proc->HostApp = ComPtr<IApplication_>(&host);
    proc->askRetry = [](const QString &text) {
        return MessageService::current().message(retryQuestion(text, nullptr)) ==
               MessageButton::Retry;
    };
    proc->EditServers = [&] {
        QVERIFY2(restarted.start(), qPrintable(restarted.error()));
        QVERIFY(RegSPList::RSetString(QStringLiteral("SP"), restarted.connectionString()));
    };

    const pid_t pid = pid_t(doomed.pid());
    const int port = doomed.port();
    ::kill(pid, SIGSTOP);
    std::atomic<bool> waiting = false;
    std::jthread killer([&] {
        const QDeadlineTimer deadline(10000);
        while (!(waiting = requestWaitingAt(port)) && !deadline.hasExpired()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ::kill(pid, SIGKILL);
    });
    QString error;
    const bool loggedOn = proc->ConnectToOrvant(error);
    killer.join();
    QVERIFY2(waiting, "the logon sent nothing the stopped server could hold");
    QVERIFY(doomed.process().waitForFinished(5000));

    const QList<MessageRequest> boxes = script->service.messages();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].icon, MessageIcon::Question);
    QCOMPARE(boxes[0].buttons, MessageButton::Retry | MessageButton::Cancel);
    QVERIFY2(boxes[0].text.contains(doomed.connectionString()), qPrintable(boxes[0].text));
    QVERIFY2(boxes[0].text.contains(QStringLiteral("разорвано (метод _Hello)")),
             qPrintable(boxes[0].text));
    QCOMPARE(loggedOn, retry);
    QCOMPARE(proc->RemoteConnection->Connected(), retry);
    QCOMPARE(error, retry ? QString() : boxes[0].text);
    QCOMPARE(proc->DBList, retry ? QStringList{QStringLiteral("ТЕСТ")} : QStringList());
    proc.reset();
    finishScript(script);
    qputenv("ORVANT_REGISTRY_DIR", QByteArray("/nonexistent-registry"));
    ++m_kills;
}

// Clients that send the greeting and then ask for replies of 256 MiB without a logon, several
// times each, without reading: every request is refused at once, the server's memory stays
// where it was, and a logged-on client is answered meanwhile as before.
void TestAppServerAbuse::blobFloodWithoutLogonIsRefused() {
    QVERIFY(startServer());
    const qint64 pid = m_server->pid();
    const auto client = openClient(m_server->port());
    const int rows = kTypes - kAbstractTypes;
    QList<double> idle;
    for (int i = 0; i < 20; ++i) {
        idle << timedTypeList(*client, rows);
    }
    const qint64 before = processKiB(pid, "VmRSS");

    constexpr int kFlooders = 4;
    constexpr int kBlobs = 4;
    constexpr qint64 kBlobBytes = qint64(256) << 20;
    std::vector<RawClient> flooders;
    for (int i = 0; i < kFlooders; ++i) {
        QByteArray frames = helloFrame();
        for (int b = 1; b <= kBlobs; ++b) {
            // The benchmark's form (the size alone) and the one with ErrCode and ErrText.
            const QCborArray args =
                b % 2 ? QCborArray{kBlobBytes} : QCborArray{kBlobBytes, 0, QString()};
            frames += requestFrame(b, ServerCall{QStringLiteral("_Blob"), args, {}, {}, false, {}});
        }
        flooders.push_back(RawClient::sending(m_server->port(), frames));
        QVERIFY(flooders.back().socket);
    }
    QList<double> meanwhile;
    for (int i = 0; i < 20; ++i) {
        meanwhile << timedTypeList(*client, rows);
    }
    int refused = 0;
    for (const RawClient &flooder : flooders) {
        const QList<QCborMap> replies = readReplies(*flooder.socket, 1 + kBlobs);
        for (qsizetype b = 1; b < replies.size(); ++b) {
            const QCborMap &reply = replies[b];
            const QCborArray refs = reply.value(QStringLiteral("refs")).toArray();
            const bool failure =
                reply.value(QStringLiteral("error")).toString().contains(u"ConnectToDBEx");
            const bool errCode = reply.value(QStringLiteral("result")).isUndefined() &&
                                 refs.size() == 3 && refs.at(1).toInteger() == 10;
            refused += (b % 2 ? failure && !errCode : errCode && !failure) ? 1 : 0;
        }
    }
    const qint64 peak = processKiB(pid, "VmHWM");
    const QString figures =
        QStringLiteral(
            "%1 _Blob(256 MiB) of %2 clients without a logon refused, server peak "
            "%3 MiB above its memory before, a logged-on client's calls meanwhile "
            "worst %4 ms (idle %5 ms)")
            .arg(kFlooders * kBlobs)
            .arg(kFlooders)
            .arg(mib(peak - before))
            .arg(ms(worst(meanwhile)))
            .arg(ms(median(idle)));
    qInfo().noquote() << figures;
    QVERIFY(!idle.contains(-1) && !meanwhile.contains(-1));
    QCOMPARE(refused, kFlooders * kBlobs);
    QVERIFY2(before > 0 && peak - before < 64 * 1024, qPrintable(figures));
    m_figures << figures;
}

// A logged-on client asks for the details of a thousand type names that do not exist, each
// of 64 KiB, and goes: each is answered "unknown type", none is kept, and the server's memory
// after the client has gone is about what it was before. With a cache of 1 MiB, loads of the
// names that do exist are still answered in full.
void TestAppServerAbuse::madeUpTypeNamesAreNotKept() {
    QVERIFY(startServer({QStringLiteral("--cache-mib"), QStringLiteral("1")}));
    const qint64 pid = m_server->pid();
    constexpr int kNames = 1000;
    constexpr int kBatch = 50;
    constexpr qsizetype kNameChars = 64 * 1024;
    auto client = openClient(m_server->port());
    ServerCall first =
        serverCall(QStringLiteral("GetInfoAboutType"), {QString(kNameChars, u'Z'), 1});
    client->call(first);
    const qint64 before = processKiB(pid, "VmRSS");
    int unknown = 0;
    for (int start = 0; start < kNames; start += kBatch) {
        QList<ServerCall> calls;
        for (int i = start; i < start + kBatch; ++i) {
            const QString name =
                QStringLiteral("Нет такого типа %1 ").arg(i).leftJustified(kNameChars, u'x');
            calls << serverCall(QStringLiteral("GetInfoAboutType"), {name, 1 + 3 * (i % 2)});
        }
        client->callAll(calls);
        for (const ServerCall &call : std::as_const(calls)) {
            unknown += call.errCode() == 20 ? 1 : 0;
        }
    }
    const QString closed = QStringLiteral(" closed: ");
    const qsizetype closes = m_server->log().count(closed);
    client.reset();
    QTRY_VERIFY_WITH_TIMEOUT(m_server->log().count(closed) > closes, 10000);
    const qint64 after = processKiB(pid, "VmRSS");
    const QString figures =
        QStringLiteral(
            "%1 made-up type names of 64 KiB answered and not kept: server %2 MiB "
            "above its memory before, after the client had gone")
            .arg(kNames)
            .arg(mib(after - before));
    qInfo().noquote() << figures;
    QCOMPARE(unknown, kNames);
    // The address sanitizer's allocator keeps freed blocks in its quarantine (256 MiB): there
    // the figure is only printed.
    QVERIFY2(kSanitized || (before > 0 && after - before < 32 * 1024), qPrintable(figures));

    const auto again = openClient(m_server->port());
    for (int load = 0; load < 2; ++load) {
        const MetadataLoad answered = loadMetadata(*again);
        QCOMPARE(answered.failure, QString());
        QCOMPARE(answered.digest, m_reference.digest);
        ++m_served;
    }
    m_figures << figures;
}

void TestAppServerAbuse::logLinesStayOneLineEach_data() {
    QTest::addColumn<QString>("method");   // an unknown method's name
    QTest::addColumn<QString>("shownAs");  // as the log line shows it
    QTest::addColumn<int>("times");
    const QString forged = QStringLiteral("2026-12-12T10:00:00.000 #7 closed: forged");
    QTest::newRow("line_break_forging_a_line")
        << QStringLiteral("Get\n") + forged << QStringLiteral("Get\\n") + forged << 1;
    QTest::newRow("carriage_return")
        << QStringLiteral("Get\rTypes") << QStringLiteral("Get\\rTypes") << 1;
    QTest::newRow("terminal_escape")
        << QStringLiteral("Get\x1b[2JTypes") << QStringLiteral("Get\\u{1B}[2JTypes") << 1;
    QTest::newRow("line_separator")
        << QStringLiteral("Get\u2028Types") << QStringLiteral("Get\\u{2028}Types") << 1;
    QTest::newRow("direction_override")
        << QStringLiteral("Get\u202ETypes") << QStringLiteral("Get\\u{202E}Types") << 1;
    const qsizetype longName = 64 * 1024;
    QTest::newRow("long_names_many_times")
        << QString(longName, u'N') + u'\n'
        << QString(100, u'N') + QStringLiteral("... (%1 characters)").arg(longName + 1) << 200;
}

// Unknown method names with line breaks, escapes and direction marks, or of 64 KiB, are logged
// escaped and cut, one line each; a connection that keeps sending them fills no more than a
// few lines of the log.
void TestAppServerAbuse::logLinesStayOneLineEach() {
    QFETCH(QString, method);
    QFETCH(QString, shownAs);
    QFETCH(int, times);
    QVERIFY(startServer());
    QByteArray frames = helloFrame();
    for (int i = 1; i <= times; ++i) {
        frames += requestFrame(i, ServerCall{method, {}, {}, {}, false, {}});
    }
    const RawClient client = RawClient::sending(m_server->port(), frames);
    QVERIFY(client.socket);
    const QList<QCborMap> replies = readReplies(*client.socket, 1 + times);
    QCOMPARE(replies.size(), 1 + times);
    QVERIFY(replies.last().value(QStringLiteral("error")).toString().contains(u"unknown method"));
    client.socket->abort();
    QVERIFY(closeReason(*m_server, client.localPort).startsWith(u"disconnected"));

    const QString log = m_server->log();
    const int number = connectionNumber(log, client.localPort);
    const QString own = QStringLiteral("#%1").arg(number);
    qsizetype ownBytes = 0;
    const QStringList lines = log.split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        QVERIFY2(line.size() < 400, qPrintable(line.left(400)));
        ownBytes += line.contains(own + u' ') || line.contains(own + u':') ? line.size() + 1 : 0;
    }
    const QString expected = QStringLiteral("%1 error: unknown method \"%2\"").arg(own, shownAs);
    QVERIFY2(!lines.filter(expected).isEmpty(), qPrintable(log.right(2000)));
    QVERIFY2(ownBytes < 4096, qPrintable(QString::number(ownBytes)));
    if (times > 1) {
        const QString figures =
            QStringLiteral(
                "%1 calls of unknown methods named with 64 KiB each logged in %2 bytes, "
                "names with line breaks, escapes and direction marks escaped")
                .arg(times)
                .arg(ownBytes);
        qInfo().noquote() << figures;
        m_figures << figures;
    }
}

// A logged-on connection sends twenty thousand calls at once and reads their replies on a
// thread of its own, while another client keeps calling: both get every answer; how long the
// other waited meanwhile is a figure (the server answers a connection in turns of a few calls).
void TestAppServerAbuse::floodingConnectionGetsTurns() {
    QVERIFY(startServer());
    const int port = m_server->port();
    const auto client = openClient(port);
    const int rows = kTypes - kAbstractTypes;
    QList<double> idle;
    for (int i = 0; i < 20; ++i) {
        idle << timedTypeList(*client, rows);
    }
    ServerCall types = serverCall(QStringLiteral("GetTypeList"));
    client->call(types);
    const QString typeName = types.packet.text(0, QStringLiteral("_TYPENAME"));

    constexpr int kFlood = 20000;
    QByteArray frames = logonFrames();
    for (int i = 0; i < kFlood; ++i) {
        frames += requestFrame(
            2 + i, serverCall(QStringLiteral("GetInfoAboutType"), {typeName, 1 + 3 * (i % 2)}));
    }
    std::atomic<bool> flooding = false;
    std::atomic<bool> done = false;
    int answered = 0;
    double floodMs = 0;
    std::unique_ptr<QThread, Joined> flooder(QThread::create([&] {
        const auto socket = rawConnection(port);
        if (socket) {
            QElapsedTimer timer;
            timer.start();
            socket->write(frames);
            flooding = true;
            for (const QCborMap &reply : readReplies(*socket, 2 + kFlood)) {
                const QCborArray refs = reply.value(QStringLiteral("refs")).toArray();
                answered += reply.value(QStringLiteral("result")).isMap() && refs.size() == 4 &&
                                    refs.at(2).toInteger() == 0
                                ? 1
                                : 0;
            }
            floodMs = timer.nsecsElapsed() / 1e6;
        }
        done = true;
    }));
    flooder->start();
    QTRY_VERIFY_WITH_TIMEOUT(flooding || done, 10000);
    QList<double> meanwhile;
    do {
        meanwhile << timedTypeList(*client, rows);
    } while (!done);
    flooder.reset();
    const QString figures =
        QStringLiteral(
            "a connection sending %1 calls at once answered in %2 ms, another "
            "client's %3 calls meanwhile median %4 ms, worst %5 ms (idle %6 ms)")
            .arg(kFlood)
            .arg(ms(floodMs))
            .arg(meanwhile.size())
            .arg(ms(median(meanwhile)))
            .arg(ms(worst(meanwhile)))
            .arg(ms(median(idle)));
    qInfo().noquote() << figures;
    QCOMPARE(answered, kFlood);
    QVERIFY(!idle.contains(-1) && !meanwhile.contains(-1));
    m_figures << figures;
}

QTEST_GUILESS_MAIN(TestAppServerAbuse)
#include "tst_appserverabuse.moc"
