/*
 * Carries calls to an application server over TCP as length-prefixed CBOR frames. AppServerSocket
 * owns one socket and one frame reader: open() connects, sends a _Hello greeting and reads its
 * reply, while tryAll() writes a whole batch of request frames with consecutive ids and then reads
 * the replies in that same order, checking each id. Every transport failure closes the socket and
 * throws ComError. TRemoteConnection holds four such sockets, a main and a second one per
 * connection type, picks the pair by m_connectionType, and runs main-server calls through a
 * reconnect-and-repeat path when a Reconnection is set. One wait hook is shared by every socket in
 * the process.
 */
#include "remoteconnection.h"

#include "control/servers/connectionstring.h"
#include "platform/accounts.h"
#include "platform/com.h"
#include "platform/registrystore.h"

#include <QBuffer>
#include <QCborMap>
#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QDeadlineTimer>
#include <QtEndian>

#include <algorithm>
#include <array>

namespace {

// Upper bound on one reply frame, given to each FrameReader: 512 << 20 is 536870912 bytes, 512
// MiB.
constexpr qint64 kMaxReplyBytes = qint64(512) << 20;

// Milliseconds as seconds with at most three significant digits for messages: 30000 gives "30",
// 1500 gives "1.5".
QString seconds(int ms) {
    return QString::number(ms / 1000.0, 'g', 3);
}

// The arguments after a call, mostly texts and integers: those are read the short way, the
// rest as values. False for bad UTF-8.
bool readRefs(QCborStreamReader &reader, QCborArray &refs) {
    reader.enterContainer();
    // The loop also stops at the first stream error; any failure other than bad UTF-8 is then
    // reported by the answer of leaveContainer.
    while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
        QString text;
        // An unsigned value above INT64_MAX would not fit qint64, so it falls to the last branch
        // and is kept as a full CBOR value; negative integers go there too.
        if (reader.isUnsignedInteger() &&
            quint64(reader.toUnsignedInteger()) <= quint64(INT64_MAX)) {
            refs.append(qint64(reader.toUnsignedInteger()));
            // toUnsignedInteger only reads the item; next() moves past it.
            reader.next();
        } else if (reader.isString()) {
            if (!Rpc::readText(reader, text)) {
                return false;
            }
            refs.append(text);
        } else {
            refs.append(QCborValue::fromCbor(reader));
        }
    }
    return reader.leaveContainer();
}

}  // namespace

ServerCall serverCall(const QString &method, const QCborArray &args) {
    // Result, packet and refusal start empty and hasPacket false.
    ServerCall call{method, args, {}, {}, false, {}};
    // The two placeholders become the last two arguments, which errCode() and errText() read once
    // the server's refs replace the arguments.
    call.args.append(QCborValue(0));          // ErrCode
    call.args.append(QCborValue(QString()));  // ErrText
    return call;
}

// ---- AppServerSocket -------------------------------------------------------------------------

namespace {

// A function-local static: one hook for every AppServerSocket in the process, set and cleared
// through setWaitHook.
std::function<void()> &waitHook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

void AppServerSocket::setWaitHook(std::function<void()> hook) {
    waitHook() = std::move(hook);
}

// Without a hook the wait runs in one piece. With one, a 5000 ms limit runs as up to fifty 100 ms
// waits, with the hook called after each slice that merely timed out.
bool AppServerSocket::waitInSlices(const std::function<bool(int)> &wait, int ms) {
    if (!waitHook()) {
        return wait(ms);
    }
    constexpr int kSliceMs = 100;
    const QDeadlineTimer deadline(ms);
    for (;;) {
        // A negative ms gives a deadline that never expires; remainingTime is then -1, so the
        // slice is -1, a wait without a limit.
        const int left = int(deadline.remainingTime());
        if (wait(std::min(left, kSliceMs))) {
            return true;
        }
        // Only the slice ran out: anything else (an error, a connection closed) is the answer.
        if (m_socket->error() != QAbstractSocket::SocketTimeoutError || deadline.hasExpired()) {
            return false;
        }
        // The hook is copied before it runs, so a hook that replaces or clears itself still runs
        // to its end.
        if (const std::function<void()> hook = waitHook()) {
            hook();
        }
    }
}

AppServerSocket::~AppServerSocket() {
    close();
}

void AppServerSocket::setTimeouts(int connectMs, int replyMs) {
    m_connectTimeoutMs = connectMs;
    m_replyTimeoutMs = replyMs;
}

QString AppServerSocket::where() const {
    return QStringLiteral("%1:%2").arg(m_host, QString::number(m_port));
}

// Closing before the throw means no socket is left open with a stream that may be out of step;
// this never returns.
void AppServerSocket::fail(const QString &message, HResult result) {
    close();
    throw ComError(result, message);
}

bool AppServerSocket::isOpen() const {
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

QString AppServerSocket::lostReason() const {
    // Empty when no socket exists (never opened, or dropped by close()), while still connected, or
    // when the socket recorded no error.
    if (!m_socket || isOpen() || m_socket->error() == QAbstractSocket::UnknownSocketError) {
        return {};
    }
    return QStringLiteral("%1: %2").arg(where(), m_socket->errorString());
}

void AppServerSocket::close() {
    if (m_socket) {
        // abort drops unsent data at once instead of waiting for a graceful close; reset destroys
        // the socket, so isOpen() turns false.
        m_socket->abort();
        m_socket.reset();
    }
    // The reader goes as well: bytes of a half-read reply must not be taken as the start of the
    // next connection's stream.
    m_reader.reset();
}

void AppServerSocket::open() {
    // Always starts from closed, so an open connection is replaced.
    close();
    if (m_host.isEmpty()) {
        fail(QStringLiteral("Не задан компьютер сервера приложений"));
    }
    m_socket = std::make_unique<QTcpSocket>();
    // A new reader and byte count per connection; m_nextId is not reset, so ids keep growing
    // across reopenings.
    m_reader = std::make_unique<Rpc::FrameReader>(kMaxReplyBytes);
    m_bytesReceived = 0;
    m_socket->connectToHost(m_host, quint16(m_port));
    if (!waitInSlices([this](int ms) { return m_socket->waitForConnected(ms); },
                      m_connectTimeoutMs)) {
        // After a failed wait, a timeout error means the host did not answer in time; any other
        // error is reported with the socket's own text.
        const bool timedOut = m_socket->error() == QAbstractSocket::SocketTimeoutError;
        fail(timedOut ? QStringLiteral("Сервер приложений %1 не ответил за %2 с")
                            .arg(where(), seconds(m_connectTimeoutMs))
                      : QStringLiteral("Не удалось соединиться с сервером приложений %1: %2")
                            .arg(where(), m_socket->errorString()));
    }
    // A request goes out as it is written, not after the acknowledgement of the last one (a
    // socket takes the option once it is connected).
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The greeting names the server class and the account the client runs under.
    const qint64 id = m_nextId++;
    // The greeting uses an id from the same counter as every call, so its reply is matched like
    // any other.
    const QCborMap hello{{QStringLiteral("id"), id},
                         {QStringLiteral("class"), m_classId},
                         {QStringLiteral("method"), QStringLiteral("_Hello")},
                         {QStringLiteral("account"), Accounts::currentAccount().qualified()}};
    m_socket->write(Rpc::encodeFrame(hello));
    // A non-empty error in the greeting's reply means the server refused the connection.
    const Reply reply = readReply(id, QStringLiteral("_Hello"));
    if (!reply.error.isEmpty()) {
        fail(QStringLiteral("Сервер приложений %1 отказал в соединении: %2")
                 .arg(where(), reply.error));
    }
}

QCborValue AppServerSocket::call(ServerCall &serverCall) {
    // One call as a batch of one; the result, packet, refusal and refreshed args are moved back
    // into serverCall. callAll throws on a refusal before that move, so a refused call leaves
    // serverCall as it was passed.
    QList<ServerCall> calls{serverCall};
    callAll(calls);
    serverCall = std::move(calls.first());
    return serverCall.result;
}

QCborValue AppServerSocket::call(const QString &method, QCborArray &args) {
    ServerCall one{method, args, {}, {}, false, {}};
    call(one);
    // The caller's args receive the server's refs.
    args = one.args;
    return one.result;
}

void AppServerSocket::tryAll(QList<ServerCall> &calls, const std::function<void()> &meanwhile) {
    // Checked before anything is written, with HR::Disconnected, so TRemoteConnection can
    // reconnect and repeat the batch.
    if (!isOpen()) {
        fail(QStringLiteral("Нет соединения с сервером приложений %1").arg(where()),
             HR::Disconnected);
    }
    // Ids run firstId, firstId + 1, ... in the order of calls; the read loop below expects the
    // replies in exactly that order.
    const qint64 firstId = m_nextId;
    // The request frames of a batch, {"id", "class", "method", "args"} each, written one after
    // the other through one writer: a metadata load sends thousands.
    QByteArray frames;
    {
        QBuffer buffer(&frames);
        buffer.open(QIODevice::WriteOnly);
        QCborStreamWriter writer(&buffer);
        for (const ServerCall &c : calls) {
            const qint64 start = buffer.pos();
            // Room for the length prefix is reserved, then overwritten once the map is written.
            buffer.write(QByteArray(Rpc::kLengthBytes, '\0'));
            writer.startMap(4);
            writer.append(QLatin1String("id"));
            writer.append(m_nextId++);
            writer.append(QLatin1String("class"));
            writer.append(m_classId);
            writer.append(QLatin1String("method"));
            writer.append(c.method);
            writer.append(QLatin1String("args"));
            QCborValue(c.args).toCbor(writer);
            writer.endMap();
            // The prefix is the payload length alone, big-endian: with start 0 and a 40-byte map,
            // pos is kLengthBytes + 40 and the prefix holds 40.
            qToBigEndian(quint32(buffer.pos() - start - Rpc::kLengthBytes), frames.data() + start);
        }
    }
    // The whole batch goes into the socket's write buffer at once; readReply pushes out what
    // remains while it waits.
    m_socket->write(frames);
    if (meanwhile) {
        // flush sends as much as the socket takes now, so the server can start working while
        // meanwhile runs.
        m_socket->flush();
        try {
            meanwhile();
        } catch (...) {
            close();
            throw;
        }
    }
    // Every reply is read, refused calls too, so that the stream stays in step.
    for (qsizetype i = 0; i < calls.size(); ++i) {
        // A reply with another id fails the whole batch through parseReply, closing the
        // connection.
        Reply reply = readReply(firstId + i, calls[i].method);
        // refusal is overwritten on every call, so a list reused from an earlier try starts clean.
        calls[i].refusal = reply.error;
        if (!reply.error.isEmpty()) {
            continue;
        }
        calls[i].result = reply.result;
        calls[i].packet = std::move(reply.packet);
        calls[i].hasPacket = reply.hasPacket;
        // Refs replace args only when the counts match: a reply with no refs leaves the arguments
        // as they were sent.
        if (reply.refs.size() == calls[i].args.size()) {
            calls[i].args = reply.refs;
        }
    }
}

void AppServerSocket::callAll(QList<ServerCall> &calls, const std::function<void()> &meanwhile) {
    tryAll(calls, meanwhile);
    // The whole batch is read before the first refusal is raised, so the stream stays in step.
    raiseRefusals(calls);
}

void AppServerSocket::raiseRefusals(const QList<ServerCall> &calls) const {
    // Only the first refused call is reported; the socket stays open, as all replies were read.
    for (const ServerCall &c : calls) {
        if (!c.refusal.isEmpty()) {
            throw ComError(HR::Fail, QStringLiteral("Сервер приложений %1: ошибка вызова %2: %3")
                                         .arg(where(), c.method, c.refusal));
        }
    }
}

AppServerSocket::Reply AppServerSocket::parseReply(const QByteArray &payload, qint64 id,
                                                   const QString &method) {
    // Parsed as a stream: table results go straight into their packet.
    Reply reply;
    QCborStreamReader reader(payload);
    // -1 marks an id never seen; as ids start at 1, a reply without an id fails the id check
    // below.
    qint64 replyId = -1;
    QString problem;
    if (!reader.isMap() || !reader.enterContainer()) {
        problem = QStringLiteral("a reply must be a map");
    }
    // Parsing stops at the first problem; a key that repeats overwrites what an earlier one set.
    while (problem.isEmpty() && reader.hasNext()) {
        enum Key { Id, Error, Result, Refs };
        const int key = Rpc::readKeyword(reader, {QLatin1String("id"), QLatin1String("error"),
                                                  QLatin1String("result"), QLatin1String("refs")});
        // Any pairing of key and value kind not handled here, such as an id that is not an
        // integer, ends parsing as an unexpected item.
        if (key == Id && reader.isInteger()) {
            replyId = reader.toInteger();
            reader.next();
        } else if (key == Error && reader.isString()) {
            if (!Rpc::readText(reader, reply.error)) {
                problem = QStringLiteral("an error text that is not UTF-8");
            } else if (reply.error.isEmpty()) {
                // An empty error text still marks a refusal, since callers test refusal by
                // emptiness, so it is replaced by "?".
                reply.error = QStringLiteral("?");
            }
        } else if (key == Result && reader.isMap()) {
            // A map result is read straight into the packet; DataPacket::read reports trouble
            // through problem, and its answer sets hasPacket.
            reply.hasPacket = DataPacket::read(reader, reply.packet, &problem);
        } else if (key == Result) {
            // Any other result kind is kept as a whole CBOR value.
            reply.result = QCborValue::fromCbor(reader);
        } else if (key == Refs && reader.isArray()) {
            if (!readRefs(reader, reply.refs)) {
                problem = QStringLiteral("arguments that are not well-formed");
            }
        } else {
            problem = QStringLiteral("an unexpected item");
        }
    }
    // A stream error that ended the loop early, such as a truncated payload, still counts as a
    // damaged reply.
    if (problem.isEmpty() && reader.lastError() != QCborError::NoError) {
        problem = reader.lastError().toString();
    }
    if (!problem.isEmpty()) {
        fail(QStringLiteral("Сервер приложений %1 прислал повреждённый ответ: %2")
                 .arg(where(), problem));
    }
    // Checked only after a well-formed reply, so corruption is reported before a wrong id.
    if (replyId != id) {
        fail(QStringLiteral("Сервер приложений %1 ответил не на тот запрос (метод %2)")
                 .arg(where(), method));
    }
    return reply;
}

AppServerSocket::Reply AppServerSocket::readReply(qint64 id, const QString &method) {
    while (true) {
        QByteArray payload;
        QString error;
        // Frames already buffered by an earlier read are parsed before the socket is touched
        // again; one read can bring several replies of a batch.
        switch (m_reader->nextPayload(payload, &error)) {
            case Rpc::FrameReader::Status::Frame:
                return parseReply(payload, id, method);
            case Rpc::FrameReader::Status::Error:
                // fail never returns, so this case does not fall through.
                fail(QStringLiteral("Сервер приложений %1 прислал повреждённый ответ: %2")
                         .arg(where(), error));
            case Rpc::FrameReader::Status::NeedMore:
                break;
        }
        // Send what is queued, then wait for more of the reply; each wait has its limit.
        if (m_socket->bytesToWrite() > 0 &&
            !waitInSlices(
                [this](int ms) {
                    // The hook's event processing may have sent the rest meanwhile.
                    return m_socket->bytesToWrite() == 0 || m_socket->waitForBytesWritten(ms);
                },
                m_replyTimeoutMs) &&
            m_socket->state() != QAbstractSocket::ConnectedState) {
            fail(QStringLiteral("Соединение с сервером приложений %1 разорвано (метод %2)")
                     .arg(where(), method),
                 HR::Disconnected);
        }
        // Each wait gets the full m_replyTimeoutMs, so the limit applies to each stretch without
        // progress, not to the whole reply.
        if (m_socket->bytesAvailable() == 0 &&
            !waitInSlices(
                [this](int ms) {
                    // The hook's event processing may have read what came meanwhile.
                    return m_socket->bytesAvailable() > 0 || m_socket->waitForReadyRead(ms);
                },
                m_replyTimeoutMs)) {
            // A timeout on a live connection raises the default HR::Fail, so it is not repeated;
            // anything else is treated as a lost connection.
            if (m_socket->error() == QAbstractSocket::SocketTimeoutError &&
                m_socket->state() == QAbstractSocket::ConnectedState) {
                fail(QStringLiteral("Сервер приложений %1 не ответил за %2 с (метод %3)")
                         .arg(where(), seconds(m_replyTimeoutMs), method));
            }
            fail(QStringLiteral("Соединение с сервером приложений %1 разорвано (метод %2)")
                     .arg(where(), method),
                 HR::Disconnected);
        }
        // Everything available is handed to the reader, and the loop tries for a whole frame
        // again.
        const QByteArray bytes = m_socket->readAll();
        m_bytesReceived += bytes.size();
        m_reader->append(bytes);
    }
}

// ---- TRemoteConnection -----------------------------------------------------------------------

TRemoteConnection::TRemoteConnection() = default;

TRemoteConnection::~TRemoteConnection() = default;

// Per-user first, then machine; the first REG_SZ value holding a port from 1 to 65535 wins, and
// otherwise the default port is used.
int TRemoteConnection::dcomPort(const QString &computer) {
    const RegistryStore store = RegistryStore::fromEnvironment();
    const QString key = QStringLiteral("Software\\Delvarn\\Orvant\\DcomPorts");
    for (const RegistryRoot root : {RegistryRoot::CurrentUser, RegistryRoot::LocalMachine}) {
        const auto value = store.value(root, key, computer);
        if (value && value->type == REG_SZ) {
            bool ok = false;
            // NUL characters are removed and whitespace trimmed, so " 5000\0" gives 5000.
            const int port = QString::fromUtf8(value->data).remove(QChar(0)).trimmed().toInt(&ok);
            if (ok && port > 0 && port <= 65535) {
                return port;
            }
        }
    }
    return kDcomDefaultPort;
}

void TRemoteConnection::setHost(const QString &host) {
    // Type 0 looks up the port once and gives host and port to both DCOM-kind sockets; any other
    // type sets only the hosts, and the ports come from setPort.
    if (m_connectionType == 0) {
        const int port = dcomPort(host);
        for (AppServerSocket *s : {&m_mainDcom, &m_secondDcom}) {
            s->setHost(host);
            s->setPort(port);
        }
    } else {
        m_mainSocket.setHost(host);
        m_secondSocket.setHost(host);
    }
}

void TRemoteConnection::setPort(int port) {
    // Other types are ignored, since type 0 takes its port from the registry store in setHost.
    if (m_connectionType == 1) {
        m_mainSocket.setPort(port);
        m_secondSocket.setPort(port);
    }
}

void TRemoteConnection::setServerGUID(const QString &guid) {
    m_mainDcom.setClassId(guid);
    m_mainSocket.setClassId(guid);
}

void TRemoteConnection::setWFServerGUID(const QString &guid) {
    m_secondDcom.setClassId(guid);
    m_secondSocket.setClassId(guid);
}

bool TRemoteConnection::Connected() const {
    if (m_connectionType == 0) {
        // Both connections of the current type must be open.
        return m_mainDcom.isOpen() && m_secondDcom.isOpen();
    }
    return m_mainSocket.isOpen() && m_secondSocket.isOpen();
}

QString TRemoteConnection::lostReason() const {
    // The main connection is asked first, so its reason wins when both were lost.
    for (const AppServerSocket *s : m_connectionType == 0
                                        ? std::array{&m_mainDcom, &m_secondDcom}
                                        : std::array{&m_mainSocket, &m_secondSocket}) {
        if (const QString reason = s->lostReason(); !reason.isEmpty()) {
            return reason;
        }
    }
    return {};
}

void TRemoteConnection::setConnected(bool connected) {
    if (!connected) {
        // All four are closed whatever the type, so switching types leaves no stray connection.
        for (AppServerSocket *s : {&m_mainDcom, &m_mainSocket, &m_secondDcom, &m_secondSocket}) {
            s->close();
        }
        return;
    }
    if (m_connectionType == 0) {
        // The main connection opens first; if the second then fails, the main stays open until
        // something closes it, as reconnect does.
        m_mainDcom.open();
        m_secondDcom.open();
    } else {
        m_mainSocket.open();
        m_secondSocket.open();
    }
}

AppServerSocket &TRemoteConnection::mainSocket() {
    // Any type other than 0 uses the socket pair.
    return m_connectionType == 0 ? m_mainDcom : m_mainSocket;
}

AppServerSocket &TRemoteConnection::AppServer() {
    AppServerSocket &main = mainSocket();
    if (!main.isOpen()) {
        const QString lost = main.lostReason();
        // The message carries the recorded reason, or else just host:port.
        throw ComError(
            HR::Disconnected,
            QStringLiteral("Нет соединения с сервером приложений ") +
                (lost.isEmpty() ? QStringLiteral("%1:%2").arg(main.host()).arg(main.port())
                                : lost));
    }
    return main;
}

void TRemoteConnection::setReconnection(Reconnection reconnection) {
    m_reconnection = std::move(reconnection);
}

void TRemoteConnection::reconnect() {
    for (;;) {
        QString failure;
        try {
            // Closing first makes each try start from closed connections of both types.
            setConnected(false);
            setConnected(true);
            m_reconnection.restore(AppServer());
            return;
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());  // ComError keeps its text as UTF-8
        }
        setConnected(false);  // a half-made connection is not left behind
        // Without retry the first failure is final and raised as HR::Fail.
        if (!m_reconnection.retry) {
            throw ComError(HR::Fail, failure);
        }
        // retry answering true runs another full try; false raises HR::Abort with the same text.
        if (!m_reconnection.retry(failure)) {
            throw ComError(HR::Abort, failure);
        }
    }
}

void TRemoteConnection::onMainServer(const std::function<void(AppServerSocket &)> &calls) {
    // Without restore there is no reconnecting and no repeat: a closed connection raises as
    // AppServer() does.
    if (!m_reconnection.restore) {
        calls(AppServer());
        return;
    }
    // A connection known to be lost is restored before the call; one the server closed
    // unnoticed fails the call, which is then made once more.
    if (!Connected()) {
        reconnect();
    } else {
        try {
            calls(AppServer());
            return;
        } catch (const ComError &failure) {
            // Only HR::Disconnected is repeated: a reply timeout and a refusal both raise
            // HR::Fail.
            if (failure.result() != HR::Disconnected) {
                throw;
            }
        }
        reconnect();
    }
    // A failure on this second run is not caught and reaches the caller.
    calls(AppServer());
}

QCborValue TRemoteConnection::call(ServerCall &serverCall) {
    onMainServer([&](AppServerSocket &server) { server.call(serverCall); });
    // The result is taken from serverCall, which the call filled in place.
    return serverCall.result;
}

QCborValue TRemoteConnection::call(const QString &method, QCborArray &args) {
    QCborValue result;
    onMainServer([&](AppServerSocket &server) { result = server.call(method, args); });
    return result;
}

void TRemoteConnection::callAll(QList<ServerCall> &calls, const std::function<void()> &meanwhile) {
    tryAll(calls, meanwhile);
    // Answered: a connection the server closed right after does not fail these calls.
    mainSocket().raiseRefusals(calls);
}

void TRemoteConnection::tryAll(QList<ServerCall> &calls, const std::function<void()> &meanwhile) {
    // A repeat sends the calls as they were, not as a failed try left them.
    const QList<ServerCall> sent = calls;
    onMainServer([&](AppServerSocket &server) {
        // Each run starts from the copy made before the first try.
        calls = sent;
        server.tryAll(calls, meanwhile);
    });
}

void TRemoteConnection::SetConnectionParams(const QString &text) {
    m_connectionString = text;
    const QString port = vrAddConnection::GetConnParamValue(text, QStringLiteral("Port"));
    if (!port.isEmpty()) {
        bool ok = false;
        const int number = port.toInt(&ok);
        // Any value from 0 to 65535 passes.
        if (!ok || number < 0 || number > 65535) {
            throw ComError(
                HR::Fail, QStringLiteral("Порт сервера приложений \"%1\" задан неверно").arg(port));
        }
        // The type is set before setHost and setPort, since both branch on it.
        setConnectionType(1);
        setHost(vrAddConnection::GetConnParamValue(text, QStringLiteral("Host")));
        setPort(number);
    } else {
        setConnectionType(0);
        // Without a port the whole text is taken as the computer name.
        setHost(text);
    }
}

void TRemoteConnection::setServerParams(const QString &text) {
    SetConnectionParams(text);
    setServerGUID(QLatin1String(kServerGUID));
    setWFServerGUID(QLatin1String(kWFServerGUID));
}

void TRemoteConnection::setTimeouts(int connectMs, int replyMs) {
    // Each socket reads these fields at its next wait, so an open connection follows them too.
    for (AppServerSocket *s : {&m_mainDcom, &m_mainSocket, &m_secondDcom, &m_secondSocket}) {
        s->setTimeouts(connectMs, replyMs);
    }
}
