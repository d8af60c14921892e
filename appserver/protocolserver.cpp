#include "protocolserver.h"

#include "appserver/pdmstore.h"
#include "platform/datapacket.h"

#include <QCborMap>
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
};

enum class Arg { Any, Text, Integer, Boolean };

constexpr int kAcceptRetryMs = 500;

struct MethodSignature {
    const char *name;
    std::array<Arg, 5> args;
    int count;
    bool cacheable = false;  // a metadata answer of the current database
};

// Every method with the kinds of its arguments; ErrCode and ErrText (filled by the server)
// are the last two where a method has them.
constexpr std::array<MethodSignature, 10> kMethods{{
    {"WorkWithFileFromClient", {Arg::Boolean, Arg::Any, Arg::Any}, 3},
    {"ApplicationVersion", {}, 0},
    {"GetDBList", {Arg::Any, Arg::Any}, 2},
    {"ConnectToDBEx", {Arg::Text, Arg::Text, Arg::Text, Arg::Any, Arg::Any}, 5},
    {"GetTypeList", {Arg::Any, Arg::Any}, 2, true},
    {"GetInfoAboutType", {Arg::Text, Arg::Integer, Arg::Any, Arg::Any}, 4, true},
    {"GetLinkList", {Arg::Any, Arg::Any}, 2, true},
    {"GetAttributeList", {Arg::Any, Arg::Any}, 2, true},
    {"GetInfoAboutCurrentBase", {Arg::Integer, Arg::Any, Arg::Any}, 3, true},
    // Diagnostic: a reply of n bytes, the baseline of transfer benchmarks.
    {"_Blob", {Arg::Integer}, 1},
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

}  // namespace

struct ProtocolServer::Client {
    quint64 number = 0;
    QTcpSocket *socket = nullptr;
    Rpc::FrameReader reader;
    QTimer idle;
    QString peer;
    QString account;
    QString currentDb;
    bool dropped = false;

    explicit Client(qint64 maxFrame) : reader(maxFrame) {}
};

ProtocolServer::ProtocolServer(Settings settings, QObject *parent)
    : QObject(parent), m_settings(std::move(settings)) {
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
    const QString stamped = QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + u' ' + line;
    if (m_log) {
        m_log(stamped);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(stamped));
    }
}

void ProtocolServer::accept() {
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto client = std::make_shared<Client>(m_settings.maxRequestBytes);
        client->number = m_nextClient++;
        client->socket = socket;
        client->peer =
            QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
        m_clients.insert(socket, client);
        log(QStringLiteral("#%1 connected from %2").arg(client->number).arg(client->peer));

        Client *c = client.get();
        c->idle.setSingleShot(true);
        c->idle.setInterval(m_settings.idleTimeoutMs);
        connect(&c->idle, &QTimer::timeout, this, [this, c] {
            drop(*c, QStringLiteral("silent for %1 s").arg(m_settings.idleTimeoutMs / 1000.0));
        });
        c->idle.start();
        connect(socket, &QTcpSocket::readyRead, this, [this, c] { readFrom(*c); });
        // Queued replies drained: requests held back while the client was not reading go on.
        connect(socket, &QTcpSocket::bytesWritten, this, [this, c] {
            if (c->socket->bytesToWrite() < m_settings.maxQueuedReplyBytes / 2) {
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

void ProtocolServer::readFrom(Client &client) {
    if (client.dropped) {
        return;
    }
    client.idle.start();
    while (!client.dropped) {
        if (client.socket->bytesToWrite() > m_settings.maxQueuedReplyBytes) {
            return;  // the client is not reading; its requests wait until it does
        }
        // Read no more than one request frame ahead, so that a flood cannot grow the buffer.
        const qint64 room =
            m_settings.maxRequestBytes + Rpc::kLengthBytes - client.reader.buffered();
        if (room > 0 && client.socket->bytesAvailable() > 0) {
            client.reader.append(client.socket->read(room));
        }
        QCborValue request;
        QString error;
        switch (client.reader.next(request, &error)) {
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
                client.socket->write(handle(client, request));
                break;
        }
    }
}

QByteArray ProtocolServer::handle(Client &client, const QCborValue &request) {
    const QCborValue id = request[QStringLiteral("id")];
    auto failure = [&](const QString &text) {
        log(QStringLiteral("#%1 error: %2").arg(client.number).arg(text));
        return Rpc::encodeFrame(
            QCborMap{{QStringLiteral("id"), id}, {QStringLiteral("error"), text}});
    };
    if (!request.isMap() || !id.isInteger()) {
        return failure(QStringLiteral("a request must be a map with an integer id"));
    }
    const QString classId = request[QStringLiteral("class")].toString().toUpper();
    if (classId != mainClassId() && classId != secondClassId()) {
        return failure(QStringLiteral("class %1 is not served here").arg(classId));
    }
    const QString method = request[QStringLiteral("method")].toString();
    if (method == u"_Hello") {
        client.account = request[QStringLiteral("account")].toString();
        return Rpc::encodeFrame(
            QCborMap{{QStringLiteral("id"), id}, {QStringLiteral("result"), true}});
    }
    QCborArray args = request[QStringLiteral("args")].toArray();
    const auto signature =
        std::find_if(kMethods.begin(), kMethods.end(),
                     [&](const MethodSignature &m) { return method == QLatin1String(m.name); });
    if (signature == kMethods.end()) {
        return failure(QStringLiteral("unknown method \"%1\"").arg(method));
    }
    if (!request[QStringLiteral("args")].isArray() || args.size() != signature->count) {
        return failure(QStringLiteral("%1 takes %2 arguments").arg(method).arg(signature->count));
    }
    for (int i = 0; i < signature->count; ++i) {
        if (!argumentFits(signature->args[size_t(i)], args.at(i))) {
            return failure(
                QStringLiteral("%1: argument %2 has the wrong type").arg(method).arg(i + 1));
        }
    }

    // Metadata answers of a database are kept encoded: a load asks for them thousands of times.
    QHash<QByteArray, CachedReply> *cache =
        signature->cacheable ? metadataCache(client.currentDb) : nullptr;
    QByteArray key;
    if (cache) {
        QCborArray own = args;  // the arguments without ErrCode and ErrText
        own.removeLast();
        own.removeLast();
        key = method.toUtf8() + QCborValue(own).toCbor();
        if (const auto hit = cache->constFind(key); hit != cache->cend()) {
            return replyFrame(id.toInteger(), hit->result, hit->refs);
        }
    }
    QString callFailure;
    const QCborValue result = dispatch(client, method, args, &callFailure);
    if (!callFailure.isEmpty()) {
        return failure(callFailure);
    }
    const QByteArray encoded = result.toCbor();
    if (cache) {
        cache->insert(key, CachedReply{encoded, args});
    }
    return replyFrame(id.toInteger(), encoded, args);
}

// A reply frame around a result that is already encoded.
QByteArray ProtocolServer::replyFrame(qint64 id, const QByteArray &encodedResult,
                                      const QCborArray &refs) {
    static const QByteArray idKey = QCborValue(QStringLiteral("id")).toCbor();
    static const QByteArray resultKey = QCborValue(QStringLiteral("result")).toCbor();
    static const QByteArray refsKey = QCborValue(QStringLiteral("refs")).toCbor();
    QByteArray payload;
    payload.reserve(encodedResult.size() + 64);
    payload.append(char(0xA3));  // a map of three pairs
    payload += idKey + QCborValue(id).toCbor();
    payload += resultKey + encodedResult;
    payload += refsKey + QCborValue(refs).toCbor();
    QByteArray frame(Rpc::kLengthBytes, Qt::Uninitialized);
    qToBigEndian(quint32(payload.size()), frame.data());
    return frame + payload;
}

QHash<QByteArray, ProtocolServer::CachedReply> *ProtocolServer::metadataCache(const QString &name) {
    if (name.isEmpty()) {
        return nullptr;
    }
    // A database file that was replaced (imported again) starts a fresh cache.
    const QFileInfo file(PdmStore::fileName(m_settings.dataDir, name));
    const QString stamp =
        file.lastModified().toString(Qt::ISODateWithMs) + u'/' + QString::number(file.size());
    MetadataCache &cache = m_caches[name];
    if (cache.stamp != stamp) {
        cache.stamp = stamp;
        cache.replies.clear();
        m_databases.remove(name);
    }
    return &cache.replies;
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
    if (method == u"_Blob") {
        const qint64 size = args.at(0).toInteger();
        if (size < 0 || size > 256 << 20) {
            *failure = QStringLiteral("_Blob: size out of range");
            return {};
        }
        return QByteArray(size, 'x');
    }
    setErr(args, NoError, QString());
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
