#pragma once

#include "platform/com.h"
#include "platform/datapacket.h"
#include "platform/rpcframing.h"

#include <QCborArray>
#include <QCborValue>
#include <QList>
#include <QString>
#include <QTcpSocket>

#include <functional>
#include <memory>

namespace HR {
// A call on a connection that the server closed, or that was no longer open: the same call on
// a new connection may succeed.
inline constexpr HResult Disconnected = HResult(0x80010108u);
// A lost connection could not be restored and the user gave up on the retry box, which told
// why: whoever reports failures tells this one no more.
inline constexpr HResult Abort = HResult(0x80004004u);
}  // namespace HR

// One call of an application-server method by name. The server fills the arguments passed by
// reference (ErrCode, ErrText) in `args`.
struct ServerCall {
    QString method;
    QCborArray args;
    QCborValue result;  // a result that is not a table
    DataPacket packet;  // a table result
    bool hasPacket = false;
    QString refusal;  // why the server refused the call (a method it does not have...)

    // ErrCode and ErrText, the last two arguments of the methods that have them.
    qint64 errCode() const { return args.size() >= 2 ? args.at(args.size() - 2).toInteger() : 0; }
    QString errText() const {
        return args.size() >= 2 ? args.at(args.size() - 1).toString() : QString();
    }
};

// A method with ErrCode and ErrText placeholders after its own arguments.
ServerCall serverCall(const QString &method, const QCborArray &args = {});

// One TCP connection to one server class of the application server. Every wait has a limit:
// connecting, and each stretch of a reply without progress. A transport failure raises
// ComError with a message that names the server, and closes the connection; its result is
// HR::Disconnected when the server had closed the connection or it was not open.
class AppServerSocket {
public:
    static constexpr int kDefaultConnectTimeoutMs = 5000;
    static constexpr int kDefaultReplyTimeoutMs = 30000;

    AppServerSocket() = default;
    ~AppServerSocket();
    AppServerSocket(const AppServerSocket &) = delete;
    AppServerSocket &operator=(const AppServerSocket &) = delete;

    void setHost(const QString &host) { m_host = host; }
    void setPort(int port) { m_port = port; }
    void setClassId(const QString &classId) { m_classId = classId; }
    void setTimeouts(int connectMs, int replyMs);
    const QString &host() const { return m_host; }
    int port() const { return m_port; }
    const QString &classId() const { return m_classId; }

    void open();  // raises ComError
    void close();
    bool isOpen() const;

    // Called about ten times a second while any connection waits for the server (to connect, to
    // send, for a reply), so that a window can show that the program waits; it must not call
    // the server. An empty hook removes it.
    static void setWaitHook(std::function<void()> hook);
    // Why the connection is no longer open (the server went away...); empty when it is open
    // or was closed on purpose.
    QString lostReason() const;

    // Calls one method; raises ComError on a transport failure.
    QCborValue call(ServerCall &call);
    QCborValue call(const QString &method, QCborArray &args);
    // Sends all calls before reading any reply, so that a batch costs one round trip instead
    // of one per call. Each call keeps its own meaning; the server answers them in order.
    // `meanwhile` runs once the requests are on their way and before the first reply is read:
    // the caller's own work overlaps the server's. If it throws, the connection is closed, as
    // the unread replies would put the stream out of step.
    void callAll(QList<ServerCall> &calls, const std::function<void()> &meanwhile = {});
    // The same, but a call the server refuses only gets its `refusal` (and keeps the arguments
    // it was sent with, so check `refusal` before ErrCode); transport failures still raise
    // ComError.
    void tryAll(QList<ServerCall> &calls, const std::function<void()> &meanwhile = {});
    // Raises ComError for the first refused call; the connection goes on.
    void raiseRefusals(const QList<ServerCall> &calls) const;

    // Bytes received since open(), for benchmarks.
    qint64 bytesReceived() const { return m_bytesReceived; }

private:
    // Runs `wait` (a QTcpSocket::waitFor... call) in short slices up to `ms` in all, calling the
    // wait hook between them; false as the call would answer at the end.
    bool waitInSlices(const std::function<bool(int)> &wait, int ms);
    [[noreturn]] void fail(const QString &message, HResult result = HR::Fail);
    QString where() const;
    struct Reply {
        QString error;  // the server refused the call
        QCborValue result;
        DataPacket packet;
        bool hasPacket = false;
        QCborArray refs;
    };
    Reply readReply(qint64 id, const QString &method);
    Reply parseReply(const QByteArray &payload, qint64 id, const QString &method);

    QString m_host;
    int m_port = 0;
    QString m_classId;
    int m_connectTimeoutMs = kDefaultConnectTimeoutMs;
    int m_replyTimeoutMs = kDefaultReplyTimeoutMs;
    std::unique_ptr<QTcpSocket> m_socket;
    std::unique_ptr<Rpc::FrameReader> m_reader;
    qint64 m_nextId = 1;
    qint64 m_bytesReceived = 0;
};

// The connection to the application server: a main server and a second server, each reached
// over a DCOM-kind connection (by computer name) or a socket (host and port). Both kinds reach
// the same server program; a DCOM-kind computer name finds its port in the registry store,
// value "<computer>" of key "Software\Delvarn\Orvant\DcomPorts" (per user, then machine),
// and otherwise uses the server's default port 4804.
class TRemoteConnection {
public:
    static constexpr int kDcomDefaultPort = 4804;
    // The class ids of the main server and of the second (workflow) server.
    static constexpr auto kServerGUID = "{392BA982-A82F-44AB-BA8A-69BE25199F73}";
    static constexpr auto kWFServerGUID = "{3D7F4F8F-F8A2-4AC5-B9E7-48CBC7CD2749}";

    TRemoteConnection();
    ~TRemoteConnection();
    TRemoteConnection(const TRemoteConnection &) = delete;
    TRemoteConnection &operator=(const TRemoteConnection &) = delete;

    int ConnectionType() const { return m_connectionType; }
    void setConnectionType(int type) { m_connectionType = type; }
    // Type 0: the computer name of both DCOM connections; type 1: the address of both sockets.
    void setHost(const QString &host);
    // Type 1 only: the port of both socket connections.
    void setPort(int port);
    void setServerGUID(const QString &guid);
    void setWFServerGUID(const QString &guid);

    bool Connected() const;
    // Why a connection of the current type is no longer open; empty when none was lost.
    QString lostReason() const;
    // true: opens the main, then the second connection of the current type; false: closes all.
    // Raises ComError when a connection cannot be opened.
    void setConnected(bool connected);
    // The main connection of the current type; raises ComError (HR::Disconnected) when it is
    // not open.
    AppServerSocket &AppServer();

    // How a lost connection is restored. `restore` makes on the main connection, opened again,
    // the calls that put the server where the lost one was (the logon's file exchange, the
    // current database); `retry` is asked, with a text that names the server and the failure,
    // whether to try again when opening or restoring fails.
    struct Reconnection {
        std::function<void(AppServerSocket &)> restore;
        std::function<bool(const QString &failure)> retry;
    };
    // Without one (the default) a lost connection stays lost: calls raise as AppServer() does.
    void setReconnection(Reconnection reconnection);

    // Calls on the main connection, as AppServerSocket's. With a Reconnection, a connection
    // that is no longer open is opened again and restored first, or else a call that fails
    // because the server closed the connection is made once more on a new one (every method
    // the control calls only reads, so a repeat is safe); a refusal, a server's ErrCode or a
    // reply timeout is never repeated. When the connection cannot be restored and `retry`
    // answers false, they raise ComError with HR::Abort.
    QCborValue call(ServerCall &call);
    QCborValue call(const QString &method, QCborArray &args);
    void callAll(QList<ServerCall> &calls, const std::function<void()> &meanwhile = {});
    void tryAll(QList<ServerCall> &calls, const std::function<void()> &meanwhile = {});

    // Stores the text; with a "Port" parameter, a socket connection to "Host":"Port" (a
    // port that is not a number raises ComError), otherwise a DCOM-kind computer name.
    void SetConnectionParams(const QString &text);
    // SetConnectionParams(text) with the class ids of both servers, as every caller that
    // connects needs them.
    void setServerParams(const QString &text);
    const QString &ConnectionString() const { return m_connectionString; }

    // Applies to every connection made from now on.
    void setTimeouts(int connectMs, int replyMs);

private:
    static int dcomPort(const QString &computer);
    AppServerSocket &mainSocket();
    // Runs `calls` on the main connection, restoring a lost one as call() says.
    void onMainServer(const std::function<void(AppServerSocket &)> &calls);
    // Opens the connections again and restores the session, asking `retry` after each failure;
    // raises HR::Abort when it answers false (without it, the failure itself).
    void reconnect();

    AppServerSocket m_mainDcom;
    AppServerSocket m_mainSocket;
    AppServerSocket m_secondDcom;
    AppServerSocket m_secondSocket;
    QString m_connectionString;
    int m_connectionType = 0;
    Reconnection m_reconnection;
};
