#include "protocolserver.h"

#include "appserver/pdmstore.h"
#include "platform/datapacket.h"

#include <QBuffer>
#include <QCborMap>
#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QDateTime>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTextStream>
#include <QtEndian>

#include <array>
#include <cstdio>

#include <unistd.h>

namespace {

// Error codes the methods answer in ErrCode.
enum ErrCode : qint64 {
    NoError = 0,
    UnknownDatabase = 1,
    AccessDenied = 2,
    NoDatabaseChosen = 10,
    UnknownType = 20,
    UnsupportedMode = 21,
    ReplyTooLarge = 30,
};

enum class Arg { Any, Text, Integer, Boolean };

constexpr int kAcceptRetryMs = 500;
constexpr qint64 kSendChunkBytes = 64 * 1024;
// A turn of a connection ends once its replies take this much, whatever their number.
constexpr qint64 kTurnReplyBytes = 1 << 20;
// What a reply frame holds besides its result and arguments: the map, the id, the keys.
constexpr qint64 kReplyOverheadBytes = 64;
// Refused calls of one connection logged before the rest are only counted.
constexpr int kLoggedRefusals = 10;
// Characters of a name a client sent shown in a log line or a failure reply.
constexpr qsizetype kShownChars = 100;

enum MethodFlag : unsigned {
    Cacheable = 1,        // a metadata answer of the current database
    BeforeLogon = 2,      // a call of the logon, answered before it
    ErrRefs = 4,          // ErrCode and ErrText are its last two arguments
    ErrRefsOptional = 8,  // ... and may be left out
};

struct MethodSignature {
    const char *name;
    std::array<Arg, 5> args;
    int count;
    unsigned flags;
};

// Every method with the kinds of its arguments; ErrCode and ErrText (filled by the server)
// are the last two where a method has them.
constexpr std::array<MethodSignature, 11> kMethods{{
    {"WorkWithFileFromClient", {Arg::Boolean, Arg::Any, Arg::Any}, 3, BeforeLogon | ErrRefs},
    {"ApplicationVersion", {}, 0, BeforeLogon},
    {"GetDBList", {Arg::Any, Arg::Any}, 2, BeforeLogon | ErrRefs},
    {"ConnectToDBEx",
     {Arg::Text, Arg::Text, Arg::Text, Arg::Any, Arg::Any},
     5,
     BeforeLogon | ErrRefs},
    {"GetTypeList", {Arg::Any, Arg::Any}, 2, Cacheable | ErrRefs},
    {"GetInfoAboutType", {Arg::Text, Arg::Integer, Arg::Any, Arg::Any}, 4, Cacheable | ErrRefs},
    // GetInfoAboutType for every type at once: one reply instead of one per type.
    {"GetInfoAboutAllTypes", {Arg::Integer, Arg::Any, Arg::Any}, 3, Cacheable | ErrRefs},
    {"GetLinkList", {Arg::Any, Arg::Any}, 2, Cacheable | ErrRefs},
    {"GetAttributeList", {Arg::Any, Arg::Any}, 2, Cacheable | ErrRefs},
    {"GetInfoAboutCurrentBase", {Arg::Integer, Arg::Any, Arg::Any}, 3, Cacheable | ErrRefs},
    // Diagnostic: a reply of n bytes, the baseline of transfer benchmarks. Without ErrCode
    // and ErrText a refusal is a failure reply.
    {"_Blob", {Arg::Integer, Arg::Any, Arg::Any}, 3, ErrRefs | ErrRefsOptional},
}};

bool argumentFits(Arg kind, const QCborValue &value) {
    switch (kind) {
        case Arg::Any:
            return true;
        case Arg::Text:
            return value.isString();
        case Arg::Integer:
            return value.isInteger();
        case Arg::Boolean:
            return value.isBool() || value.isInteger();
    }
    return false;
}

void setErr(QCborArray &args, qint64 code, const QString &text) {
    const qsizetype n = args.size();
    args[n - 2] = code;
    args[n - 1] = text;
}

const QByteArray &resultKey() {
    static const QByteArray key = QCborValue(QStringLiteral("result")).toCbor();
    return key;
}

const QByteArray &refsKey() {
    static const QByteArray key = QCborValue(QStringLiteral("refs")).toCbor();
    return key;
}

// The "result" and "refs" pairs of a reply.
QByteArray replyBody(const QCborValue &result, const QCborArray &refs) {
    return resultKey() + result.toCbor() + refsKey() + QCborValue(refs).toCbor();
}

// The head of a CBOR byte string of `size` bytes (major type 2, the shortest length). Written
// here because Qt's writer only writes a byte string together with its bytes, and _Blob makes
// its bytes in the frame itself.
QByteArray byteStringHead(quint64 size) {
    QByteArray head;
    int lengthBytes = 0;
    if (size < 24) {
        head.append(char(0x40 | size));
    } else if (size <= 0xFF) {
        head.append(char(0x58));
        lengthBytes = 1;
    } else if (size <= 0xFFFF) {
        head.append(char(0x59));
        lengthBytes = 2;
    } else if (size <= 0xFFFFFFFFu) {
        head.append(char(0x5A));
        lengthBytes = 4;
    } else {
        head.append(char(0x5B));
        lengthBytes = 8;
    }
    for (int i = lengthBytes - 1; i >= 0; --i) {
        head.append(char((size >> (8 * i)) & 0xFF));
    }
    return head;
}

// A name a client sent, for a log line or a failure reply: cut after kShownChars characters,
// with its length, so that a megabyte of name is not written out again.
QString clipped(const QString &name) {
    if (name.size() <= kShownChars) {
        return name;
    }
    const qsizetype cut =
        name.at(kShownChars - 1).isHighSurrogate() ? kShownChars - 1 : kShownChars;
    return name.left(cut) + QStringLiteral("... (%1 characters)").arg(name.size());
}

bool needsEscape(char32_t code) {
    switch (QChar::category(code)) {
        case QChar::Other_Control:
        case QChar::Other_Format:     // direction marks and the like, which reorder what follows
        case QChar::Other_Surrogate:  // a half of a pair
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            return false;
    }
}

// A log line stays one line that shows what was sent: control and format characters are
// written as escapes (\n, \r, \t, \u{HEX}), so that a name with a line break cannot add
// a line of its own making.
QString escapedControls(const QString &line) {
    QString out;
    for (qsizetype i = 0; i < line.size(); ++i) {
        char32_t code = line.at(i).unicode();
        qsizetype units = 1;
        if (line.at(i).isHighSurrogate() && i + 1 < line.size() &&
            line.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(line.at(i), line.at(i + 1));
            units = 2;
        }
        if (!needsEscape(code)) {
            if (!out.isNull()) {
                out.append(QStringView(line).mid(i, units));
            }
        } else {
            if (out.isNull()) {
                out.reserve(line.size() + 16);
                out.append(QStringView(line).left(i));
            }
            out += code == u'\n'   ? QStringLiteral("\\n")
                   : code == u'\r' ? QStringLiteral("\\r")
                   : code == u'\t'
                       ? QStringLiteral("\\t")
                       : QStringLiteral("\\u{%1}").arg(QString::number(uint(code), 16).toUpper());
        }
        i += units - 1;
    }
    return out.isNull() ? line : out;
}

}  // namespace

// The parts of a request frame the server reads; an item of another kind reads as absent.
struct ProtocolServer::Request {
    QCborValue id;  // echoed as it came in a failure reply
    QString classId;
    QString method;
    QString account;  // of the greeting
    QCborValue args;
    bool isMap = false;

    // Reads a request item by item from the frame's stream; other keys are passed over, and of
    // a key given twice the first counts. nullopt when the frame is not CBOR at all.
    static std::optional<Request> parse(const QByteArray &payload) {
        Request request;
        QCborStreamReader reader(payload);
        if (!reader.isMap()) {
            QCborParserError error;
            QCborValue::fromCbor(payload, &error);
            return error.error == QCborError::NoError ? std::optional(request) : std::nullopt;
        }
        request.isMap = true;
        reader.enterContainer();
        enum Key { Id, Class, Method, Account, Args, Keys };
        bool seen[Keys] = {};
        while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
            if (!reader.isString()) {
                reader.next();  // a key of another kind, and then its value
                reader.next();
                continue;
            }
            const int key = Rpc::readKeyword(
                reader, {QLatin1String("id"), QLatin1String("class"), QLatin1String("method"),
                         QLatin1String("account"), QLatin1String("args")});
            if (key == Rpc::kMalformed) {
                return std::nullopt;
            }
            if (key == Rpc::kOtherItem || seen[key]) {
                reader.next();
                continue;
            }
            seen[key] = true;
            if (key == Id && reader.isUnsignedInteger() &&
                quint64(reader.toUnsignedInteger()) <= quint64(INT64_MAX)) {
                request.id = qint64(reader.toUnsignedInteger());  // the usual id, the short way
                reader.next();
                continue;
            }
            if (key == Id || key == Args) {
                (key == Id ? request.id : request.args) = QCborValue::fromCbor(reader);
                continue;
            }
            QString &text = key == Class    ? request.classId
                            : key == Method ? request.method
                                            : request.account;
            if (!reader.isString()) {
                reader.next();
            } else if (!Rpc::readText(reader, text)) {
                return std::nullopt;
            }
        }
        reader.leaveContainer();
        if (reader.lastError() != QCborError::NoError) {
            return std::nullopt;
        }
        return request;
    }
};

class ProtocolServer::ScratchWriter {
public:
    ScratchWriter() : m_buffer(&m_bytes) { m_buffer.open(QIODevice::WriteOnly); }
    // The writer, on an empty buffer.
    QCborStreamWriter &start() {
        m_bytes.clear();
        m_buffer.seek(0);
        return m_writer;
    }
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
    QCborStreamWriter m_writer{&m_buffer};
};

struct ProtocolServer::Client {
    quint64 number = 0;
    QTcpSocket *socket = nullptr;
    Rpc::FrameReader reader;
    QTimer idle;
    QString peer;
    QString account;
    QString currentDb;  // set by the first ConnectToDBEx accepted: the logon
    int refusals = 0;   // calls refused so far
    bool dropped = false;
    bool resumePending = false;  // another turn is asked for

    explicit Client(qint64 maxFrame) : reader(maxFrame) {}
};

ProtocolServer::ProtocolServer(Settings settings, QObject *parent)
    : QObject(parent),
      m_settings(std::move(settings)),
      m_replies(m_settings.replyCacheBytes),
      m_scratch(std::make_unique<ScratchWriter>()) {
    connect(&m_server, &QTcpServer::newConnection, this, &ProtocolServer::accept);
    // A failed accept (typically: out of file descriptors) makes QTcpServer stop accepting
    // for good. The waiting connections stay queued in the kernel; listen again after a pause,
    // once closing clients may have freed descriptors, without spinning while the limit holds.
    connect(&m_server, &QTcpServer::acceptError, this, [this] {
        log(QStringLiteral("cannot accept connections: %1; trying again in %2 ms")
                .arg(m_server.errorString())
                .arg(kAcceptRetryMs));
        QTimer::singleShot(kAcceptRetryMs, this, &ProtocolServer::listenAgain);
    });
    m_server.setMaxPendingConnections(256);
}

// Resuming is not enough: the listener's socket engine keeps the first error it saw and would
// report it again at the end of every later round of accepts, pausing each time. A fresh engine
// on a duplicate of the descriptor keeps the socket, its port and the connections in its queue.
void ProtocolServer::listenAgain() {
    const int duplicate = ::dup(int(m_server.socketDescriptor()));
    if (duplicate < 0) {  // still out of descriptors
        QTimer::singleShot(kAcceptRetryMs, this, &ProtocolServer::listenAgain);
        return;
    }
    m_server.close();  // closes the old descriptor only; the duplicate holds the socket
    if (!m_server.setSocketDescriptor(duplicate)) {
        log(QStringLiteral("cannot listen again: %1").arg(m_server.errorString()));
        ::close(duplicate);
    }
}

ProtocolServer::~ProtocolServer() {
    for (const auto &client : std::as_const(m_clients)) {
        client->socket->disconnect(this);
        client->socket->deleteLater();
    }
}

QString ProtocolServer::mainClassId() {
    return QStringLiteral("{392BA982-A82F-44AB-BA8A-69BE25199F73}");
}

QString ProtocolServer::secondClassId() {
    return QStringLiteral("{3D7F4F8F-F8A2-4AC5-B9E7-48CBC7CD2749}");
}

bool ProtocolServer::listen(const QHostAddress &address, quint16 port, QString *error) {
    if (!m_server.listen(address, port)) {
        if (error) {
            *error = m_server.errorString();
        }
        return false;
    }
    return true;
}

void ProtocolServer::log(const QString &line) const {
    const QString stamped =
        QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + u' ' + escapedControls(line);
    if (m_log) {
        m_log(stamped);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(stamped));
    }
}

void ProtocolServer::logRefusal(Client &client, const QString &text) const {
    ++client.refusals;
    if (client.refusals <= kLoggedRefusals) {
        log(QStringLiteral("#%1 error: %2").arg(client.number).arg(text));
    }
    if (client.refusals == kLoggedRefusals) {
        log(QStringLiteral("#%1: further refused calls of this connection are counted, not logged")
                .arg(client.number));
    }
}

qint64 ProtocolServer::queuedReplyLimit(const Client &client) const {
    return client.currentDb.isEmpty() ? m_settings.maxQueuedReplyBytesBeforeLogon
                                      : m_settings.maxQueuedReplyBytes;
}

void ProtocolServer::accept() {
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto client = std::make_shared<Client>(m_settings.maxRequestBytes);
        client->number = m_nextClient++;
        client->socket = socket;
        // Replies go out as they are written: two in a row must not wait for the client's
        // delayed acknowledgement of the first.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        client->peer =
            QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
        m_clients.insert(socket, client);
        log(QStringLiteral("#%1 connected from %2").arg(client->number).arg(client->peer));
        // The socket takes in no more than a request frame ahead of the server; a client that
        // sends faster than it is answered is held back by the connection itself.
        socket->setReadBufferSize(m_settings.maxRequestBytes + Rpc::kLengthBytes);

        Client *c = client.get();
        c->idle.setSingleShot(true);
        c->idle.setInterval(m_settings.idleTimeoutMs);
        connect(&c->idle, &QTimer::timeout, this, [this, c] {
            drop(*c, QStringLiteral("silent for %1 s").arg(m_settings.idleTimeoutMs / 1000.0));
        });
        c->idle.start();
        // A connection whose next turn is asked for waits for it.
        connect(socket, &QTcpSocket::readyRead, this, [this, c] {
            if (!c->resumePending) {
                readFrom(*c);
            }
        });
        // Queued replies drained: requests held back while the client was not reading go on.
        connect(socket, &QTcpSocket::bytesWritten, this, [this, c] {
            if (!c->resumePending && c->socket->bytesToWrite() < queuedReplyLimit(*c) / 2) {
                readFrom(*c);
            }
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, c] {
            drop(*c, c->reader.midFrame() ? QStringLiteral("disconnected in the middle of a frame")
                                          : QStringLiteral("disconnected"));
        });
    }
}

void ProtocolServer::drop(Client &client, const QString &reason) {
    if (client.dropped) {
        return;
    }
    client.dropped = true;
    if (client.refusals > kLoggedRefusals) {
        log(QStringLiteral("#%1: %2 refused calls in all").arg(client.number).arg(client.refusals));
    }
    log(QStringLiteral("#%1 closed: %2").arg(client.number).arg(reason));
    client.idle.stop();
    QTcpSocket *socket = client.socket;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    // The client goes with its socket; erase last, the caller may still hold a reference.
    QMetaObject::invokeMethod(
        this, [this, socket] { m_clients.remove(socket); }, Qt::QueuedConnection);
}

void ProtocolServer::resumeLater(Client &client) {
    if (client.resumePending) {
        return;
    }
    client.resumePending = true;
    // Posted: the event loop first serves the other connections that are ready and the turns
    // asked for before this one.
    QMetaObject::invokeMethod(
        this,
        [this, weak = std::weak_ptr<Client>(m_clients.value(client.socket))] {
            if (const std::shared_ptr<Client> c = weak.lock()) {
                c->resumePending = false;
                readFrom(*c);
            }
        },
        Qt::QueuedConnection);
}

// One turn of a connection: its requests in order, up to requestsPerTurn of them or a MiB of
// replies; then the others get theirs, and this one another after them.
void ProtocolServer::readFrom(Client &client) {
    if (client.dropped) {
        return;
    }
    client.idle.start();
    ++m_pass;
    int answered = 0;
    qint64 replied = 0;
    while (!client.dropped) {
        if (client.socket->bytesToWrite() > queuedReplyLimit(client)) {
            return;  // the client is not reading; its requests wait until it does
        }
        if ((answered >= m_settings.requestsPerTurn || replied >= kTurnReplyBytes) &&
            (client.reader.buffered() > 0 || client.socket->bytesAvailable() > 0)) {
            resumeLater(client);
            return;
        }
        // Read no more than one request frame ahead, so that a flood cannot grow the buffer.
        const qint64 room =
            m_settings.maxRequestBytes + Rpc::kLengthBytes - client.reader.buffered();
        if (room > 0 && client.socket->bytesAvailable() > 0) {
            client.reader.append(client.socket->read(room));
        }
        QByteArray payload;
        QString error;
        switch (client.reader.nextPayload(payload, &error)) {
            case Rpc::FrameReader::Status::NeedMore:
                if (client.socket->bytesAvailable() == 0 || room <= 0) {
                    return;
                }
                continue;
            case Rpc::FrameReader::Status::Error:
                log(QStringLiteral("#%1 error: %2").arg(client.number).arg(error));
                drop(client, QStringLiteral("stream cannot be trusted"));
                return;
            case Rpc::FrameReader::Status::Frame:
                break;
        }
        const std::optional<Request> request = Request::parse(payload);
        if (!request) {
            log(QStringLiteral("#%1 error: frame is not CBOR").arg(client.number));
            drop(client, QStringLiteral("stream cannot be trusted"));
            return;
        }
        const QByteArray reply = handle(client, *request);
        ++answered;
        replied += reply.size();
        client.socket->write(reply);
        // A batch of requests is answered in one pass: the replies go out as they pile up,
        // so that the client reads the first while the server works on the last.
        if (client.socket->bytesToWrite() >= kSendChunkBytes) {
            client.socket->flush();
        }
    }
}

QByteArray ProtocolServer::handle(Client &client, const Request &request) {
    const QCborValue &id = request.id;
    auto failure = [&](const QString &text) {
        logRefusal(client, text);
        return Rpc::encodeFrame(
            QCborMap{{QStringLiteral("id"), id}, {QStringLiteral("error"), text}});
    };
    if (!request.isMap || !id.isInteger()) {
        return failure(QStringLiteral("a request must be a map with an integer id"));
    }
    auto isClass = [&](const QString &served) {
        return request.classId == served ||
               request.classId.compare(served, Qt::CaseInsensitive) == 0;
    };
    if (!isClass(mainClassId()) && !isClass(secondClassId())) {
        return failure(
            QStringLiteral("class %1 is not served here").arg(clipped(request.classId).toUpper()));
    }
    const QString &method = request.method;
    if (method == u"_Hello") {
        client.account = request.account;
        return Rpc::encodeFrame(
            QCborMap{{QStringLiteral("id"), id}, {QStringLiteral("result"), true}});
    }
    QCborArray args = request.args.toArray();
    const auto signature =
        std::find_if(kMethods.begin(), kMethods.end(),
                     [&](const MethodSignature &m) { return method == QLatin1String(m.name); });
    if (signature == kMethods.end() ||
        (m_settings.typeByTypeOnly && method == u"GetInfoAboutAllTypes")) {
        return failure(QStringLiteral("unknown method \"%1\"").arg(clipped(method)));
    }
    const bool errRefsLeftOut =
        (signature->flags & ErrRefsOptional) && args.size() == signature->count - 2;
    if (!request.args.isArray() || (args.size() != signature->count && !errRefsLeftOut)) {
        return failure(QStringLiteral("%1 takes %2 arguments").arg(method).arg(signature->count));
    }
    for (int i = 0; i < args.size(); ++i) {
        if (!argumentFits(signature->args[size_t(i)], args.at(i))) {
            return failure(
                QStringLiteral("%1: argument %2 has the wrong type").arg(method).arg(i + 1));
        }
    }
    const bool errRefs = (signature->flags & ErrRefs) && !errRefsLeftOut;
    // A call the server does not answer: in ErrCode and ErrText where the method has them,
    // otherwise as a failure; logged either way.
    auto refuse = [&](qint64 code, const QString &errText, const QString &logged) {
        if (!errRefs) {
            return failure(logged);
        }
        logRefusal(client, logged);
        setErr(args, code, errText);
        return replyFrame(id.toInteger(), replyBody(QCborValue(), args));
    };
    const qint64 maxBody = m_settings.maxReplyBytes - kReplyOverheadBytes;
    auto tooLarge = [&](qint64 bytes) {
        return refuse(
            ReplyTooLarge,
            QStringLiteral("Ответ на %1 (%2 байт) больше предела сервера приложений (%3 байт)")
                .arg(method)
                .arg(bytes)
                .arg(maxBody),
            QStringLiteral("%1: a reply of %2 bytes is past the limit of %3 bytes")
                .arg(method)
                .arg(bytes)
                .arg(maxBody));
    };
    if (!(signature->flags & BeforeLogon) && client.currentDb.isEmpty()) {
        return refuse(
            NoDatabaseChosen, QStringLiteral("Не выбрана база данных ОРВАНТ"),
            QStringLiteral("%1 before a logon (ConnectToDBEx) is not answered").arg(method));
    }
    if (errRefs) {
        setErr(args, NoError, QString());
    }
    if (method == u"_Blob") {
        const qint64 size = args.at(0).toInteger();
        if (size < 0) {
            return failure(QStringLiteral("_Blob: size out of range"));
        }
        return size > maxBody ? tooLarge(size) : blobFrame(id.toInteger(), size, args);
    }

    // Metadata answers of a database are kept encoded: a load asks for them thousands of times.
    const QByteArray *keyPrefix =
        (signature->flags & Cacheable) ? metadataCache(client.currentDb) : nullptr;
    QByteArray key;
    if (keyPrefix) {
        // The database, the method and its own arguments (without ErrCode and ErrText),
        // encoded alike however the client encoded them.
        QCborStreamWriter &writer = m_scratch->start();
        writer.startArray(args.size() - 2);
        for (qsizetype i = 0; i < args.size() - 2; ++i) {
            args.at(i).toCbor(writer);
        }
        writer.endArray();
        key = *keyPrefix + method.toUtf8() + m_scratch->bytes();
        if (const CachedReply *hit = m_replies.object(key)) {
            return replyFrame(id.toInteger(), *hit);
        }
    }
    QString callFailure;
    const QCborValue result = dispatch(client, method, args, &callFailure);
    if (!callFailure.isEmpty()) {
        return failure(callFailure);
    }
    CachedReply body = replyBody(result, args);
    if (body.size() > maxBody) {
        const QByteArray refusal = tooLarge(body.size());
        if (!keyPrefix) {
            return refusal;
        }
        body = replyBody(QCborValue(), args);  // the refusal, kept as the answer
    }
    // Only the answers of what exists are kept (a made-up type name is answered, not
    // remembered), each costing its bytes; one larger than the whole cache is not kept.
    const qint64 code = errRefs ? args.at(args.size() - 2).toInteger() : NoError;
    if (keyPrefix && (code == NoError || code == ReplyTooLarge)) {
        const qsizetype cost = key.size() + body.size();
        m_replies.insert(key, new CachedReply(body), cost);
    }
    return replyFrame(id.toInteger(), body);
}

QByteArray ProtocolServer::frameHead(qint64 id, qint64 bodySize) {
    static const QByteArray idKey = QCborValue(QStringLiteral("id")).toCbor();
    m_scratch->start().append(id);
    const QByteArray &encodedId = m_scratch->bytes();
    const qint64 payloadSize = 1 + idKey.size() + encodedId.size() + bodySize;
    QByteArray frame;
    frame.reserve(Rpc::kLengthBytes + payloadSize);
    frame.resize(Rpc::kLengthBytes);
    qToBigEndian(quint32(payloadSize), frame.data());
    frame.append(char(0xA3));  // a map of three pairs
    frame += idKey;
    frame += encodedId;
    return frame;
}

// A reply frame {"id": id, "result": ..., "refs": [...]} around a body already encoded.
QByteArray ProtocolServer::replyFrame(qint64 id, const CachedReply &body) {
    QByteArray frame = frameHead(id, body.size());
    frame += body;
    return frame;
}

// _Blob's reply, its bytes made in the frame itself: made as a value, encoded and framed, a
// reply of this size would take several times its size at once.
QByteArray ProtocolServer::blobFrame(qint64 id, qint64 size, const QCborArray &refs) {
    const QByteArray head = byteStringHead(quint64(size));
    const QByteArray encodedRefs = QCborValue(refs).toCbor();
    QByteArray frame = frameHead(
        id, resultKey().size() + head.size() + size + refsKey().size() + encodedRefs.size());
    frame += resultKey();
    frame += head;
    frame.append(size, 'x');
    frame += refsKey();
    frame += encodedRefs;
    return frame;
}

const QByteArray *ProtocolServer::metadataCache(const QString &name) {
    if (name.isEmpty()) {
        return nullptr;
    }
    // A database file that was replaced (imported again) starts afresh. The requests that
    // arrived together are answered from one state of the file.
    MetadataCache &cache = m_caches[name];
    if (cache.keyPrefix.isEmpty()) {
        cache.keyPrefix = name.toUtf8() + '\0';  // no name of a file holds a NUL
    }
    if (cache.checkedInPass == m_pass) {
        return &cache.keyPrefix;
    }
    cache.checkedInPass = m_pass;
    const QFileInfo file(PdmStore::fileName(m_settings.dataDir, name));
    const QString stamp =
        file.lastModified().toString(Qt::ISODateWithMs) + u'/' + QString::number(file.size());
    if (cache.stamp != stamp) {
        if (!cache.stamp.isEmpty()) {
            const QList<QByteArray> keys = m_replies.keys();
            for (const QByteArray &key : keys) {
                if (key.startsWith(cache.keyPrefix)) {
                    m_replies.remove(key);
                }
            }
        }
        cache.stamp = stamp;
        m_databases.remove(name);
    }
    return &cache.keyPrefix;
}

PdmStore::Database *ProtocolServer::database(const QString &name) {
    auto it = m_databases.find(name);
    if (it == m_databases.end()) {
        if (!PdmStore::databaseNames(m_settings.dataDir).contains(name)) {
            return nullptr;
        }
        auto db = std::make_shared<PdmStore::Database>(PdmStore::fileName(m_settings.dataDir, name),
                                                       QStringLiteral("pdm-") + name);
        if (!db->isOpen()) {
            return nullptr;
        }
        it = m_databases.insert(name, db);
    }
    return it->get();
}

QCborValue ProtocolServer::dispatch(Client &client, const QString &method, QCborArray &args,
                                    QString *failure) {
    if (method == u"ApplicationVersion") {
        return m_settings.version;
    }
    if (method == u"WorkWithFileFromClient") {
        return {};
    }
    if (method == u"GetDBList") {
        return PdmStore::databaseNames(m_settings.dataDir).join(u',');
    }
    if (method == u"ConnectToDBEx") {
        const QString name = args.at(0).toString();
        const QString login = args.at(1).toString();
        const QString password = args.at(2).toString();
        PdmStore::Database *db = database(name);
        if (!db) {
            setErr(args, UnknownDatabase,
                   QStringLiteral("База данных \"%1\" не найдена").arg(name));
        } else if (login.isEmpty() && password.isEmpty() ? !db->admitsAccount(client.account)
                                                         : !db->admitsLogin(login, password)) {
            setErr(
                args, AccessDenied,
                login.isEmpty() && password.isEmpty()
                    ? QStringLiteral(
                          "Пользователю Windows \"%1\" закрыт доступ к базе данных \"%2\"")
                          .arg(client.account, name)
                    : QStringLiteral("Неверное имя пользователя или пароль для базы данных \"%1\"")
                          .arg(name));
        } else {
            client.currentDb = name;
        }
        return {};
    }
    PdmStore::Database *db = client.currentDb.isEmpty() ? nullptr : database(client.currentDb);
    if (!db) {
        setErr(args, NoDatabaseChosen, QStringLiteral("Не выбрана база данных ОРВАНТ"));
        return {};
    }
    if (method == u"GetTypeList") {
        return db->typeList().toCbor();
    }
    if (method == u"GetLinkList") {
        return db->linkList().toCbor();
    }
    if (method == u"GetAttributeList") {
        return db->attributeList().toCbor();
    }
    if (method == u"GetInfoAboutCurrentBase") {
        if (args.at(0).toInteger() != 61) {
            setErr(args, UnsupportedMode,
                   QStringLiteral("Неподдерживаемый запрос %1").arg(args.at(0).toInteger()));
            return {};
        }
        return db->typeHierarchy().toCbor();
    }
    if (method == u"GetInfoAboutAllTypes") {
        const qint64 mode = args.at(0).toInteger();
        if (mode != 1 && mode != 4) {
            setErr(args, UnsupportedMode, QStringLiteral("Неподдерживаемый режим %1").arg(mode));
            return {};
        }
        return db->allTypeDetails(int(mode)).toCbor();
    }
    if (method == u"GetInfoAboutType") {
        const QString type = args.at(0).toString();
        const qint64 mode = args.at(1).toInteger();
        if (mode != 1 && mode != 4) {
            setErr(args, UnsupportedMode, QStringLiteral("Неподдерживаемый режим %1").arg(mode));
            return {};
        }
        const auto packet = mode == 1 ? db->typeAttributes(type) : db->typeLinks(type);
        if (!packet) {
            setErr(args, UnknownType,
                   QStringLiteral("Тип \"%1\" не найден в базе данных \"%2\"")
                       .arg(type, client.currentDb));
            return {};
        }
        return packet->toCbor();
    }
    *failure = QStringLiteral("method \"%1\" has no handler").arg(method);
    return {};
}
