#pragma once

#include "platform/rpcframing.h"

#include <QCache>
#include <QCborArray>
#include <QCborValue>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>

#include <memory>

class QTcpSocket;
namespace PdmStore {
class Database;
}

// The application server: answers the PDM methods by name over TCP for the main and the second
// server class. One thread serves every client: requests are short database reads, replies
// are queued per client, and a client that sends half a frame, stops reading, stays silent or
// sends a flood of requests holds up nobody else: a connection gets a turn of a few requests
// at a time, and the others theirs between its turns.
//
// A connection is logged on from the first ConnectToDBEx the server accepts on it until it
// closes. Before that it is answered only the greeting and the calls of a logon
// (WorkWithFileFromClient, ApplicationVersion, GetDBList, ConnectToDBEx); any other method is
// refused, with ErrCode 10 where the method has ErrCode.
class ProtocolServer : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString dataDir;
        QString version = QStringLiteral("20240115");
        int idleTimeoutMs = 10 * 60 * 1000;     // a silent client is dropped after this
        qint64 maxRequestBytes = 1 << 20;       // larger request frames end the connection
        qint64 maxQueuedReplyBytes = 64 << 20;  // past this, a client's requests wait
        // Before a logon the replies are small; a client that does not read them is held
        // back much earlier.
        qint64 maxQueuedReplyBytesBeforeLogon = 1 << 20;
        // A reply larger than this is refused (ErrCode 30 where the method has ErrCode).
        qint64 maxReplyBytes = 64 << 20;
        // The metadata answers kept encoded, all databases together.
        qint64 replyCacheBytes = 64 << 20;
        // Requests of one connection answered in a row before the others get their turn; a
        // turn also ends once it has made a MiB of replies.
        int requestsPerTurn = 32;
        // Refuses the calls for all types at once, as a server that answers type by type.
        bool typeByTypeOnly = false;
    };

    explicit ProtocolServer(Settings settings, QObject *parent = nullptr);
    ~ProtocolServer() override;

    bool listen(const QHostAddress &address, quint16 port, QString *error = nullptr);
    quint16 port() const { return m_server.serverPort(); }
    int connectionCount() const { return int(m_clients.size()); }

    // The class ids the server answers.
    static QString mainClassId();
    static QString secondClassId();

    // One line per connection and per error goes here (stderr by default).
    void setLog(std::function<void(const QString &)> log) { m_log = std::move(log); }

private:
    struct Client;
    void accept();
    void listenAgain();
    void readFrom(Client &client);
    void drop(Client &client, const QString &reason);
    // Gives the client another turn once the others have had theirs.
    void resumeLater(Client &client);
    qint64 queuedReplyLimit(const Client &client) const;
    struct Request;
    // A metadata reply without its id: the encoded "result" and "refs" pairs.
    using CachedReply = QByteArray;
    struct MetadataCache {
        QString stamp;  // modification time and size of the database file
        quint64 checkedInPass = 0;
        QByteArray keyPrefix;  // the database's name in the keys of m_replies
    };
    QByteArray handle(Client &client, const Request &request);
    // The start of a reply frame {"id": id, ...} whose other pairs take `bodySize` bytes, with
    // room reserved for them.
    QByteArray frameHead(qint64 id, qint64 bodySize);
    QByteArray replyFrame(qint64 id, const CachedReply &body);
    QByteArray blobFrame(qint64 id, qint64 size, const QCborArray &refs);
    // The key prefix of the database's answers in m_replies; null before a logon.
    const QByteArray *metadataCache(const QString &name);
    QCborValue dispatch(Client &client, const QString &method, QCborArray &args, QString *failure);
    PdmStore::Database *database(const QString &name);
    void log(const QString &line) const;
    // A refused call's line: the first few of a connection are logged, the rest only counted.
    void logRefusal(Client &client, const QString &text) const;

    Settings m_settings;
    QTcpServer m_server;
    QHash<QTcpSocket *, std::shared_ptr<Client>> m_clients;
    QHash<QString, std::shared_ptr<PdmStore::Database>> m_databases;
    QHash<QString, MetadataCache> m_caches;
    // Answers of the names that exist only, by database name, NUL, method and arguments; the
    // least recently used go first once they would take more than replyCacheBytes.
    QCache<QByteArray, CachedReply> m_replies;
    std::function<void(const QString &)> m_log;
    quint64 m_nextClient = 1;
    // Counts the passes over the requests that arrived together; a database file is looked at
    // once per pass, not once per request.
    quint64 m_pass = 0;
    // Encodes the small items of a reply (its id, a cache key); making a writer for each
    // costs more than encoding them.
    class ScratchWriter;
    std::unique_ptr<ScratchWriter> m_scratch;
};
