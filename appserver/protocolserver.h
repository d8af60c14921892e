#pragma once

#include "platform/rpcframing.h"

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
// are queued per client, and a client that sends half a frame, stops reading or stays silent
// holds up nobody else.
class ProtocolServer : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString dataDir;
        QString version = QStringLiteral("20240115");
        int idleTimeoutMs = 10 * 60 * 1000;     // a silent client is dropped after this
        qint64 maxRequestBytes = 1 << 20;       // larger request frames end the connection
        qint64 maxQueuedReplyBytes = 64 << 20;  // past this, a client's requests wait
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
    struct Request;
    // A metadata reply without its id: the encoded "result" and "refs" pairs.
    using CachedReply = QByteArray;
    struct MetadataCache {
        QString stamp;  // modification time and size of the database file
        quint64 checkedInPass = 0;
        QHash<QByteArray, CachedReply> replies;
    };
    QByteArray handle(Client &client, const Request &request);
    QByteArray replyFrame(qint64 id, const CachedReply &body);
    QHash<QByteArray, CachedReply> *metadataCache(const QString &name);
    QCborValue dispatch(Client &client, const QString &method, QCborArray &args, QString *failure);
    PdmStore::Database *database(const QString &name);
    void log(const QString &line) const;

    Settings m_settings;
    QTcpServer m_server;
    QHash<QTcpSocket *, std::shared_ptr<Client>> m_clients;
    QHash<QString, std::shared_ptr<PdmStore::Database>> m_databases;
    QHash<QString, MetadataCache> m_caches;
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
